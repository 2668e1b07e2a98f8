// hostkit scores: navrank's tally, as a UTF-8 table, JSON or CSV.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "hostkit/command.h"
#include "hostkit/csv.h"
#include "hostkit/game.h"
#include "hostkit/guard.h"
#include "kit/core/lifecycle.h"
#include "kit/data/hostio.h"
#include "kit/data/loadseq.h"
#include "kit/data/racename.h"
#include "kit/ext/report.h"
#include "kit/ext/tally.h"

using namespace hostkit;

namespace hkcmd {
namespace {

using Json = nlohmann::ordered_json;

// navrank's full table through the kit's report, in code page 437 with line
// feeds. The standings hold what the tally gave while the game was loaded.
std::string Cp437Table(const Standings& s) {
    ScoreTally tally;
    ScoreLabels labels{};
    for (const RaceStanding& r : s.Races) {
        if (r.Race < 1 || r.Race > kScoreRaces) continue;
        size_t race = static_cast<size_t>(r.Race);
        tally.ShipCount[race] = r.Ships;
        tally.RaceScore[race] = r.Score;
        labels[race] = r.AdjectiveCp437.c_str();
    }
    tally.ShipCount[0] = s.Totals;
    char* data = nullptr;
    size_t size = 0;
    // A memory stream fails only for want of memory, as a string would.
    FILE* out = open_memstream(&data, &size);
    if (!out) throw std::bad_alloc();
    WriteScoreTable(tally, labels, SCORE_FULL, &out, 1);
    int bad = fclose(out);
    std::string table = data ? std::string(data, size) : std::string();
    free(data);
    if (bad || table.empty()) throw std::bad_alloc();
    return table;
}

Json TechLevels(const std::array<uint16_t, 11>& ships) {
    Json levels = Json::object();
    for (int t = 1; t <= kScoreTechLevels; ++t)
        levels[std::to_string(t)] = ships[static_cast<size_t>(t)];
    return levels;
}

std::string JsonScores(const Standings& s, int squared) {
    Json out = Json::object();
    out["turn"] = s.HasTurn ? Json(s.Turn) : Json(nullptr);
    out["formula"] = squared ? "squared tech levels" : "tech levels";
    Json races = Json::array();
    for (const RaceStanding& r : s.Races) {
        races.push_back({{"race", r.Race},
                         {"adjective", r.Adjective},
                         {"ships", r.Ships[0]},
                         {"ships_by_tech_level", TechLevels(r.Ships)},
                         {"score", r.Score},
                         {"rank", r.Rank}});
    }
    out["races"] = races;
    out["total"] = {{"ships", s.Totals[0]}, {"ships_by_tech_level", TechLevels(s.Totals)}};
    out["left_out"] = s.LeftOut;
    return out.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string CsvScores(const Standings& s) {
    std::string out = "race,adjective,ships";
    for (int t = kScoreTechLevels; t >= 1; --t) out += ",tech" + std::to_string(t);
    out += ",score,rank\n";
    for (const RaceStanding& r : s.Races) {
        out +=
            std::to_string(r.Race) + "," + CsvField(r.Adjective) + "," + std::to_string(r.Ships[0]);
        for (int t = kScoreTechLevels; t >= 1; --t)
            out += "," + std::to_string(r.Ships[static_cast<size_t>(t)]);
        out += "," + std::to_string(r.Score) + "," + std::to_string(r.Rank) + "\n";
    }
    return out;
}

}  // namespace

void RankStandings(std::vector<RaceStanding>* races) {
    for (RaceStanding& r : *races) {
        int higher = 0;
        for (const RaceStanding& o : *races)
            if (o.Score > r.Score) ++higher;
        r.Rank = higher + 1;
    }
}

int LoadStandings(const std::string& gameDir, const std::string& rootDir, int squared,
                  Standings* out, std::string* messages) {
    *out = Standings{};
    RestartKit(gameDir, rootDir);
    int ok = RunGuarded(
        [&] {
            if (!LoadGlobalData() || !LoadGameData()) return 0;
            ScoreTally tally = TallyShips(squared);
            ReportLeftOutShips(tally);
            GameIdentity game = LoadedGameIdentity();
            out->Adjectives = game.Adjectives;
            for (int r = 1; r <= kScoreRaces; ++r) {
                if (tally.RaceScore[static_cast<size_t>(r)] == 0) continue;
                RaceStanding line;
                line.Race = r;
                line.AdjectiveCp437 = RaceAdjective(static_cast<uint16_t>(r), nullptr);
                line.Adjective = Cp437Text(line.AdjectiveCp437.c_str());
                for (size_t t = 0; t <= kScoreTechLevels; ++t)
                    line.Ships[t] = tally.ShipCount[static_cast<size_t>(r)][t];
                line.Score = tally.RaceScore[static_cast<size_t>(r)];
                out->Races.push_back(line);
            }
            for (size_t t = 0; t <= kScoreTechLevels; ++t) out->Totals[t] = tally.ShipCount[0][t];
            out->LeftOut = tally.LeftOut;
            out->HasTurn = !TurnHeaderMissing;
            out->Turn = TurnHeaderMissing ? 0 : GetTurnNumber();
            out->GameName = game.Name;
            return 1;
        },
        messages);
    RestartKit(".", ".");
    if (ok != 1) {
        *out = Standings{};
        return kStatusProblems;
    }
    RankStandings(&out->Races);
    return kStatusOk;
}

std::string FormatScores(const Standings& standings, ScoresFormat format, int squared) {
    switch (format) {
        case SCORES_JSON: return JsonScores(standings, squared);
        case SCORES_CSV: return CsvScores(standings);
        case SCORES_TEXT: break;
    }
    std::string table = Cp437Table(standings);
    return Cp437Text(table.data(), table.size());
}

int Scores(const ScoresRequest& request, std::string* out, std::string* messages) {
    Standings standings;
    int status =
        LoadStandings(request.GameDir, request.RootDir, request.Squared, &standings, messages);
    if (status != kStatusOk) return status;
    *out = FormatScores(standings, request.Format, request.Squared);
    return kStatusOk;
}

}  // namespace hkcmd
