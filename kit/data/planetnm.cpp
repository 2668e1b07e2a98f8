#include "kit/data/planetnm.h"

#include "kit/core/gamefile.h"
#include "kit/core/limits.h"
#include "kit/core/table.h"

namespace hostkit {

namespace {

constexpr TableFile kFile{"planet.nm", FO_EITHERDIR};

SlotTable<PlanetNameField, MaxPlanets> Names{FreePlanetNames};

}  // namespace

PlanetNameField* PlanetNameTable() { return TableRecords(Names); }

void FreePlanetNames() { FreeSlotTable(Names); }

int LoadPlanetNames() { return LoadSlotTable(Names, kFile, PlanetNameLayout); }

}  // namespace hostkit
