// The command line of hostkit: subcommands, help, version and statuses.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

#include "hostkit/command.h"
#include "hostkit/files.h"
#include "hostkit/guard.h"
#include "hostkit/toolversion.h"
#include "kit/core/cp437.h"
#include "kit/core/version.h"
#include "kit/data/loadseq.h"
#include "tools/samplegame.h"

namespace hkcmd {
namespace {

// The kit's part comes from the library linked, not from a copy.
std::string VersionText() {
    return std::string("hostkit " HOSTKIT_TOOL_VERSION " (host kit ") + hostkit::HostKitVersion() +
           ")";
}

constexpr const char* kStatusText =
    "\nExit status:\n"
    "  0  success (dump: every file read; check: no error, navrank scores the game;\n"
    "     scores, history, page, league, sample: done)\n"
    "  1  dump: a file could not be read; check: an error (navrank would not score the\n"
    "     game), or with --strict any problem;\n"
    "     scores: a game could not be loaded; history: a turn not recorded (its old history is "
    "kept);\n"
    "     page: the history could not be read or a file not written;\n"
    "     league: a game or a page failed (the other games still get their pages);\n"
    "     sample: DIR is not a new or empty directory, or a file could not be written;\n"
    "     every command: a game or root directory that cannot be used, or standard\n"
    "     output lost\n"
    "  2  command-line error\n";

// GAMEDIR... and --root DIR. Without --root, two directories are GAMEDIR
// ROOTDIR as they always were; more need --root, so that a directory is
// never taken for the root by its place alone.
struct GameDirs {
    // May still end with a ROOTDIR until ResolveGameDirs has run; the Run functions expect games
    // alone.
    std::vector<std::string> Dirs;
    std::string Root = ".";
    // Owned by CLI11. Kept because Root by itself cannot tell an explicit "--root ." from the
    // default.
    CLI::Option* RootOption = nullptr;
};

// CLI11 keeps references to the fields of *games and fills them while parsing, so the struct must
// stay where it is until app.parse has returned.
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
    // An explicit --root turns the two-directory form off, even with the default value: "a b
    // --root ." is two games, while "a b" is the game a with the root b.
    if (games->RootOption->count() != 0) return;
    if (games->Dirs.size() == 2) {
        games->Root = games->Dirs[1];
        games->Dirs.pop_back();
    } else if (games->Dirs.size() > 2) {
        // ValidationError derives from ParseError, so the last handler in Main turns it into
        // status 2, but only when it is thrown inside app.parse. A single directory gets past both
        // tests and keeps the default Root.
        throw CLI::ValidationError("GAMEDIR",
                                   "several game directories need --root DIR (--root . when the "
                                   "specification files are in each game directory)");
    }
}

// One line for the first directory that stands in the way, before anything
// is read: the kit would name only the first file it did not find.
bool DirectoriesUsable(const std::vector<std::string>& games, const std::string& root,
                       uint32_t steps) {
    for (const std::string& dir : games) {
        std::string problem = GameDirectoryProblem(dir);
        if (problem.empty()) problem = RootDirectoryProblem(dir, root, steps);
        if (problem.empty()) continue;
        fprintf(stderr, "Error: %s\n", problem.c_str());
        return false;
    }
    return true;
}

// The document goes out as it is written, a file at a time, each file's
// messages first: the whole of it is never held.
int RunDump(const DumpRequest& request) {
    // The root matters only for the files asked for and what they need.
    uint32_t steps = 0;
    for (const std::string& file : request.Files) {
        const int row = hostkit::FindLoadStep(file.c_str());
        if (row >= 0 && row < 32) steps |= (1u << row) | hostkit::LoadStepNeeds(row);
    }
    if (!DirectoriesUsable({request.GameDir}, request.RootDir, steps)) return kStatusProblems;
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

// A part of the output shown on a terminal: a race name must not drive the
// screen; files and pipes keep its bytes.
std::string ForTerminal(const std::string& text) {
    std::string shown(hostkit::Cp437Utf8Size(text.size()), '\0');
    hostkit::Utf8ForTerminal(text.data(), text.size(), shown.data(), shown.size());
    // Every control byte became a glyph: the only zero is the terminator.
    shown.resize(shown.find('\0'));
    return shown;
}

// One game: its report. Several: each game's report under a line "DIR:",
// or one JSON array of the reports; each game's part is written as soon as
// it is checked, so nothing grows with their number.
int RunCheck(const GameDirs& games, CheckRequest request) {
    using Json = nlohmann::ordered_json;
    int status = kStatusOk;
    StandardOutput out;
    const bool several = games.Dirs.size() > 1;
    request.OutputToTerminal = !request.Json && isatty(STDOUT_FILENO);
    bool first = true;
    for (const std::string& dir : games.Dirs) {
        request.GameDir = dir;
        request.RootDir = games.Root;
        std::vector<Problem> problems;
        if (Check(request, &problems) != kStatusOk) status = kStatusProblems;
        std::string part = FormatCheckReport(request, problems);
        if (several && request.Json)
            part = JsonArrayElement(
                Json::parse(part).dump(2, ' ', false, Json::error_handler_t::replace), first);
        else if (several)
            part = (first ? "" : "\n") + dir + ":\n" + part;
        first = false;
        if (!WriteStandardOutputPart(&out, part)) break;
    }
    if (several && request.Json) WriteStandardOutputPart(&out, JsonArrayClose(first));
    return FinishStandardOutput(&out) ? status : kStatusProblems;
}

int RunScores(const GameDirs& games, ScoresRequest request) {
    request.RootDir = games.Root;
    const bool terminal = request.Format == SCORES_TEXT && isatty(STDOUT_FILENO);
    StandardOutput out;
    int status = ScoresOfGames(
        games.Dirs, request, [&](const std::string& part, const std::string& messages) {
            fputs(messages.c_str(), stderr);
            return WriteStandardOutputPart(&out, terminal ? ForTerminal(part) : part);
        });
    return FinishStandardOutput(&out) ? status : kStatusProblems;
}

constexpr const char* kDiffStatusText =
    "\nExit status:\n"
    "  0  the two turns were compared\n"
    "  1  a turn could not be loaded, or the two directories hold different games\n"
    "  2  command-line error\n";

int RunDiff(DiffRequest request) {
    request.OutputToTerminal = isatty(STDOUT_FILENO);
    request.MessagesToTerminal = isatty(STDERR_FILENO);
    if (!DirectoriesUsable({request.OldDir, request.NewDir}, request.RootDir, AllLoadSteps()))
        return kStatusProblems;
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
    return WriteStandardOutput(report) ? status : kStatusProblems;
}

constexpr const char* kSampleStatusText =
    "\nExit status:\n"
    "  0  the sample game was written\n"
    "  1  DIR is a link, not a directory or not empty, or a file could not be written\n"
    "     (nothing of the game is left then)\n"
    "  2  command-line error\n";

// 1 when the directory open as `fd` holds nothing; 0 with errno when it
// cannot be listed.
int IsEmptyDirectory(int fd, int* empty) {
    const int copy = dup(fd);
    DIR* listing = copy < 0 ? nullptr : fdopendir(copy);
    if (!listing) {
        if (copy >= 0) close(copy);
        return 0;
    }
    *empty = 1;
    errno = 0;
    while (const dirent* entry = readdir(listing)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) *empty = 0;
    }
    const int error = errno;
    closedir(listing);
    errno = error;
    return error == 0;
}

// The sample game goes only into a directory of its own: a new one, or one
// that is empty, never through a link, and no file is ever replaced.
int RunSample(const std::string& given) {
    signal(SIGXFSZ, SIG_IGN);
    // "link/" would resolve the link.
    std::string dir = given;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    auto fail = [&](const char* why) {
        fprintf(stderr, "Error: unable to write the sample game into '%s': %s\n", given.c_str(),
                why);
        return kStatusProblems;
    };
    const bool made = mkdir(dir.c_str(), 0777) == 0;
    if (!made && errno != EEXIST) return fail(strerror(errno));
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        if (lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return fail("it is a symbolic link");
        return fail(strerror(error));
    }
    int empty = 0;
    if (!made && !IsEmptyDirectory(fd, &empty)) {
        const int error = errno;
        close(fd);
        return fail(strerror(error));
    }
    if (!made && !empty) {
        close(fd);
        return fail("it is not empty (give a new directory or an empty one)");
    }
    if (!WriteSampleGameAt(fd, MakeSampleGame())) {
        const int error = errno;
        close(fd);
        if (made) rmdir(dir.c_str());
        return fail(strerror(error));
    }
    close(fd);
    return WriteStandardOutput("sample game written to " + given + "\n") ? kStatusOk
                                                                         : kStatusProblems;
}

// "unknown command 'WORD'" and the commands, for a first word that names
// none; CLI11 would only say that a subcommand is required.
int UnknownCommand(const CLI::App& app, const char* word) {
    std::string text = std::string("Error: unknown command '") + word + "'\nCommands:\n";
    for (const CLI::App* cmd : app.get_subcommands({})) {
        std::string name = cmd->get_name();
        name.resize(std::max<size_t>(name.size(), 9), ' ');
        text += "  " + name + cmd->get_description() + "\n";
    }
    text += "Run with --help for more information.\n";
    fputs(text.c_str(), stderr);
    return kStatusUsage;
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

    std::string sampleDir;
    CLI::App* sampleCmd = app.add_subcommand(
        "sample",
        "Write a sample game (11 races, 300 ships, every host file navrank reads) to try "
        "navrank and hostkit on.");
    sampleCmd->footer(kSampleStatusText);
    sampleCmd
        ->add_option("DIR", sampleDir,
                     "A new directory (its parent must exist) or an empty one; never a link")
        ->required();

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
    // Top-level options take no value: the first word is the command.
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') continue;
        bool known = false;
        for (const CLI::App* cmd : app.get_subcommands({})) known |= cmd->check_name(argv[i]);
        if (!known) return UnknownCommand(app, argv[i]);
        break;
    }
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
    if (*sampleCmd) return RunSample(sampleDir);
    return RunCheck(checkGames, check);
}

}  // namespace hkcmd
