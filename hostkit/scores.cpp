// hostkit scores: navrank's tally, as a UTF-8 table, JSON or CSV.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "hostkit/command.h"
#include "hostkit/csv.h"
#include "hostkit/guard.h"
#include "kit/config/pconfig.h"
#include "kit/core/cp437.h"
#include "kit/core/lifecycle.h"
#include "kit/core/message.h"
#include "kit/data/hostio.h"
#include "kit/data/loadseq.h"
#include "kit/data/racename.h"
#include "kit/ext/tally.h"

using namespace hostkit;

namespace hkcmd {
namespace {

using Json = nlohmann::ordered_json;

std::string Utf8(const char* cp437, size_t length) {
    std::string out(Cp437Utf8Size(length), '\0');
    Cp437ToUtf8(cp437, length, out.data(), out.size());
    out.resize(strlen(out.c_str()));
    return out;
}

// The game name as pconfig.src gives it, without the field's padding.
std::string GameNameOf() {
    const char* name = HostConfig->GameName;
    size_t n = strnlen(name, sizeof HostConfig->GameName);
    return Utf8(name, n);
}

// navrank's full table in code page 437, line by line, with line feeds.
std::string Cp437Table(const Standings& s) {
    std::string out;
    char line[512];
    auto bars = [&](int n) { out.append(static_cast<size_t>(n), '\304'); };
    auto separator = [&] {
        bars(12);
        out += '\305';
        bars(7);
        for (int i = 0; i < 10; ++i) {
            out += '\305';
            bars(4);
        }
        out += '\305';
        bars(7);
        out += '\n';
    };
    out +=
        "race        \263 total \263 10 \263  9 \263  8 \263  7 \263  6 \263  5 \263  4 \263  3 "
        "\263  2 \263  1 \263  score\n";
    separator();
    for (const RaceStanding& r : s.Races) {
        const auto& c = r.Ships;
        snprintf(line, sizeof line,
                 "%-12s\263 %5u \263%3u \263%3u \263%3u \263%3u \263%3u \263%3u \263%3u \263%3u "
                 "\263%3u \263%3u \263%7lu\n",
                 r.AdjectiveCp437.c_str(), c[0], c[10], c[9], c[8], c[7], c[6], c[5], c[4], c[3],
                 c[2], c[1], static_cast<unsigned long>(r.Score));
        out += line;
    }
    separator();
    const auto& c = s.Totals;
    snprintf(line, sizeof line,
             "total       \263 %5u \263%3u \263%3u \263%3u \263%3u \263%3u \263%3u \263%3u \263%3u "
             "\263%3u \263%3u \263\n",
             c[0], c[10], c[9], c[8], c[7], c[6], c[5], c[4], c[3], c[2], c[1]);
    out += line;
    return out;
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
            for (unsigned i = 0; i < tally.LeftOut && i < kTallyLeftOutKept; ++i) {
                const TallyLeftOut& l = tally.LeftOutShips[i];
                ReportWarning("ship %u left out of the scores: %s %lu", l.Ship,
                              TallyVerdictText(l.Verdict), l.Value);
            }
            if (tally.LeftOut > kTallyLeftOutKept)
                ReportWarning("%u more ships left out of the scores",
                              tally.LeftOut - kTallyLeftOutKept);
            for (int r = 1; r <= kScoreRaces; ++r) {
                const char* adjective = RaceAdjective(static_cast<uint16_t>(r), nullptr);
                out->Adjectives[static_cast<size_t>(r)] = Utf8(adjective, strlen(adjective));
            }
            for (int r = 1; r <= kScoreRaces; ++r) {
                if (tally.RaceScore[static_cast<size_t>(r)] == 0) continue;
                RaceStanding line;
                line.Race = r;
                line.AdjectiveCp437 = RaceAdjective(static_cast<uint16_t>(r), nullptr);
                line.Adjective = Utf8(line.AdjectiveCp437.data(), line.AdjectiveCp437.size());
                for (size_t t = 0; t <= kScoreTechLevels; ++t)
                    line.Ships[t] = tally.ShipCount[static_cast<size_t>(r)][t];
                line.Score = tally.RaceScore[static_cast<size_t>(r)];
                out->Races.push_back(line);
            }
            for (size_t t = 0; t <= kScoreTechLevels; ++t) out->Totals[t] = tally.ShipCount[0][t];
            out->LeftOut = tally.LeftOut;
            out->HasTurn = !TurnHeaderMissing;
            out->Turn = TurnHeaderMissing ? 0 : GetTurnNumber();
            out->GameName = GameNameOf();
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
    return Utf8(table.data(), table.size());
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
