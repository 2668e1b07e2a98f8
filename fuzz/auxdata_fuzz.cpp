// auxdata.hst on the sample game's turn, then the queue, the alliances and
// the remote control of every ship.
#include <cstdint>

#include "fuzz/harness.h"
#include "kit/config/pconfig.h"
#include "kit/data/gen.h"
#include "kit/data/hostio.h"
#include "kit/data/planet.h"
#include "kit/data/ship.h"
#include "kit/data/starbase.h"
#include "kit/ext/auxdata.h"

using namespace hostkit;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSetUp();
    return 0;
}

// The fuzzed file stands in for the sample game's own during one run and is put back afterwards,
// so inputs do not affect each other.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReplaceGameFile("auxdata.hst", data, size);
    RunInKit([] {
        LoadHostConfig();
        uint16_t lead = 0, trail = 0;
        if (LoadTurnHeader() != 1 || LoadPlanets(&lead) != 1 || LoadShips(&lead) != 1 ||
            LoadStarbases(&lead, &trail) != 1 || LoadGameHeader() != 1)
            __builtin_trap();  // the sample game itself loads
        // A rejected file is a normal outcome, not a trap. The return leaves only the lambda, so
        // the files are still restored.
        if (LoadAuxData() != 1) return;
        BuildQueueEntry entry{};
        const uint16_t queued = BuildQueueCount();
        if (queued > BuildQueueSize) __builtin_trap();
        (void)FirstBuildQueueEntry(&entry);
        // Walks every slot, including those past the `queued` count.
        for (uint16_t i = 0; i < BuildQueueSize; ++i) (void)BuildQueueEntryAt(i, &entry);
        SortBuildQueue();
        // 0 and 12 lie just outside the players 1 to 11, so the bounds are tried as well.
        for (uint16_t a = 0; a <= 12; ++a)
            for (uint16_t b = 0; b <= 12; ++b)
                (void)(IsAlly(a, b) + AreMutualAllies(a, b) + HasAllianceLevel(a, b, 3) +
                       IsAllianceLevelConditional(a, b, 15) + AllianceBit(a, b, 17));
        for (uint16_t s = 0; s <= 500; ++s) {
            (void)(RemoteController(s) + RemoteOwner(s) + IsRemoteControlled(s) +
                   IsRemoteControlForbidden(s));
            // The queries above also take ship 0 and unused ships; the change of controller is for
            // ships in use. 1 + s % 11 stays within 1 to 11: ship 10 gives 11, ship 11 gives 1.
            if (!IsShipInUse(s)) continue;
            (void)IsShipCloaked(s);
            (void)SetRemoteController(s, 1 + s % 11);
        }
        for (uint16_t i = 0; i < BuildQueueSize; ++i) {
            const uint16_t planet = BuildQueueEntryAt(i, &entry);
            if (planet != 0 && planet <= 500) RemoveBuildQueueEntry(planet);
        }
    });
    RestoreGameFiles();
    return 0;
}
