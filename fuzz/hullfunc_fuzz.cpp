// hullfunc.txt through its reader, then every mask and every ship query.
#include <cstdint>

#include "fuzz/harness.h"
#include "kit/config/pconfig.h"
#include "kit/data/ship.h"
#include "kit/ext/hullfunc.h"

using namespace hostkit;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The whole input is the file, with no selector byte.
    ReplaceGameFile("hullfunc.txt", data, size);
    RunInKit([] {
        // Configuration and ships are loaded first, so the ship queries below run on the sample's
        // ships with the changed hull functions.
        LoadHostConfig();
        uint16_t leading = 0;
        LoadShips(&leading);
        LoadHullFunctions();
        for (uint16_t hull = 1; hull <= 105; ++hull)
            for (uint16_t f = 0; f < HullFunctionCount; ++f) (void)HullFunctionMask(hull, f);
        // The answers are discarded: a crash, a sanitizer report or a harness finding is what
        // makes an input fail.
        for (uint16_t ship = 1; ship <= 500; ++ship) {
            if (!IsShipInUse(ship)) continue;
            (void)ShipCanCloak(ship);
            (void)ShipCanBioscan(ship);
            (void)ShipHasAlchemy(ship);
            (void)ShipHasGloryDeviceHighDamage(ship);
        }
    });
    // Reached after a fatal end as well, because RunInKit then returns 0.
    RestoreGameFiles();
    return 0;
}
