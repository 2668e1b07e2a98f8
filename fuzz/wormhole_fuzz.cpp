// wormhole.txt through its reader, then the accessors on every used slot.
#include <cstdint>

#include "fuzz/harness.h"
#include "kit/config/pconfig.h"
#include "kit/ext/worm.h"

using namespace hostkit;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReplaceGameFile("wormhole.txt", data, size);
    RunInKit([] {
        LoadHostConfig();  // the sample game allows wormholes
        LoadWormholes();
        const uint16_t count = WormholeCount();
        // Checked before the loop, so a wrong count is caught before it is used as a range of
        // slots.
        if (count > 100) __builtin_trap();
        for (uint16_t i = 0; i < count; ++i) {
            // Mass 0 marks an unused slot, whose other values are not checked.
            if (WormholeMass(i) == 0) continue;
            (void)WormholeX1(i);
            (void)WormholeY4(i);
            const float s = WormholeStability(i);
            // Written as a negated range so that NaN trips it too: comparisons with NaN are false,
            // and s < 0 || s > 100 would let it pass.
            if (!(s >= 0.0f && s <= 100.0f)) __builtin_trap();
            const int c = WormholeStabilityClass(i);
            if (c < 0 || c > 5) __builtin_trap();
        }
        // A new slot is asked for only while there is room, then given a mass and a stability
        // through the setters.
        if (!IsWormholeTableFull()) {
            const uint16_t slot = NewWormhole();
            SetWormholeMass(slot, 1);
            SetWormholeStability(slot, 50.0f);
        }
    });
    RestoreGameFiles();
    return 0;
}
