#include "kit/data/hullspec.h"

#include <cstring>

#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/message.h"

namespace {

constexpr uint16_t kHullCount = 105;
constexpr uint16_t kRaceCount = 11;
constexpr uint16_t kTrueHullPositions = 20;
constexpr const char* kTrueHullFile = "truehull.dat";

HullSpec* Hulls = nullptr;  // kHullCount + 1 slots, slot 0 unused
uint16_t TrueHulls[kRaceCount + 1][kTrueHullPositions + 1];
char NameBuffer[31];

void FreeHullSpecs() {
    KitFree(Hulls);
    Hulls = nullptr;
}

void EnsureHulls() {
    if (Hulls) return;
    Hulls = static_cast<HullSpec*>(AllocZeroed(kHullCount + 1, sizeof(HullSpec)));
    memset(TrueHulls, 0, sizeof TrueHulls);
    AddCleanupOnce(FreeHullSpecs);
}

const HullSpec& Hull(uint16_t hull) {
    EnsureHulls();
    KIT_REQUIRE(hull >= 1 && hull <= kHullCount);
    return Hulls[hull];
}

}  // namespace

int LoadHullSpecs() {
    EnsureHulls();
    FILE* fp = OpenGameFile("hullspec.dat", FO_EITHERDIR);
    if (!fp) return 0;
    for (uint16_t k = 1; k <= kHullCount; ++k) {
        if (!ReadRecord(HullSpecLayout.data(), HullSpecLayout.size(), &Hulls[k], fp)) {
            ReportError("Can't read HULLSPEC.DAT file");
            fclose(fp);
            return 0;
        }
    }
    fclose(fp);
    return 1;
}

int LoadTrueHulls() {
    EnsureHulls();
    FILE* fp = OpenGameFile(kTrueHullFile, FO_EITHERDIR);
    if (!fp) return 0;
    for (uint16_t r = 1; r <= kRaceCount; ++r) {
        uint16_t* row = &TrueHulls[r][1];
        if (fread(row, sizeof *row, kTrueHullPositions, fp) != kTrueHullPositions) {
            ReportError("Can't read file '%s'", kTrueHullFile);
            fclose(fp);
            return 0;
        }
        ConvertArray16(row, kTrueHullPositions);
    }
    fclose(fp);
    return 1;
}

char* HullName(uint16_t hull, char* dest) {
    const HullSpec& h = Hull(hull);
    char* out = dest ? dest : NameBuffer;
    memcpy(out, h.Name, sizeof h.Name);
    out[sizeof h.Name] = '\0';
    return out;
}

uint16_t HullPicture(uint16_t hull) { return Hull(hull).Picture; }
uint16_t HullTritanium(uint16_t hull) { return Hull(hull).Tritanium; }
uint16_t HullDuranium(uint16_t hull) { return Hull(hull).Duranium; }
uint16_t HullMolybdenum(uint16_t hull) { return Hull(hull).Molybdenum; }
uint16_t HullFuelCapacity(uint16_t hull) { return Hull(hull).FuelCapacity; }
uint16_t HullCrew(uint16_t hull) { return Hull(hull).Crew; }
uint16_t HullEngineCount(uint16_t hull) { return Hull(hull).EngineCount; }
uint16_t HullMass(uint16_t hull) { return Hull(hull).Mass; }
uint16_t TechLevelOfHull(uint16_t hull) { return Hull(hull).TechLevel; }
uint16_t HullCargoCapacity(uint16_t hull) { return Hull(hull).CargoCapacity; }
uint16_t HullBayCount(uint16_t hull) { return Hull(hull).BayCount; }
uint16_t HullMaxLaunchers(uint16_t hull) { return Hull(hull).MaxLaunchers; }
uint16_t HullMaxBeams(uint16_t hull) { return Hull(hull).MaxBeams; }
uint16_t HullCost(uint16_t hull) { return Hull(hull).Cost; }

uint16_t TrueHull(uint16_t race, uint16_t position) {
    EnsureHulls();
    KIT_REQUIRE(position >= 1 && position <= kTrueHullPositions);
    KIT_REQUIRE(race <= kRaceCount);
    return TrueHulls[race][position];
}
