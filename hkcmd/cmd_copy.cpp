// hostkit copy: its options and its run.
#include <CLI/CLI.hpp>

#include "hkcmd/cmdline.h"
#include "hkcmd/command.h"
#include "hkcmd/edit.h"

namespace hkcmd {

void CopyOptions(CLI::App* cmd, std::any* args) {
    EditRequest& request = args->emplace<EditRequest>();
    request.Mode = EDIT_COPY;
    AddEditOptions(cmd, &request, false);
    cmd->add_option("GAMEDIR", request.GameDir, "The game directory")->required();
    cmd->add_option("DIR", request.ToDir,
                    "The directory to copy into: an existing one or a new one in an existing "
                    "parent, never a link or the game directory")
        ->required();
}

int RunCopy(std::any* args) {
    const EditRequest& request = std::any_cast<EditRequest&>(*args);
    return ReportEdit(request, RunEdit(request, EditPlan{}));
}

}  // namespace hkcmd
