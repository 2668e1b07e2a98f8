// hostkit restore: its options and its run.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hkcmd/cmdline.h"
#include "hkcmd/command.h"
#include "hkcmd/edit.h"
#include "hkcmd/guard.h"

namespace hkcmd {
namespace {

struct RestoreArgs {
    EditRequest Request;
    std::string File;
};

// Larger than a dump of every file of a full game with --all can be.
constexpr size_t kMaxDocument = 256u << 20;

int ReadDocument(const std::string& path, std::string* text, std::string* why) {
    FILE* in = path == "-" ? stdin : fopen(path.c_str(), "rb");
    if (!in) {
        *why = "unable to read '" + path + "': " + strerror(errno);
        return 0;
    }
    char buffer[65536];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0 && text->size() <= kMaxDocument)
        text->append(buffer, n);
    const bool failed = ferror(in) != 0;
    const int error = errno;
    if (in != stdin) fclose(in);
    if (failed) *why = "unable to read '" + path + "': " + strerror(error);
    if (!failed && text->size() > kMaxDocument)
        *why = "'" + path + "' is larger than any dump (256 MiB)";
    return why->empty();
}

int Refused(const EditRequest& request, const std::string& why) {
    EditResult result;
    result.Status = kStatusProblems;
    result.Refused = why;
    return ReportEdit(request, result);
}

}  // namespace

void RestoreOptions(CLI::App* cmd, std::any* args) {
    RestoreArgs& restore = args->emplace<RestoreArgs>();
    AddEditOptions(cmd, &restore.Request, true);
    cmd->add_option("GAMEDIR", restore.Request.GameDir, "The game directory")->required();
    cmd->add_option("FILE", restore.File,
                    "A document of hostkit dump (edited or not); - for standard input")
        ->required();
}

// Each value of the document is compared with the one a dump shows now, and
// only those that differ are set.
int RunRestore(std::any* args) {
    RestoreArgs& restore = std::any_cast<RestoreArgs&>(*args);
    const EditRequest& request = restore.Request;
    std::string document;
    std::string why;
    if (!ReadDocument(restore.File, &document, &why)) return Refused(request, why);
    DumpRequest dump;
    dump.GameDir = request.GameDir;
    dump.RootDir = request.RootDir;
    dump.All = true;
    if (!DocumentFiles(document, &dump.Files, &why)) return Refused(request, why);
    // The dump would say it for each file.
    std::string problem = GameDirectoryProblem(request.GameDir);
    if (problem.empty())
        problem = RootDirectoryProblem(request.GameDir, request.RootDir, AllLoadSteps());
    if (!problem.empty()) return Refused(request, problem);
    std::string all;
    std::string plain;
    std::string messages;
    Dump(dump, &all, &messages);
    dump.All = false;
    Dump(dump, &plain, &messages);
    EditPlan plan;
    if (!PlanRestore(document, all, plain, &plan, &why)) return Refused(request, why);
    return ReportEdit(request, RunEdit(request, plan));
}

}  // namespace hkcmd
