// The hostkit command: inspect the host's files and check a whole game.
//
// The logic lives in this small library so that tests and the fuzz target can
// run `dump` and `check` in-process; main.cpp only forwards to Main.
#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kit/core/limits.h"
#include "kit/ext/tally.h"

namespace CLI {
class App;
}  // namespace CLI

namespace hkcmd {

// Exit statuses of both subcommands.
inline constexpr int kStatusOk = 0;
inline constexpr int kStatusProblems = 1;  // dump: a file not read; check: an error found
inline constexpr int kStatusUsage = 2;     // command-line error

struct DumpRequest {
    std::string GameDir;
    std::string RootDir = ".";
    std::vector<std::string> Files;  // kit file names, matched ignoring case
    bool All = false;                // empty slots too
};

struct CheckRequest {
    std::string GameDir;
    std::string RootDir = ".";
    bool Json = false;
    bool Strict = false;     // warnings count as errors for the status
    bool ScoreFile = false;  // as for navrank -f: NAVRANK.TXT must be writable
    // The text goes to a terminal: control bytes of the game's names are
    // shown as glyphs (TerminalText), not sent.
    int OutputToTerminal = 0;
};

// What a problem means for navrank.
enum Severity {
    SEVERITY_ERROR = 0,    // navrank would not score the game
    SEVERITY_WARNING = 1,  // navrank scores it, but something is wrong or odd
};

// One problem that check found.
struct Problem {
    Severity Level = SEVERITY_ERROR;
    std::string File;        // the host file, or the game directory
    std::string Code;        // a stable identifier, one of CheckCodes()
    std::string ObjectKind;  // "ship", "planet", "starbase", "minefield", "hull", "line"; or empty
    unsigned ObjectNumber = 0;
    std::string Message;   // navrank's words where navrank has them, without the file's name
    std::string Detail{};  // check's own words after them (a short file's sizes), or empty
};

// A code that check gives, the severity it comes with and what it means.
struct CheckCode {
    const char* Code;
    Severity Level;  // report-file and not-a-file may come as either
    const char* Meaning;
};
const std::vector<CheckCode>& CheckCodes();

// Index into the table of known files, or -1.
int FindHostFile(const std::string& name);

// Takes the next part of dump's document; 1 when it took it.
using DumpOutput = std::function<int(std::string_view part)>;

// Decodes the requested files into one JSON document, handed to `output` as
// it is written: each part ends with a file's whole object (a file is never
// shown in part), the last one with the document. The kit's messages go to
// `messages`, each file's before its part. kStatusOk when every file was read
// and every part taken; after a part is refused nothing more is written, and
// the result is kStatusProblems. Each file is read with what it needs to
// decode loaded first, and nothing else of the game.
int DumpTo(const DumpRequest& request, const DumpOutput& output, std::string* messages);

// DumpTo into `json`, always a complete JSON document.
int Dump(const DumpRequest& request, std::string* json, std::string* messages);

// Loads what navrank loads, in its order, carrying on past each failure,
// and cross-checks the game, opening each file once. The errors come first,
// then the warnings, each in the order found. kStatusOk when no problem is an
// error (with Strict: no problem at all), else kStatusProblems.
int Check(const CheckRequest& request, std::vector<Problem>* problems);

// The problems as lines "FILE: SEVERITY: MESSAGE [CODE]", or as a JSON array,
// every one of them (MESSAGE: the message, then ": " and the detail if any).
std::string FormatProblems(const std::vector<Problem>& problems, bool json);

// check's report of one game (request.GameDir, request.Json). Text: the
// problems as FormatProblems writes them, except that a warning code given
// more often in one file than navrank names left-out ships
// (hostkit::kTallyLeftOutKept) shows that many and then one line "... and N
// more CODE warnings in FILE"; the last line is "E errors, W warnings in
// GAMEDIR" ("1 error", "1 warning"); nothing at all without problems. JSON:
// {"game", "errors", "warnings", "problems"} with every problem.
std::string FormatCheckReport(const CheckRequest& request, const std::vector<Problem>& problems);

// ---- Standings (scores, history) -------------------------------------------

// One race's line of the score table.
struct RaceStanding {
    // navrank's row: the ships' owner, a player number, which navrank takes
    // for the race number, and race.nm's adjective of that number, the label
    // navrank prints.
    int Race = 0;
    std::string Adjective;          // UTF-8
    std::string AdjectiveCp437;     // as race.nm holds it
    hostkit::ShipCountRow Ships{};  // [0] all ships, [t] hull tech level t
    uint32_t Score = 0;
    int Rank = 0;  // 1 for the highest score; equal scores share a rank
    // The race the player plays (PlayerRace) and its adjective; 0 and empty
    // where no game was loaded (a history's rows), empty for a race
    // race.nm has no name for.
    int PlayerRace = 0;
    std::string PlayerRaceAdjective;  // UTF-8
    std::string PlayerRaceAdjectiveCp437;
};

// navrank's tally of one game: the races it lists, in race-number order.
struct Standings {
    std::vector<RaceStanding> Races;
    hostkit::ShipCountRow Totals{};
    unsigned LeftOut = 0;
    int HasTurn = 0;  // nextturn.hst was read
    int Turn = 0;
    std::string GameName;                                      // UTF-8
    std::array<std::string, hostkit::PlayerSlots> Adjectives;  // [r] race r's, UTF-8
};

// Loads the game as navrank does and tallies it. kStatusOk, or
// kStatusProblems when the game could not be loaded; the kit's messages and
// the left-out warnings go to `messages` either way.
int LoadStandings(const std::string& gameDir, const std::string& rootDir, int squared,
                  Standings* out, std::string* messages);

// Sets Rank from Score (descending; equal scores share the rank).
void RankStandings(std::vector<RaceStanding>* races);

enum ScoresFormat { SCORES_TEXT, SCORES_JSON, SCORES_CSV };

struct ScoresRequest {
    std::string GameDir;
    std::string RootDir = ".";
    int Squared = 0;
    ScoresFormat Format = SCORES_TEXT;
};

// The table of `standings` in one format, UTF-8 with line feeds.
std::string FormatScores(const Standings& standings, ScoresFormat format, int squared);

// hostkit scores; the document into `out`, messages into `messages`.
int Scores(const ScoresRequest& request, std::string* out, std::string* messages);

// Takes the next part of a document and the messages that belong before
// it; 1 when it took the part, 0 when its output is lost.
using PartOutput = std::function<int(const std::string& part, const std::string& messages)>;

// hostkit scores over several games in one run (request.GameDir unused), each
// loaded on a fresh kit after the one before and handed to `output` as soon
// as it is done, so nothing grows with the number of games. One directory
// gives exactly what Scores gives. Several: text is each game's table under
// a line "DIR:", JSON one array of each game's object with "game" first (a
// game that did not load: "game" and "error", its message lines), CSV one
// table with a "game" column first; the parts together are that document.
// A game that does not load is left out of the text and CSV, and marked in
// the messages, where every line names its directory; the rest go on, and
// the result is then kStatusProblems. After `output` refuses a part nothing
// more is loaded, and the result is kStatusProblems.
int ScoresOfGames(const std::vector<std::string>& gameDirs, const ScoresRequest& request,
                  const PartOutput& output);

struct HistoryRequest {
    std::string GameDir;
    std::string RootDir = ".";
    int Turn = 0;                // --turn; 0 when not given
    int Squared = 0;             // --alt: the squares of the tech levels
    std::string SvgFile;         // empty: none
    std::string HtmlFile;        // empty: none
    int MessagesToTerminal = 0;  // messages go to a terminal: their control bytes as glyphs
};

// The history file's name in the game directory.
inline constexpr const char* kHistoryFileName = "navrank-history.csv";

// hostkit history: records this turn and writes the chart and page asked
// for. kStatusOk, else kStatusProblems with the reason in `messages`; the
// previous history is then left as it was. `report` gets the summary line.
// The chart and page are checked before anything is recorded: an output that
// cannot be written records nothing.
int History(const HistoryRequest& request, std::string* report, std::string* messages);

// Takes one game's report and messages as soon as the game is done.
using HistoryOutput = std::function<void(const std::string& report, const std::string& messages)>;

// History for each of `gameDirs` in turn (request.GameDir unused), each
// game's part handed to `output` before the next game is begun, so nothing
// grows with the number of games; one directory is exactly History. With
// several, every message line names its directory, and a game that fails
// does not stop the rest.
int HistoryOfGames(const std::vector<std::string>& gameDirs, const HistoryRequest& request,
                   const HistoryOutput& output);

struct PageRequest {
    std::string GameDir;
    std::string SvgFile;   // empty: none
    std::string HtmlFile;  // empty: none
};

// hostkit page: the chart and the page of the last turn recorded, drawn from
// the history alone (no game file is read, nothing recorded).
int Page(const PageRequest& request, std::string* report, std::string* messages);

// The whole command line; writes to standard output and standard error.
int Main(int argc, char** argv);

// ---- The table of commands ---------------------------------------------------

// One subcommand: its name, the line --help and an unknown command show for
// it, the function that adds its options (bound to a record of its own it
// puts in `args`), and the one that runs it on that record once the command
// line is parsed.
struct Command {
    const char* Name;
    std::string Purpose;
    void (*Options)(CLI::App* cmd, std::any* args);
    int (*Run)(std::any* args);
};

// Every subcommand, in the order --help lists them: the one list of them.
const std::vector<Command>& Commands();

// Starts the kit the way the command needs it (no banner); safe to call
// more than once.
void PrepareKit();

// ---- diff --------------------------------------------------------------------

enum DiffFormat { DIFF_TEXT, DIFF_JSON };

struct DiffRequest {
    std::string OldDir;
    std::string NewDir;
    std::string RootDir = ".";  // shared by both turns
    DiffFormat Format = DIFF_TEXT;
    // Standard output or error is a terminal: the game's control bytes are
    // shown there as glyphs (TerminalText), not sent.
    int OutputToTerminal = 0;
    int MessagesToTerminal = 0;
};

// hostkit diff: the ships, planets, starbases and minefields that changed
// between two turns of one game, and each race's counts and score before
// and after. kStatusOk with the document in `out`; kStatusProblems, with
// nothing in `out`, when a turn does not load or the two are different games.
// The kit's messages go to `messages`, each line marked with its directory.
int Diff(const DiffRequest& request, std::string* out, std::string* messages);
// ---- League --------------------------------------------------------------

struct LeagueRequest {
    std::string OutDir;
    std::vector<std::string> GameDirs;
    std::string RootDir = ".";
};

// hostkit league: a standings page per game (its history and this turn, as
// history would record it, without recording) and index.html, in OutDir.
// OutDir is checked before anything is written. kStatusOk, else
// kStatusProblems: a game that fails is reported and the others still get
// their pages.
int League(const LeagueRequest& request, std::string* report, std::string* messages);

// The file name of a game's page: the last part of its directory, kept to
// letters, digits and - _ ., numbered when `taken` already holds it.
std::string LeaguePageName(const std::string& gameDir, std::set<std::string>* taken);

// Where each game of a league goes: `Place`, the last parts of its directory
// that no other game's share (a/game and b/game, not game), and `Page`, the
// file name made of them by LeaguePageName (a-game.html).
struct LeaguePlace {
    std::string Page, Place;
};
std::vector<LeaguePlace> LeaguePlaces(const std::vector<std::string>& gameDirs);

}  // namespace hkcmd
