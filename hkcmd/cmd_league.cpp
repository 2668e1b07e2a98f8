// hostkit league: its options and its run.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "hkcmd/cmdline.h"
#include "hkcmd/command.h"
#include "hkcmd/files.h"

namespace hkcmd {

void LeagueOptions(CLI::App* cmd, std::any* args) {
    LeagueRequest& league = args->emplace<LeagueRequest>();
    cmd->add_option("--root", league.RootDir,
                    "Directory of the shared specification files (default: .)");
    cmd->add_option("OUTDIR", league.OutDir, "An existing directory for the pages")->required();
    cmd->add_option("GAMEDIR", league.GameDirs, "The game directories")->required();
}

int RunLeague(std::any* args) {
    const LeagueRequest& request = std::any_cast<LeagueRequest&>(*args);
    std::string report;
    std::string messages;
    int status = League(request, &report, &messages);
    fputs(messages.c_str(), stderr);
    return WriteStandardOutput(report) ? status : kStatusProblems;
}

}  // namespace hkcmd
