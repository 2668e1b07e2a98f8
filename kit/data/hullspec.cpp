#include "kit/data/hullspec.h"

#include <cstring>

#include "kit/core/gamefile.h"
#include "kit/core/limits.h"
#include "kit/core/table.h"

namespace hostkit {

namespace {

constexpr TableFile kHullFile{"hullspec.dat", FO_EITHERDIR, "Can't read HULLSPEC.DAT file"};
constexpr TableFile kTrueHullFile{"truehull.dat", FO_EITHERDIR};

void FreeHullSpecs();
// FreeHullSpecs is declared above because this initializer needs it, while its body needs Hulls.
SlotTable<HullSpec, MaxHulls> Hulls{FreeHullSpecs};
uint16_t TrueHulls[PlayerSlots][HullsPerRace + 1];
char NameBuffer[sizeof HullSpec::Name + 1];

void FreeHullSpecs() { FreeSlotTable(Hulls); }

// The true-hull lists start empty with every new hull table.
void EnsureHulls() {
    // Block marks the table as created. Without this return each access would wipe the lists that
    // LoadTrueHulls had filled.
    if (Hulls.Block) return;
    TableRecords(Hulls);
    memset(TrueHulls, 0, sizeof TrueHulls);
}

const HullSpec& Hull(uint16_t hull) {
    EnsureHulls();
    return TABLE_SLOT(Hulls, hull);
}

}  // namespace

int LoadHullSpecs() {
    EnsureHulls();
    return LoadSlotTable(Hulls, kHullFile, HullSpecLayout);
}

HullSpec* HullSpecTable() {
    EnsureHulls();
    return Hulls.Block;
}

uint16_t* TrueHullRow(uint16_t race) {
    EnsureHulls();
    KIT_REQUIRE(race >= 1 && race <= MaxPlayers);
    return &TrueHulls[race][1];
}

int LoadTrueHulls() {
    EnsureHulls();
    FILE* fp = OpenGameFile(kTrueHullFile.Name, kTrueHullFile.Flags);
    if (!fp) return 0;
    for (uint16_t r = 1; r <= MaxPlayers; ++r) {
        // Row 0 and column 0 are skipped so that race and position index directly; the file's
        // first word lands in [1][1].
        uint16_t* row = &TrueHulls[r][1];
        if (fread(row, sizeof *row, HullsPerRace, fp) != HullsPerRace) {
            ReportShortFile(kTrueHullFile);
            fclose(fp);
            return 0;
        }
        ConvertArray16(row, HullsPerRace);
    }
    fclose(fp);
    return 1;
}

char* HullName(uint16_t hull, char* dest) {
    return CopyFieldText(Hull(hull).Name, dest, NameBuffer);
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
uint16_t HullReserved(uint16_t hull) { return Hull(hull).Reserved; }

uint16_t TrueHull(uint16_t race, uint16_t position) {
    EnsureHulls();
    KIT_REQUIRE(position >= 1 && position <= HullsPerRace);
    // Race 0 passes and finds row 0, which the loader leaves zero.
    KIT_REQUIRE(race <= MaxPlayers);
    return TrueHulls[race][position];
}

}  // namespace hostkit
