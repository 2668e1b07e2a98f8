// hostkit page: its options and its run.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "hkcmd/cmdline.h"
#include "hkcmd/command.h"
#include "hkcmd/files.h"

namespace hkcmd {

void PageOptions(CLI::App* cmd, std::any* args) {
    PageRequest& page = args->emplace<PageRequest>();
    cmd->add_option("GAMEDIR", page.GameDir, "The game directory of the history")->required();
    CLI::Option* svg = cmd->add_option("--svg", page.SvgFile,
                                       "Write the scores over the turns as an SVG line chart");
    CLI::Option* html = cmd->add_option("--html", page.HtmlFile,
                                        "Write the standings page of the last turn recorded");
    cmd->callback([svg, html] {
        if (!svg->count() && !html->count())
            throw CLI::ValidationError("page", "give --svg FILE, --html FILE or both");
    });
}

int RunPage(std::any* args) {
    const PageRequest& request = std::any_cast<PageRequest&>(*args);
    std::string report;
    std::string messages;
    int status = Page(request, &report, &messages);
    fputs(messages.c_str(), stderr);
    return WriteStandardOutput(report) ? status : kStatusProblems;
}

}  // namespace hkcmd
