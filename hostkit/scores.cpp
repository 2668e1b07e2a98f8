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
    // The tally is rebuilt from the standings because WriteScoreTable takes one, and by now the
    // kit has been restarted away from the game.
    ScoreTally tally;
    // The labels only borrow the strings held in `s`, so `s` must stay unchanged until the table
    // is written.
    ScoreLabels labels{};
    for (const RaceStanding& r : s.Races) {
        // Race numbers index the arrays directly and slot 0 belongs to the totals, so a number
        // outside 1 to kScoreRaces is skipped.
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
    // The stream sets `data` and `size` for good only when it is closed, so both are read after
    // this call. The buffer then belongs to the caller and is released with free.
    int bad = fclose(out);
    std::string table = data ? std::string(data, size) : std::string();
    free(data);
    if (bad || table.empty()) throw std::bad_alloc();
    return table;
}

// Built member by member and moved, never from initialiser lists, which
// copy every value: over many games the copies cost more than the loading.
Json TechLevels(const std::array<uint16_t, 11>& ships) {
    // Slot 0 only fills the place that lets a level index its own key; the loop starts at 1.
    static const std::array<std::string, kScoreTechLevels + 1> keys = {"",  "1", "2", "3", "4", "5",
                                                                       "6", "7", "8", "9", "10"};
    // An ordered object keeps the order of insertion, so "10" comes last; sorted keys would put it
    // between "1" and "2".
    Json levels = Json::object();
    for (size_t t = 1; t <= kScoreTechLevels; ++t) levels.emplace(keys[t], ships[t]);
    return levels;
}

// One game's object; `game`, when given, is its first member.
Json ScoresJson(const Standings& s, int squared, const std::string* game = nullptr) {
    Json out = Json::object();
    if (game) out.emplace("game", *game);
    // A missing turn header gives null, which a reader can tell from a real turn 0.
    out.emplace("turn", s.HasTurn ? Json(s.Turn) : Json(nullptr));
    out.emplace("formula", squared ? "squared tech levels" : "tech levels");
    // Made an array at once, so that a game without scoring races shows [] and not null.
    Json races = Json::array();
    for (const RaceStanding& r : s.Races) {
        Json race = Json::object();
        race.emplace("race", r.Race);
        race.emplace("adjective", r.Adjective);
        // Slot 0 of Ships is the race's count over the levels together; slots 1 and up are the
        // single tech levels.
        race.emplace("ships", r.Ships[0]);
        race.emplace("ships_by_tech_level", TechLevels(r.Ships));
        race.emplace("score", r.Score);
        race.emplace("rank", r.Rank);
        races.push_back(std::move(race));
    }
    out.emplace("races", std::move(races));
    Json total = Json::object();
    total.emplace("ships", s.Totals[0]);
    total.emplace("ships_by_tech_level", TechLevels(s.Totals));
    out.emplace("total", std::move(total));
    out.emplace("left_out", s.LeftOut);
    return out;
}

std::string JsonText(const Json& j) {
    // With the replace handler, bytes that are not valid UTF-8, as a directory name may hold,
    // become the replacement character; the default handler would throw.
    return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// One element of a JSON array written as the array's own dump would write
// it, so many games need not be held as one document: a dump has no line
// feed inside a string, so every line of the element moves in by one level.
void AppendArrayElement(const Json& element, std::string* out) {
    *out += out->empty() ? "[\n  " : ",\n  ";
    const std::string text = element.dump(2, ' ', false, Json::error_handler_t::replace);
    size_t start = 0;
    // Each piece is copied with its line feed and followed by two blanks; the tail without a line
    // feed is added after the loop. A member that the dump indents by 2 thus ends up indented by
    // 4.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        out->append(text, start, end + 1 - start);
        *out += "  ";
    }
    out->append(text, start, text.size() - start);
}

// The levels run downwards, from tech10 to tech1. AppendCsvRows writes its fields in the same
// order, so a change here needs the same change there.
std::string CsvHeader() {
    std::string out = "race,adjective,ships";
    for (int t = kScoreTechLevels; t >= 1; --t) out += ",tech" + std::to_string(t);
    return out + ",score,rank\n";
}

// The rows of one game; with several games each row starts with `game`
// (a CSV field).
void AppendCsvRows(const Standings& s, const std::string* game, std::string* out) {
    for (const RaceStanding& r : s.Races) {
        // `game` is already quoted where needed, so it goes in as it stands; quoting it again
        // would double its quotes.
        if (game) *out += *game + ",";
        *out +=
            std::to_string(r.Race) + "," + CsvField(r.Adjective) + "," + std::to_string(r.Ships[0]);
        for (int t = kScoreTechLevels; t >= 1; --t)
            *out += "," + std::to_string(r.Ships[static_cast<size_t>(t)]);
        *out += "," + std::to_string(r.Score) + "," + std::to_string(r.Rank) + "\n";
    }
}

}  // namespace

// A rank is one more than the number of strictly higher scores, so equal scores share a rank and
// the next one is skipped: 50, 40, 40, 30 rank 1, 2, 2, 4. The order of the lines is left alone.
void RankStandings(std::vector<RaceStanding>* races) {
    for (RaceStanding& r : *races) {
        int higher = 0;
        for (const RaceStanding& o : *races)
            if (o.Score > r.Score) ++higher;
        r.Rank = higher + 1;
    }
}

// Loads one game into the kit, copies the results into `out` and moves the kit away again. On
// failure `out` is empty and the result is kStatusProblems.
int LoadStandings(const std::string& gameDir, const std::string& rootDir, int squared,
                  Standings* out, std::string* messages) {
    *out = Standings{};
    RestartKit(gameDir, rootDir);
    int ok = RunGuarded(
        [&] {
            // The global data comes first, and when it fails the game data is not tried.
            if (!LoadGlobalData() || !LoadGameData()) return 0;
            ScoreTally tally = TallyShips(squared);
            ReportLeftOutShips(tally);
            GameIdentity game = LoadedGameIdentity();
            out->Adjectives = game.Adjectives;
            for (int r = 1; r <= kScoreRaces; ++r) {
                // A race with score 0 gets no line, so a position in Races is not a race number;
                // use the line's Race instead.
                if (tally.RaceScore[static_cast<size_t>(r)] == 0) continue;
                RaceStanding line;
                line.Race = r;
                // Both spellings are kept: the code page 437 bytes for the text table, the UTF-8
                // form for JSON and CSV.
                line.AdjectiveCp437 = RaceAdjective(static_cast<uint16_t>(r), nullptr);
                line.Adjective = Cp437Text(line.AdjectiveCp437.c_str());
                for (size_t t = 0; t <= kScoreTechLevels; ++t)
                    line.Ships[t] = tally.ShipCount[static_cast<size_t>(r)][t];
                line.Score = tally.RaceScore[static_cast<size_t>(r)];
                out->Races.push_back(line);
            }
            // The totals come from the tally's own row 0, not from adding up the lines, which
            // leave out races without a score.
            for (size_t t = 0; t <= kScoreTechLevels; ++t) out->Totals[t] = tally.ShipCount[0][t];
            out->LeftOut = tally.LeftOut;
            out->HasTurn = !TurnHeaderMissing;
            out->Turn = TurnHeaderMissing ? 0 : GetTurnNumber();
            out->GameName = game.Name;
            return 1;
        },
        messages);
    // This runs after success and failure alike, so the next load does not start from this game's
    // directories. Whatever is needed from the loaded game must be in `out` by now.
    RestartKit(".", ".");
    if (ok != 1) {
        *out = Standings{};
        return kStatusProblems;
    }
    // Ranks compare the lines with each other, so they wait until the list is complete.
    RankStandings(&out->Races);
    return kStatusOk;
}

// `squared` only chooses the formula named in the JSON; the scores are already worked out. Pass
// the value that LoadStandings was given, or the label will not match the numbers.
std::string FormatScores(const Standings& standings, ScoresFormat format, int squared) {
    switch (format) {
        case SCORES_JSON: return JsonText(ScoresJson(standings, squared));
        case SCORES_CSV: {
            std::string out = CsvHeader();
            AppendCsvRows(standings, nullptr, &out);
            return out;
        }
        case SCORES_TEXT: break;
    }
    std::string table = Cp437Table(standings);
    // The table is laid out with one byte per character and converted as a whole afterwards, so
    // that multi-byte letters cannot upset its columns.
    return Cp437Text(table.data(), table.size());
}

int Scores(const ScoresRequest& request, std::string* out, std::string* messages) {
    Standings standings;
    int status =
        LoadStandings(request.GameDir, request.RootDir, request.Squared, &standings, messages);
    // On failure `out` keeps what the caller had in it.
    if (status != kStatusOk) return status;
    *out = FormatScores(standings, request.Format, request.Squared);
    return kStatusOk;
}

int ScoresOfGames(const std::vector<std::string>& gameDirs, const ScoresRequest& request,
                  std::string* out, std::string* messages) {
    // A single directory gives the plain form of Scores: one JSON object instead of an array, and
    // CSV without the game column.
    if (gameDirs.size() == 1) {
        ScoresRequest one = request;
        one.GameDir = gameDirs[0];
        return Scores(one, out, messages);
    }
    int status = kStatusOk;
    // Must start empty, since AppendArrayElement and the text case take an empty string to mean
    // that nothing has been written yet.
    out->clear();
    if (request.Format == SCORES_CSV) *out += "game," + CsvHeader();
    for (const std::string& dir : gameDirs) {
        std::string text;
        Standings s;
        // Each game collects its messages in its own `text`, so they can be labelled with the
        // directory and, for JSON, repeated in its error entry.
        int loaded = LoadStandings(dir, request.RootDir, request.Squared, &s, &text);
        AddMessagesOf(dir, text, messages);
        if (loaded != kStatusOk) {
            status = kStatusProblems;
            *messages += "Error: the game in '" + dir + "' could not be loaded\n";
            // In JSON a failed game keeps its place in the array, with its messages under "error";
            // CSV and text output just lack it. The loop goes on, and the final status tells of
            // the failure.
            if (request.Format == SCORES_JSON) {
                Json failed = Json::object();
                failed.emplace("game", dir);
                Json lines = Json::array();
                for (const std::string& line : MessageLines(text)) lines.push_back(line);
                failed.emplace("error", std::move(lines));
                AppendArrayElement(failed, out);
            }
            continue;
        }
        switch (request.Format) {
            case SCORES_JSON: AppendArrayElement(ScoresJson(s, request.Squared, &dir), out); break;
            case SCORES_CSV: {
                const std::string game = CsvField(dir);
                AppendCsvRows(s, &game, out);
                break;
            }
            case SCORES_TEXT:
                // A blank line between tables, each under its directory.
                if (!out->empty()) *out += "\n";
                *out += dir + ":\n" + FormatScores(s, SCORES_TEXT, request.Squared);
                break;
        }
    }
    // The opening bracket comes with the first element, so an empty string here means there were
    // no games, and both brackets are written.
    if (request.Format == SCORES_JSON) *out += out->empty() ? "[]\n" : "\n]\n";
    return status;
}

}  // namespace hkcmd
