// hostkit scores: its options and its run.
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cstdio>

#include "hkcmd/cmdline.h"
#include "hkcmd/command.h"
#include "hkcmd/files.h"
#include "hkcmd/game.h"

namespace hkcmd {
namespace {

struct ScoresArgs {
    ScoresRequest Request;
    GameDirs Games;
    std::string Format = "text";
};

// A part of the output shown on a terminal: a race name must not drive the
// screen; files and pipes keep its bytes.
int ScoresOf(const GameDirs& games, ScoresRequest request) {
    request.RootDir = games.Root;
    const bool terminal = request.Format == SCORES_TEXT && isatty(STDOUT_FILENO);
    StandardOutput out;
    int status = ScoresOfGames(
        games.Dirs, request, [&](const std::string& part, const std::string& messages) {
            fputs(messages.c_str(), stderr);
            return WriteStandardOutputPart(&out, terminal ? TerminalText(part) : part);
        });
    return FinishStandardOutput(&out) ? status : kStatusProblems;
}

}  // namespace

void ScoresOptions(CLI::App* cmd, std::any* args) {
    ScoresArgs& scores = args->emplace<ScoresArgs>();
    cmd->add_flag("--alt", scores.Request.Squared,
                  "Score the squares of the hull tech levels (navrank -a)");
    cmd->add_option("--format", scores.Format, "text (a UTF-8 table, the default), json or csv")
        ->check(CLI::IsMember({"text", "json", "csv"}));
    AddGameDirs(cmd, &scores.Games);
    cmd->callback([&scores] { ResolveGameDirs(&scores.Games); });
}

int RunScores(std::any* args) {
    ScoresArgs& scores = std::any_cast<ScoresArgs&>(*args);
    scores.Request.Format = scores.Format == "json"  ? SCORES_JSON
                            : scores.Format == "csv" ? SCORES_CSV
                                                     : SCORES_TEXT;
    return ScoresOf(scores.Games, scores.Request);
}

}  // namespace hkcmd
