// hostkit dump: its options and its run.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "hkcmd/cmdline.h"
#include "hkcmd/command.h"
#include "hkcmd/files.h"
#include "kit/data/loadseq.h"

namespace hkcmd {

void DumpOptions(CLI::App* cmd, std::any* args) {
    DumpRequest& dump = args->emplace<DumpRequest>();
    cmd->add_option("--root", dump.RootDir,
                    "Directory of the shared specification files (default: .)");
    cmd->add_flag("--all", dump.All, "Show empty slots too");
    cmd->add_option("GAMEDIR", dump.GameDir, "The game directory")->required();
    cmd->add_option("FILE", dump.Files, "Host files to decode, e.g. ship.hst pconfig.src")
        ->required()
        ->check([](const std::string& name) {
            return FindHostFile(name) < 0 ? "not a host file the kit reads: " + name
                                          : std::string();
        });
}

// The document goes out as it is written, a file at a time, each file's
// messages first: the whole of it is never held.
int RunDump(std::any* args) {
    const DumpRequest& request = std::any_cast<DumpRequest&>(*args);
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

}  // namespace hkcmd
