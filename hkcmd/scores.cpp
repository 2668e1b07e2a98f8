// hostkit scores: navrank's tally, as a UTF-8 table, JSON or CSV.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "hkcmd/command.h"
#include "hkcmd/csv.h"
#include "hkcmd/files.h"
#include "hkcmd/game.h"
#include "hkcmd/guard.h"
#include "hkcmd/json.h"
#include "kit/config/pconfig.h"
#include "kit/core/lifecycle.h"
#include "kit/data/hostio.h"
#include "kit/data/loadseq.h"
#include "kit/data/racename.h"
#include "kit/ext/report.h"
#include "kit/ext/tally.h"

using namespace hostkit;

namespace hkcmd {
namespace {

// The row of a player who plays another race than its number: navrank
// labels it by the number, the table by the race played.
bool PlaysAnotherRace(const RaceStanding& r) { return r.PlayerRace != r.Race; }

// The label of a row in the text table: the adjective of the race the
// player plays, which is navrank's own label whenever the numbers agree.
std::string TableLabelCp437(const RaceStanding& r) {
    if (!PlaysAnotherRace(r)) return r.AdjectiveCp437;
    if (!r.PlayerRaceAdjectiveCp437.empty()) return r.PlayerRaceAdjectiveCp437;
    return "race " + std::to_string(r.PlayerRace);
}

// navrank's full table through the kit's report, in code page 437 with line
// feeds. The standings hold what the tally gave while the game was loaded.
std::string Cp437Table(const Standings& s) {
    ScoreTally tally;
    ScoreLabels labels{};
    std::array<std::string, kScoreRaces + 1> texts;
    for (const RaceStanding& r : s.Races) {
        if (r.Race < 1 || r.Race > kScoreRaces) continue;
        size_t race = static_cast<size_t>(r.Race);
        tally.ShipCount[race] = r.Ships;
        tally.RaceScore[race] = r.Score;
        texts[race] = TableLabelCp437(r);
        labels[race] = texts[race].c_str();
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

void TechLevels(JsonText* json, const hostkit::ShipCountRow& ships) {
    static const char* const keys[kScoreTechLevels + 1] = {"",  "1", "2", "3", "4", "5",
                                                           "6", "7", "8", "9", "10"};
    json->StartObject();
    for (size_t t = 1; t <= kScoreTechLevels; ++t) json->Member(keys[t], ships[t]);
    json->EndObject();
}

// One game's object; `game`, when given, is its first member. Written as it
// goes: over many games a tree of every value cost more than the loading.
std::string ScoresJson(const Standings& s, int squared, const std::string* game = nullptr) {
    JsonText json;
    json.StartObject();
    if (game) json.Member("game", *game);
    if (s.HasTurn)
        json.Member("turn", s.Turn);
    else
        json.NullMember("turn");
    json.Member("formula", squared ? "squared tech levels" : "tech levels");
    json.Key("races");
    json.StartArray();
    for (const RaceStanding& r : s.Races) {
        json.StartObject();
        json.Member("player", r.Race);
        json.Member("race", r.PlayerRace);
        if (r.PlayerRaceAdjective.empty())
            json.NullMember("adjective");
        else
            json.Member("adjective", r.PlayerRaceAdjective);
        json.Member("ships", r.Ships[0]);
        json.Key("ships_by_tech_level");
        TechLevels(&json, r.Ships);
        json.Member("score", r.Score);
        json.Member("rank", r.Rank);
        json.Member("navrank_label", r.Adjective);
        json.EndObject();
    }
    json.EndArray();
    json.Key("total");
    json.StartObject();
    json.Member("ships", s.Totals[0]);
    json.Key("ships_by_tech_level");
    TechLevels(&json, s.Totals);
    json.EndObject();
    json.Member("left_out", s.LeftOut);
    json.EndObject();
    return std::string(json.View());
}

std::string CsvHeader() {
    std::string out = "player,race,adjective,ships";
    for (int t = kScoreTechLevels; t >= 1; --t) out += ",tech" + std::to_string(t);
    return out + ",score,rank,navrank_label\n";
}

// The rows of one game; with several games each row starts with `game`
// (a CSV field).
void AppendCsvRows(const Standings& s, const std::string* game, std::string* out) {
    for (const RaceStanding& r : s.Races) {
        if (game) *out += *game + ",";
        *out += std::to_string(r.Race) + "," + std::to_string(r.PlayerRace) + "," +
                CsvField(r.PlayerRaceAdjective) + "," + std::to_string(r.Ships[0]);
        for (int t = kScoreTechLevels; t >= 1; --t)
            *out += "," + std::to_string(r.Ships[static_cast<size_t>(t)]);
        *out += "," + std::to_string(r.Score) + "," + std::to_string(r.Rank) + "," +
                CsvField(r.Adjective) + "\n";
    }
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
    std::string problem = GameDirectoryProblem(gameDir);
    if (problem.empty()) problem = RootDirectoryProblem(gameDir, rootDir, AllLoadSteps());
    if (!problem.empty()) {
        *messages += "Error: " + problem + "\n";
        return kStatusProblems;
    }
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
                line.PlayerRace = GetPlayerRace(static_cast<uint16_t>(r));
                line.PlayerRaceAdjectiveCp437 =
                    RaceAdjective(static_cast<uint16_t>(line.PlayerRace), nullptr);
                line.PlayerRaceAdjective = Cp437Text(line.PlayerRaceAdjectiveCp437.c_str());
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
    RestartKitWithoutGame();
    if (ok != 1) {
        *out = Standings{};
        return kStatusProblems;
    }
    RankStandings(&out->Races);
    return kStatusOk;
}

std::string FormatScores(const Standings& standings, ScoresFormat format, int squared) {
    switch (format) {
        case SCORES_JSON: return ScoresJson(standings, squared) + "\n";
        case SCORES_CSV: {
            std::string out = CsvHeader();
            AppendCsvRows(standings, nullptr, &out);
            return out;
        }
        case SCORES_TEXT: break;
    }
    std::string table = Cp437Table(standings);
    std::string text = Cp437Text(table.data(), table.size());
    // The rows are labelled by the race played; who plays it, where that is
    // not the player of that number, is told beneath.
    for (const RaceStanding& r : standings.Races) {
        if (!PlaysAnotherRace(r)) continue;
        text += "player " + std::to_string(r.Race) + " plays race " + std::to_string(r.PlayerRace);
        if (!r.PlayerRaceAdjective.empty()) text += ", " + r.PlayerRaceAdjective;
        text += " (navrank's label: " + r.Adjective + ")\n";
    }
    return text;
}

int Scores(const ScoresRequest& request, std::string* out, std::string* messages) {
    Standings standings;
    int status =
        LoadStandings(request.GameDir, request.RootDir, request.Squared, &standings, messages);
    if (status != kStatusOk) return status;
    *out = FormatScores(standings, request.Format, request.Squared);
    return kStatusOk;
}

int ScoresOfGames(const std::vector<std::string>& gameDirs, const ScoresRequest& request,
                  const PartOutput& output) {
    if (gameDirs.size() == 1) {
        ScoresRequest one = request;
        one.GameDir = gameDirs[0];
        std::string out;
        std::string messages;
        const int status = Scores(one, &out, &messages);
        return output(out, messages) ? status : kStatusProblems;
    }
    int status = kStatusOk;
    bool first = true;
    if (request.Format == SCORES_CSV && !output("game," + CsvHeader(), "")) return kStatusProblems;
    for (const std::string& dir : gameDirs) {
        std::string text;
        std::string messages;
        std::string part;
        Standings s;
        int loaded = LoadStandings(dir, request.RootDir, request.Squared, &s, &text);
        AddMessagesOf(dir, text, &messages);
        if (loaded != kStatusOk) {
            status = kStatusProblems;
            messages += "Error: the game in '" + dir + "' could not be loaded\n";
            if (request.Format == SCORES_JSON) {
                JsonText failed;
                failed.StartObject();
                failed.Member("game", dir);
                failed.Key("error");
                failed.StartArray();
                for (const std::string& line : MessageLines(text)) failed.Value(line);
                failed.EndArray();
                failed.EndObject();
                part = JsonArrayElement(std::string(failed.View()), first);
                first = false;
            }
        } else {
            switch (request.Format) {
                case SCORES_JSON:
                    part = JsonArrayElement(ScoresJson(s, request.Squared, &dir), first);
                    break;
                case SCORES_CSV: {
                    const std::string game = CsvField(dir);
                    AppendCsvRows(s, &game, &part);
                    break;
                }
                case SCORES_TEXT:
                    // A blank line between tables, each under its directory.
                    part = (first ? "" : "\n") + dir + ":\n" +
                           FormatScores(s, SCORES_TEXT, request.Squared);
                    break;
            }
            first = false;
        }
        if (!output(part, messages)) return kStatusProblems;
    }
    if (request.Format == SCORES_JSON && !output(JsonArrayClose(first), "")) return kStatusProblems;
    return status;
}

}  // namespace hkcmd
