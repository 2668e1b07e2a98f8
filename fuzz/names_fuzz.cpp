// race.nm (first byte even) or planet.nm (odd), then every name.
#include <cstdint>

#include "fuzz/harness.h"
#include "kit/data/planet.h"
#include "kit/data/planetnm.h"
#include "kit/data/racename.h"

using namespace hostkit;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool races = (data[0] & 1) == 0;
    // The selector byte is not part of the file, so an input of one byte makes an empty file.
    ReplaceGameFile(races ? "race.nm" : "planet.nm", data + 1, size - 1);
    RunInKit([races] {
        // On the stack, so that AddressSanitizer can report a name written past its 64 bytes.
        char name[64];
        if (races) {
            // Leaves just the lambda: RunInKit still shuts the kit down and the file is still
            // restored.
            if (LoadRaceNames() != 1) return;
            for (uint16_t r = 1; r <= 11; ++r) {
                RaceLongName(r, name);
                RaceShortName(r, name);
                RaceAdjective(r, name);
            }
        } else {
            if (LoadPlanetNames() != 1) return;
            for (uint16_t p = 1; p <= 500; ++p) PlanetName(p, name);
        }
    });
    RestoreGameFiles();
    return 0;
}
