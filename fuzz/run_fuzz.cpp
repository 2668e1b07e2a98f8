// The whole navrank run on the sample game with one file changed. Input:
// byte 0 picks the file; byte 1 says how: 0 removes it, 1 cuts the original
// at the length in bytes 2 and 3 (up to one byte past its end, zero-filled),
// anything else replaces it with the rest of the input.
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/navrank.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!ChangeGameFileFromInput(data, size)) return 0;
    RunInKit(
        [] {
            // Nothing here may own memory: a fatal end leaves by longjmp.
            static char program[] = "navrank";
            static char dir[256];
            snprintf(dir, sizeof dir, "%s", FuzzGameDir().c_str());
            char* argv[] = {program, dir, dir, nullptr};
            const int status = NavrankMain(3, argv);
            if (status != 0 && status != -1) __builtin_trap();
            ReportFile = nullptr;
        },
        0);
    RestoreGameFiles();
    return 0;
}
