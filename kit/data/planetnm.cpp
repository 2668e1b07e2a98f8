#include "kit/data/planetnm.h"

#include "kit/core/gamefile.h"
#include "kit/core/limits.h"
#include "kit/core/table.h"

namespace hostkit {

namespace {

constexpr TableFile kFile{"planet.nm", FO_EITHERDIR};
// The names as one field each, so a short file keeps every byte it had.
constexpr auto kNameLayout = LayoutBuilder<1>().Bytes(0, PlanetNameLength).Build();

SlotTable<PlanetNameField, MaxPlanets> Names{FreePlanetNames};

}  // namespace

PlanetNameField* PlanetNameTable() { return TableRecords(Names); }

void FreePlanetNames() { FreeSlotTable(Names); }

int LoadPlanetNames() { return LoadSlotTable(Names, kFile, kNameLayout); }

}  // namespace hostkit
