#include "kit/data/planetnm.h"

#include <cstdio>

#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/message.h"

namespace {

constexpr size_t kPlanetCount = 500;
constexpr const char* kFileName = "planet.nm";

PlanetNameField* Names = nullptr;

}  // namespace

PlanetNameField* PlanetNameTable() {
    if (!Names) {
        Names = static_cast<PlanetNameField*>(AllocZeroed(kPlanetCount + 1, sizeof(PlanetNameField)));
        AddCleanupOnce(FreePlanetNames);
    }
    return Names;
}

void FreePlanetNames() {
    KitFree(Names);
    Names = nullptr;
}

int LoadPlanetNames() {
    PlanetNameField* table = PlanetNameTable();
    FILE* f = OpenGameFile(kFileName, FO_EITHERDIR);
    if (!f) return 0;
    int ok = 1;
    if (fread(&table[1], sizeof(PlanetNameField), kPlanetCount, f) != kPlanetCount) {
        ReportError("Can't read file '%s'", kFileName);
        ok = 0;
    }
    fclose(f);
    return ok;
}
