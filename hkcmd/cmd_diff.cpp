// hostkit diff: its options and its run.
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cstdio>

#include "hkcmd/cmdline.h"
#include "hkcmd/command.h"
#include "hkcmd/files.h"
#include "hkcmd/guard.h"

namespace hkcmd {
namespace {

constexpr const char* kDiffStatusText =
    "\nExit status:\n"
    "  0  the two turns were compared\n"
    "  1  a turn could not be loaded, or the two directories hold different games\n"
    "  2  command-line error\n";

struct DiffArgs {
    DiffRequest Request;
    std::string Format = "text";
};

}  // namespace

void DiffOptions(CLI::App* cmd, std::any* args) {
    DiffArgs& diff = args->emplace<DiffArgs>();
    cmd->footer(kDiffStatusText);
    cmd->add_option("--root", diff.Request.RootDir,
                    "Directory of the shared specification files (default: .)");
    cmd->add_option("--format", diff.Format, "text (the default) or json")
        ->check(CLI::IsMember({"text", "json"}));
    cmd->add_option("OLDGAMEDIR", diff.Request.OldDir, "The game directory of the earlier turn")
        ->required();
    cmd->add_option("NEWGAMEDIR", diff.Request.NewDir, "The game directory of the later turn")
        ->required();
}

int RunDiff(std::any* args) {
    DiffArgs& diff = std::any_cast<DiffArgs&>(*args);
    DiffRequest& request = diff.Request;
    request.Format = diff.Format == "json" ? DIFF_JSON : DIFF_TEXT;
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

}  // namespace hkcmd
