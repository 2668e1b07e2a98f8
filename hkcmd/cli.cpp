// The command line of hostkit: the table of subcommands, help, version and
// statuses. Each subcommand's options and run are in its own cmd_NAME.cpp.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "hkcmd/cmdline.h"
#include "hkcmd/command.h"
#include "hkcmd/files.h"
#include "hkcmd/guard.h"
#include "hkcmd/toolversion.h"
#include "kit/core/version.h"

namespace hkcmd {
namespace {

// The statuses of hostkit and of every command that names none of its own
// (a command's options may set its own footer over this one).
constexpr const char* kStatusText =
    "\nExit status:\n"
    "  0  success (dump: every file read; check: no error, navrank scores the game;\n"
    "     scores, history, page, league, sample: done; set, restore, copy: written,\n"
    "     or nothing to change)\n"
    "  1  dump: a file could not be read; check: an error (navrank would not score the\n"
    "     game), or with --strict any problem;\n"
    "     scores: a game could not be loaded; history: a turn not recorded (its old history is "
    "kept);\n"
    "     page: the history could not be read or a file not written;\n"
    "     league: a game or a page failed (the other games still get their pages);\n"
    "     sample: DIR is not a new or empty directory, or a file could not be written;\n"
    "     set, restore, copy: refused or not written (nothing is written then);\n"
    "     every command: a game or root directory that cannot be used, or standard\n"
    "     output lost\n"
    "  2  command-line error\n";

}  // namespace

const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {"dump", "Decode host files and print them as JSON.", DumpOptions, RunDump},
        {"check", "Load games as navrank does and list every problem.", CheckOptions, RunCheck},
        {"scores", "Print navrank's counts and scores as text, JSON or CSV.", ScoresOptions,
         RunScores},
        {"history",
         std::string("Record this turn's scores in ") + kHistoryFileName +
             " and draw the chart and page.",
         HistoryOptions, RunHistory},
        {"page",
         std::string("Draw the chart and page again from ") + kHistoryFileName +
             " alone, recording nothing.",
         PageOptions, RunPage},
        {"league", "Write a standings page per game and an index page of them all.", LeagueOptions,
         RunLeague},
        {"sample",
         "Write a sample game (11 races, 300 ships, every host file navrank reads) to try "
         "navrank and hostkit on.",
         SampleOptions, RunSample},
        {"diff",
         "Tell what changed between two turns of one game: ships, planets, starbases, "
         "minefields and each race's counts and score.",
         DiffOptions, RunDiff},
        {"set",
         "Set fields of one record, or pconfig.src parameters, each value checked; the "
         "edited game is checked as check does before it is written.",
         SetOptions, RunSet},
        {"restore",
         "Write a dump document back: only the values that differ from the game are set, "
         "checked as set checks them.",
         RestoreOptions, RunRestore},
        {"copy", "Copy every file the game was loaded from into another directory, byte for byte.",
         CopyOptions, RunCopy},
    };
    return commands;
}

void AddGameDirs(CLI::App* cmd, GameDirs* games) {
    games->RootOption = cmd->add_option("--root", games->Root,
                                        "Directory of the shared specification files (default: .)");
    cmd->add_option("GAMEDIR", games->Dirs,
                    "The game directories, loaded one after the other; without --root, a "
                    "second directory alone is the ROOTDIR of the shared specification files")
        ->required();
}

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

namespace {

// The kit's part comes from the library linked, not from a copy.
std::string VersionText() {
    return std::string("hostkit " HOSTKIT_TOOL_VERSION " (host kit ") + hostkit::HostKitVersion() +
           ")";
}

// "unknown command 'WORD'" and the commands, for a first word that names
// none; CLI11 would only say that a subcommand is required.
int UnknownCommand(const char* word) {
    std::string text = std::string("Error: unknown command '") + word + "'\nCommands:\n";
    for (const Command& command : Commands()) {
        std::string name = command.Name;
        name.resize(std::max<size_t>(name.size(), 9), ' ');
        text += "  " + name + command.Purpose + "\n";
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

    // Each command's options are bound to its own record in `args`.
    const std::vector<Command>& commands = Commands();
    std::vector<CLI::App*> subcommands;
    std::vector<std::any> args(commands.size());
    for (size_t i = 0; i < commands.size(); ++i) {
        CLI::App* cmd = app.add_subcommand(commands[i].Name, commands[i].Purpose);
        // A command with statuses of its own sets its footer over this one.
        cmd->footer(kStatusText);
        commands[i].Options(cmd, &args[i]);
        subcommands.push_back(cmd);
    }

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
        for (const CLI::App* cmd : subcommands) known |= cmd->check_name(argv[i]);
        if (!known) return UnknownCommand(argv[i]);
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
    for (size_t i = 0; i < commands.size(); ++i) {
        if (*subcommands[i]) return commands[i].Run(&args[i]);
    }
    // require_subcommand(1) leaves no run without a command.
    return kStatusUsage;
}

}  // namespace hkcmd
