// hostkit check on the sample game with one file changed as the run target
// changes it: byte 0 picks the file; byte 1 removes it (0), cuts the
// original at the length in bytes 2 and 3 (1) or replaces it with the rest.
// Never a crash; the status says whether the list holds an error; every
// problem names a file, a known code and a fault; the cross-checks never trip
// over the kit's own rules.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "hkcmd/command.h"
#include "kit/core/lifecycle.h"

namespace {

void CheckGame() {
    hkcmd::CheckRequest request;
    request.GameDir = FuzzGameDir();
    request.RootDir = FuzzGameDir();
    std::vector<hkcmd::Problem> problems;
    const int status = hkcmd::Check(request, &problems);
    bool error = false;
    for (const hkcmd::Problem& p : problems) {
        if (p.File.empty() || p.Message.empty()) __builtin_trap();
        if (p.File == "hostkit") __builtin_trap();
        bool known = false;
        for (const hkcmd::CheckCode& c : hkcmd::CheckCodes()) known = known || p.Code == c.Code;
        if (!known) __builtin_trap();
        error = error || p.Level == hkcmd::SEVERITY_ERROR;
    }
    if ((status == hkcmd::kStatusOk) == error) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSetUp();
    // The command keeps its directory texts for the process: they are made
    // here, before the harness counts what a run leaves allocated.
    CheckGame();
    hostkit::KitShutdown();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!ChangeGameFileFromInput(data, size)) return 0;
    RunInKit(CheckGame);
    RestoreGameFiles();
    return 0;
}
