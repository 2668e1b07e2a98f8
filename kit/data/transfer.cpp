#include "kit/data/transfer.h"

#include "kit/core/message.h"
#include "kit/data/planet.h"
#include "kit/data/starbase.h"
#include "kit/ext/auxdata.h"

namespace hostkit {

void TransferPlanet(uint16_t planet, uint32_t owner) {
    SetPlanetOwner(planet, owner);
    if (!HasStarbase(planet)) return;
    CancelStarbaseBuild(planet);
    // A base left without an owner keeps its old one.
    if (owner != 0) SetStarbaseOwner(planet, owner);
    ClearStarbaseHulls(planet);
}

void CancelStarbaseBuild(uint16_t planet) {
    KIT_REQUIRE(HasStarbase(planet));
    StarbaseRecordOf(planet)->Build.HullSlot = 0;
    RemoveBuildQueueEntry(planet);
}

}  // namespace hostkit
