// pconfig.src through the configuration reader, then the values it set.
#include <cstdint>
#include <cstring>

#include "fuzz/harness.h"
#include "kit/config/pconfig.h"
#include "kit/core/lifecycle.h"

using namespace hostkit;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReplaceGameFile("pconfig.src", data, size);
    RunInKit([] {
        LoadHostConfig();
        // Every string member must still be terminated within its field.
        if (memchr(HostConfig->GameName, 0, sizeof HostConfig->GameName) == nullptr)
            __builtin_trap();
        for (uint16_t p = 0; p <= 12; ++p) (void)GetPlayerRace(p);
    });
    RestoreGameFiles();
    return 0;
}
