// hostkit history: its options and its run.
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cstdio>

#include "hkcmd/cmdline.h"
#include "hkcmd/command.h"
#include "hkcmd/files.h"

namespace hkcmd {
namespace {

struct HistoryArgs {
    HistoryRequest Request;
    GameDirs Games;
};

int HistoryOf(const GameDirs& games, HistoryRequest request) {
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

}  // namespace

void HistoryOptions(CLI::App* cmd, std::any* args) {
    HistoryArgs& history = args->emplace<HistoryArgs>();
    AddGameDirs(cmd, &history.Games);
    cmd->add_option("--turn", history.Request.Turn,
                    "The turn number; required when nextturn.hst is absent")
        ->check(CLI::Range(1, 65535));
    cmd->add_flag("--alt", history.Request.Squared,
                  "Record the squares of the hull tech levels (navrank -a); a history "
                  "holds one formula");
    CLI::Option* svg = cmd->add_option("--svg", history.Request.SvgFile,
                                       "Write the scores over the turns as an SVG line chart");
    CLI::Option* html = cmd->add_option("--html", history.Request.HtmlFile,
                                        "Write a self-contained standings page");
    cmd->callback([&history, svg, html] {
        ResolveGameDirs(&history.Games);
        if (history.Games.Dirs.size() > 1 && (svg->count() || html->count()))
            throw CLI::ValidationError("--svg, --html", "a chart or page is of one game only");
    });
}

int RunHistory(std::any* args) {
    const HistoryArgs& history = std::any_cast<HistoryArgs&>(*args);
    return HistoryOf(history.Games, history.Request);
}

}  // namespace hkcmd
