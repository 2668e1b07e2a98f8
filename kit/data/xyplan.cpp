#include "kit/data/xyplan.h"

#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/message.h"

namespace {

constexpr uint16_t kPlanetCount = 500;
constexpr const char* kFileName = "xyplan.dat";

PlanetLocation* Locations = nullptr;

}  // namespace

PlanetLocation* PlanetLocationTable() {
    if (!Locations) {
        Locations = static_cast<PlanetLocation*>(AllocZeroed(kPlanetCount + 1, sizeof(PlanetLocation)));
        AddCleanupOnce(FreePlanetCoordinates);
    }
    return Locations;
}

void FreePlanetCoordinates() {
    KitFree(Locations);
    Locations = nullptr;
}

int LoadPlanetCoordinates() {
    PlanetLocation* table = PlanetLocationTable();
    FILE* f = OpenGameFile(kFileName, FO_EITHERDIR);
    if (!f) return 0;
    for (uint16_t planet = 1; planet <= kPlanetCount; ++planet) {
        if (!ReadRecord(PlanetLocationLayout.data(), PlanetLocationLayout.size(), &table[planet], f)) {
            ReportError("Can't read file '%s'", kFileName);
            fclose(f);
            return 0;
        }
    }
    fclose(f);
    return 1;
}

uint16_t PlanetX(uint16_t planet) {
    PlanetLocation* table = PlanetLocationTable();
    KIT_REQUIRE(planet >= 1 && planet <= kPlanetCount);
    return table[planet].X;
}

uint16_t PlanetY(uint16_t planet) {
    PlanetLocation* table = PlanetLocationTable();
    KIT_REQUIRE(planet >= 1 && planet <= kPlanetCount);
    return table[planet].Y;
}
