// hostkit check: its options and its run.
#include <unistd.h>
#include <CLI/CLI.hpp>

#include "hkcmd/cmdline.h"
#include "hkcmd/command.h"
#include "hkcmd/files.h"

namespace hkcmd {
namespace {

struct CheckArgs {
    CheckRequest Request;
    GameDirs Games;
};

// One game: its report. Several: each game's report under a line "DIR:",
// or one JSON array of the reports; each game's part is written as soon as
// it is checked, so nothing grows with their number.
int CheckGames(const GameDirs& games, CheckRequest request) {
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
        if (several && request.Json) {
            part.pop_back();  // the report's line feed: the array goes on after it
            part = JsonArrayElement(part, first);
        } else if (several) {
            std::string headed = first ? "" : "\n";
            headed += dir;
            headed += ":\n";
            headed += part;
            part.swap(headed);
        }
        first = false;
        if (!WriteStandardOutputPart(&out, part)) break;
    }
    if (several && request.Json) WriteStandardOutputPart(&out, JsonArrayClose(first));
    return FinishStandardOutput(&out) ? status : kStatusProblems;
}

}  // namespace

void CheckOptions(CLI::App* cmd, std::any* args) {
    CheckArgs& check = args->emplace<CheckArgs>();
    cmd->add_flag("--json", check.Request.Json,
                  "Print the report as JSON: the counts and every problem");
    cmd->add_flag("--strict", check.Request.Strict, "Status 1 for warnings too");
    cmd->add_flag("-f,--score-file", check.Request.ScoreFile,
                  "Check as for navrank -f: NAVRANK.TXT must be writable");
    AddGameDirs(cmd, &check.Games);
    cmd->callback([&check] { ResolveGameDirs(&check.Games); });
}

int RunCheck(std::any* args) {
    const CheckArgs& check = std::any_cast<CheckArgs&>(*args);
    return CheckGames(check.Games, check.Request);
}

}  // namespace hkcmd
