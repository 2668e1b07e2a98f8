// The command line of hostkit: subcommands, help, version and statuses.
#include <unistd.h>
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <sstream>

#include "hostkit/command.h"
#include "hostkit/files.h"
#include "hostkit/guard.h"
#include "kit/core/cp437.h"
#include "kit/core/version.h"
#include "hostkit/toolversion.h"

namespace hkcmd {
namespace {

// The kit's part comes from the library linked, not from a copy.
std::string VersionText() {
    return std::string("hostkit " HOSTKIT_TOOL_VERSION " (host kit ") + hostkit::HostKitVersion() + ")";
}

constexpr const char* kStatusText =
    "\nExit status:\n"
    "  0  success (dump: every file read; check: no error, navrank scores the game;\n"
    "     scores, history, page, league: done)\n"
    "  1  dump: a file could not be read; check: an error (navrank would not score the\n"
    "     game), or with --strict any problem;\n"
    "     scores: a game could not be loaded; history: a turn not recorded (its old history is "
    "kept);\n"
    "     page: the history could not be read or a file not written;\n"
    "     league: a game or a page failed (the other games still get their pages)\n"
    "  2  command-line error\n";

// GAMEDIR... and --root DIR. Without --root, two directories are GAMEDIR
// ROOTDIR as they always were; more need --root, so that a directory is
// never taken for the root by its place alone.
struct GameDirs {
    std::vector<std::string> Dirs;
    std::string Root = ".";
    CLI::Option* RootOption = nullptr;
};

void AddGameDirs(CLI::App* cmd, GameDirs* games) {
    games->RootOption = cmd->add_option("--root", games->Root,
                                        "Directory of the shared specification files (default: .)");
    cmd->add_option("GAMEDIR", games->Dirs,
                    "The game directories, loaded one after the other; without --root, a "
                    "second directory alone is the ROOTDIR of the shared specification files")
        ->required();
}

// Called from the subcommand's callback, so a mistake is a usage error.
void ResolveGameDirs(GameDirs* games) {
    if (games->RootOption->count() != 0) return;
    if (games->Dirs.size() == 2) {
        games->Root = games->Dirs[1];
        games->Dirs.pop_back();
    } else if (games->Dirs.size() > 2) {
        throw CLI::ValidationError("GAMEDIR",
                                   "several game directories need --root DIR (--root . when the "
                                   "specification files are in each game directory)");
    }
}

// The document goes out as it is written, a file at a time, each file's
// messages first: the whole of it is never held.
int RunDump(const DumpRequest& request) {
    std::string messages;
    StandardOutput out;
    int status = DumpTo(
        request,
        [&](std::string_view part) {
            fputs(messages.c_str(), stderr);
            messages.clear();
            return WriteStandardOutputPart(&out, part);
        },
        &messages);
    fputs(messages.c_str(), stderr);
    return FinishStandardOutput(&out) ? status : kStatusProblems;
}

// One game: its problems as they always were. Several: each game's under a
// line "DIR:", or one JSON array of {"game", "problems"}.
int RunCheck(const GameDirs& games, CheckRequest request) {
    int status = kStatusOk;
    std::string text;
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const std::string& dir : games.Dirs) {
        request.GameDir = dir;
        request.RootDir = games.Root;
        std::vector<Problem> problems;
        if (Check(request, &problems) != kStatusOk) status = kStatusProblems;
        std::string one = FormatProblems(problems, request.Json);
        if (games.Dirs.size() == 1)
            text = one;
        else if (request.Json)
            all.push_back({{"game", dir}, {"problems", nlohmann::ordered_json::parse(one)}});
        else {
            if (!text.empty()) text += '\n';
            text += dir;
            text += ":\n";
            text += one;
        }
    }
    if (request.Json && games.Dirs.size() > 1)
        text = all.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    return WriteStandardOutput(text) ? status : kStatusProblems;
}

int RunScores(const GameDirs& games, ScoresRequest request) {
    request.RootDir = games.Root;
    std::string out;
    std::string messages;
    int status = ScoresOfGames(games.Dirs, request, &out, &messages);
    fputs(messages.c_str(), stderr);
    // A race name must not drive the screen; files and pipes keep its bytes.
    if (request.Format == SCORES_TEXT && isatty(STDOUT_FILENO)) {
        std::string shown(hostkit::Cp437Utf8Size(out.size()), '\0');
        hostkit::Utf8ForTerminal(out.data(), out.size(), shown.data(), shown.size());
        // Every control byte became a glyph: the only zero is the terminator.
        shown.resize(shown.find('\0'));
        out.swap(shown);
    }
    return WriteStandardOutput(out) ? status : kStatusProblems;
}

constexpr const char* kDiffStatusText =
    "\nExit status:\n"
    "  0  the two turns were compared\n"
    "  1  a turn could not be loaded, or the two directories hold different games\n"
    "  2  command-line error\n";

int RunDiff(DiffRequest request) {
    request.OutputToTerminal = isatty(STDOUT_FILENO);
    request.MessagesToTerminal = isatty(STDERR_FILENO);
    std::string out;
    std::string messages;
    int status = Diff(request, &out, &messages);
    fputs(messages.c_str(), stderr);
    return WriteStandardOutput(out) ? status : kStatusProblems;
}

int RunHistory(const GameDirs& games, HistoryRequest request) {
    request.RootDir = games.Root;
    request.MessagesToTerminal = isatty(STDERR_FILENO);
    StandardOutput out;
    int status = HistoryOfGames(games.Dirs, request,
                                [&](const std::string& report, const std::string& messages) {
                                    fputs(messages.c_str(), stderr);
                                    WriteStandardOutputPart(&out, report);
                                });
    return FinishStandardOutput(&out) ? status : kStatusProblems;
}

int RunPage(const PageRequest& request) {
    std::string report;
    std::string messages;
    int status = Page(request, &report, &messages);
    fputs(messages.c_str(), stderr);
    return WriteStandardOutput(report) ? status : kStatusProblems;
}

int RunLeague(const LeagueRequest& request) {
    std::string report;
    std::string messages;
    int status = League(request, &report, &messages);
    fputs(messages.c_str(), stderr);
    fputs(report.c_str(), stdout);
    return status;
}

}  // namespace

int Main(int argc, char** argv) {
    CLI::App app{"Inspect the host files of a game and check a whole game directory."};
    app.name("hostkit");
    app.footer(kStatusText);
    app.set_version_flag("--version", VersionText());
    app.require_subcommand(1);

    DumpRequest dump;
    CLI::App* dumpCmd = app.add_subcommand("dump", "Decode host files and print them as JSON.");
    dumpCmd->footer(kStatusText);
    dumpCmd->add_option("--root", dump.RootDir,
                        "Directory of the shared specification files (default: .)");
    dumpCmd->add_flag("--all", dump.All, "Show empty slots too");
    dumpCmd->add_option("GAMEDIR", dump.GameDir, "The game directory")->required();
    dumpCmd->add_option("FILE", dump.Files, "Host files to decode, e.g. ship.hst pconfig.src")
        ->required()
        ->check([](const std::string& name) {
            return FindHostFile(name) < 0 ? "not a host file the kit reads: " + name
                                          : std::string();
        });

    CheckRequest check;
    GameDirs checkGames;
    CLI::App* checkCmd =
        app.add_subcommand("check", "Load games as navrank does and list every problem.");
    checkCmd->footer(kStatusText);
    checkCmd->add_flag("--json", check.Json, "Print the problems as a JSON array");
    checkCmd->add_flag("--strict", check.Strict, "Status 1 for warnings too");
    checkCmd->add_flag("-f,--score-file", check.ScoreFile,
                       "Check as for navrank -f: NAVRANK.TXT must be writable");
    AddGameDirs(checkCmd, &checkGames);
    checkCmd->callback([&] { ResolveGameDirs(&checkGames); });

    ScoresRequest scores;
    GameDirs scoresGames;
    std::string scoresFormat = "text";
    CLI::App* scoresCmd =
        app.add_subcommand("scores", "Print navrank's counts and scores as text, JSON or CSV.");
    scoresCmd->footer(kStatusText);
    scoresCmd->add_flag("--alt", scores.Squared,
                        "Score the squares of the hull tech levels (navrank -a)");
    scoresCmd
        ->add_option("--format", scoresFormat, "text (a UTF-8 table, the default), json or csv")
        ->check(CLI::IsMember({"text", "json", "csv"}));
    AddGameDirs(scoresCmd, &scoresGames);
    scoresCmd->callback([&] { ResolveGameDirs(&scoresGames); });

    HistoryRequest history;
    GameDirs historyGames;
    CLI::App* historyCmd =
        app.add_subcommand("history", std::string("Record this turn's scores in ") +
                                          kHistoryFileName + " and draw the chart and page.");
    historyCmd->footer(kStatusText);
    AddGameDirs(historyCmd, &historyGames);
    historyCmd
        ->add_option("--turn", history.Turn,
                     "The turn number; required when nextturn.hst is absent")
        ->check(CLI::Range(1, 65535));
    historyCmd->add_flag("--alt", history.Squared,
                         "Record the squares of the hull tech levels (navrank -a); a history "
                         "holds one formula");
    CLI::Option* historySvg = historyCmd->add_option(
        "--svg", history.SvgFile, "Write the scores over the turns as an SVG line chart");
    CLI::Option* historyHtml =
        historyCmd->add_option("--html", history.HtmlFile, "Write a self-contained standings page");
    historyCmd->callback([&] {
        ResolveGameDirs(&historyGames);
        if (historyGames.Dirs.size() > 1 && (historySvg->count() || historyHtml->count()))
            throw CLI::ValidationError("--svg, --html", "a chart or page is of one game only");
    });

    PageRequest page;
    CLI::App* pageCmd =
        app.add_subcommand("page", std::string("Draw the chart and page again from ") +
                                       kHistoryFileName + " alone, recording nothing.");
    pageCmd->footer(kStatusText);
    pageCmd->add_option("GAMEDIR", page.GameDir, "The game directory of the history")->required();
    CLI::Option* pageSvg = pageCmd->add_option(
        "--svg", page.SvgFile, "Write the scores over the turns as an SVG line chart");
    CLI::Option* pageHtml = pageCmd->add_option(
        "--html", page.HtmlFile, "Write the standings page of the last turn recorded");
    pageCmd->callback([&] {
        if (!pageSvg->count() && !pageHtml->count())
            throw CLI::ValidationError("page", "give --svg FILE, --html FILE or both");
    });

    LeagueRequest league;
    CLI::App* leagueCmd = app.add_subcommand(
        "league", "Write a standings page per game and an index page of them all.");
    leagueCmd->footer(kStatusText);
    leagueCmd->add_option("--root", league.RootDir,
                          "Directory of the shared specification files (default: .)");
    leagueCmd->add_option("OUTDIR", league.OutDir, "An existing directory for the pages")
        ->required();
    leagueCmd->add_option("GAMEDIR", league.GameDirs, "The game directories")->required();

    DiffRequest diff;
    std::string diffFormat = "text";
    CLI::App* diffCmd = app.add_subcommand(
        "diff",
        "Tell what changed between two turns of one game: ships, planets, starbases, "
        "minefields and each race's counts and score.");
    diffCmd->footer(kDiffStatusText);
    diffCmd->add_option("--root", diff.RootDir,
                        "Directory of the shared specification files (default: .)");
    diffCmd->add_option("--format", diffFormat, "text (the default) or json")
        ->check(CLI::IsMember({"text", "json"}));
    diffCmd->add_option("OLDGAMEDIR", diff.OldDir, "The game directory of the earlier turn")
        ->required();
    diffCmd->add_option("NEWGAMEDIR", diff.NewDir, "The game directory of the later turn")
        ->required();

    // Help and version are output too: lost, they are no success.
    auto shown = [&](const CLI::Error& e) {
        std::ostringstream text;
        int status = app.exit(e, text, std::cerr);
        return WriteStandardOutput(text.str()) ? status : kStatusProblems;
    };
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return shown(e);
    } catch (const CLI::CallForAllHelp& e) {
        return shown(e);
    } catch (const CLI::CallForVersion& e) {
        return shown(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e, std::cerr, std::cerr);
        return kStatusUsage;
    }

    PrepareKit();
    if (*dumpCmd) return RunDump(dump);
    if (*scoresCmd) {
        scores.Format = scoresFormat == "json"  ? SCORES_JSON
                        : scoresFormat == "csv" ? SCORES_CSV
                                                : SCORES_TEXT;
        return RunScores(scoresGames, scores);
    }
    if (*historyCmd) return RunHistory(historyGames, history);
    if (*pageCmd) return RunPage(page);
    if (*diffCmd) {
        diff.Format = diffFormat == "json" ? DIFF_JSON : DIFF_TEXT;
        return RunDiff(diff);
    }
    if (*leagueCmd) return RunLeague(league);
    return RunCheck(checkGames, check);
}

}  // namespace hkcmd
