/*
 * Loads the planets' map positions into a slot table and serves them by planet number, or as the
 * bare table for callers that index it themselves.
 */
#include "kit/data/xyplan.h"

#include "kit/core/gamefile.h"
#include "kit/core/limits.h"
#include "kit/core/table.h"

namespace hostkit {

namespace {

constexpr TableFile kFile{"xyplan.dat", FO_EITHERDIR};

SlotTable<PlanetLocation, MaxPlanets> Locations{FreePlanetCoordinates};

}  // namespace

// The pointer is invalid once FreePlanetCoordinates has run.
PlanetLocation* PlanetLocationTable() { return TableRecords(Locations); }

void FreePlanetCoordinates() { FreeSlotTable(Locations); }

int LoadPlanetCoordinates() { return LoadSlotTable(Locations, kFile, PlanetLocationLayout); }

uint16_t PlanetX(uint16_t planet) { return TABLE_SLOT(Locations, planet).X; }

uint16_t PlanetY(uint16_t planet) { return TABLE_SLOT(Locations, planet).Y; }

}  // namespace hostkit
