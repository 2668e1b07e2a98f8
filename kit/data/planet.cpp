#include "kit/data/planet.h"

#include <cstring>

#include "kit/core/gamefile.h"
#include "kit/core/limits.h"
#include "kit/core/table.h"
#include "kit/data/planetnm.h"
#include "kit/data/xyplan.h"
#include "kit/ext/mapgeom.h"

namespace hostkit {

namespace {

constexpr uint16_t kCargoCount = 7;
// The one cargo index counted in hundreds. PlanetCargo multiplies and SetPlanetCargo divides, so
// the two must change together.
constexpr uint16_t kColonists = 4;
constexpr uint16_t kMineralCount = 4;
constexpr TableFile kFile{"pdata.hst", FO_GAMEDIR};

SlotTable<PlanetRecord, MaxPlanets> Planets{FreePlanets};
// Each buffer has one byte more than its field for the terminator. They are separate, so fetching
// a name does not overwrite a friendly code fetched earlier.
char FriendlyCodeBuffer[sizeof PlanetRecord::FriendlyCode + 1];
char NameBuffer[PlanetNameLength + 1];

PlanetRecord* Table() { return TableRecords(Planets); }

// The record of a planet in use; anything else is a fault.
PlanetRecord& Slot(uint16_t planet) {
    PlanetRecord& record = TABLE_SLOT(Planets, planet);
    KIT_REQUIRE(record.Number != 0);
    return record;
}

// LoadPlanets hands this to ReadEachRecord. The slot comes from the planet argument, not from the
// record's own Number, and a record numbered 0 is dropped, so whatever the slot held before stays.
void KeepPlanet(uint16_t planet, const PlanetRecord& record) {
    if (record.Number != 0) Table()[planet] = record;
}

// Out-of-range values are pulled to the nearer limit instead of refused: 150 becomes 100 and -400
// becomes -300.
int16_t LimitHappiness(int16_t value) {
    if (value > 100) value = 100;
    if (value < -300) value = -300;
    return value;
}

}  // namespace

// ---- Loading ---------------------------------------------------------------

int LoadPlanets(uint16_t* leadingWord) {
    KIT_REQUIRE(leadingWord);
    FILE* f = OpenGameFile(kFile.Name, kFile.Flags);
    if (!f) return 0;
    int ok = ReadLeadingWord(f, kFile, leadingWord);
    // A failed leading word does not stop the records from being read; ok can only drop to 0 here,
    // and the file is closed on either outcome.
    if (!ReadEachRecord(f, kFile, PlanetRecordLayout, MaxPlanets, KeepPlanet)) ok = 0;
    fclose(f);
    return ok;
}

void FreePlanets() { FreeSlotTable(Planets); }

void InitPlanets() {
    PlanetRecord* table = Table();
    memset(table, 0, PlanetSlots * sizeof(PlanetRecord));
    const PlanetLocation* where = PlanetLocationTable();
    for (uint16_t planet = 1; planet <= MaxPlanets; ++planet) {
        // One nonzero coordinate is enough: a planet at (0, 1200) is put in use, one at (0, 0)
        // stays absent. All its other fields remain 0 from the memset.
        if (where[planet].X != 0 || where[planet].Y != 0) table[planet].Number = planet;
    }
}

// ---- Records ---------------------------------------------------------------

PlanetRecord* PlanetRecordOf(uint16_t planet) { return &Slot(planet); }

PlanetRecord* PlanetTable() { return Table(); }

void PutPlanetRecord(uint16_t planet, const PlanetRecord* record) {
    PlanetRecord* table = Table();
    KIT_REQUIRE(planet >= 1 && planet <= MaxPlanets);
    KIT_REQUIRE(record);
    // Nothing compares the record's Number with the planet argument. A record with Number 0 takes
    // the slot out of use, and Slot then refuses it.
    table[planet] = *record;
}

int IsPlanetPresent(uint16_t planet) {
    PlanetRecord* table = Table();
    // The range is tested before the number indexes either table, which lets callers probe any
    // number.
    if (planet < 1 || planet > MaxPlanets) return 0;
    if (table[planet].Number == 0) return 0;
    const PlanetLocation& where = PlanetLocationTable()[planet];
    // The casts make coordinates above 32767 negative for the map test: 65535 arrives as -1.
    return IsInsideMap(static_cast<int16_t>(where.X), static_cast<int16_t>(where.Y));
}

// ---- Getters ---------------------------------------------------------------

uint32_t PlanetOwner(uint16_t planet) { return Slot(planet).Owner; }

uint16_t PlanetMines(uint16_t planet) { return Slot(planet).Mines; }

uint16_t PlanetFactories(uint16_t planet) { return Slot(planet).Factories; }

uint16_t PlanetDefense(uint16_t planet) { return Slot(planet).Defense; }

uint32_t PlanetCargo(uint16_t planet, uint16_t cargo) {
    Table();
    KIT_REQUIRE(cargo < kCargoCount);  // the callers keep to 0..6; never index past the array
    uint32_t value = Slot(planet).Cargo[cargo];
    return cargo == kColonists ? value * 100u : value;
}

uint32_t PlanetCoreMinerals(uint16_t planet, uint16_t mineral) {
    // Called only for its effect: the table gets created even when the index is then answered with
    // 0.
    Table();
    if (mineral >= kMineralCount) return 0;
    return Slot(planet).Core[mineral];
}

uint16_t PlanetDensity(uint16_t planet, uint16_t mineral) {
    Table();
    if (mineral >= kMineralCount) return 0;
    return Slot(planet).Density[mineral];
}

uint16_t PlanetColonistTax(uint16_t planet) { return Slot(planet).ColonistTax; }

uint16_t PlanetNativeTax(uint16_t planet) { return Slot(planet).NativeTax; }

int16_t PlanetColonistHappiness(uint16_t planet) { return Slot(planet).ColonistHappiness; }

int16_t PlanetNativeHappiness(uint16_t planet) { return Slot(planet).NativeHappiness; }

uint32_t PlanetNativeGovernment(uint16_t planet) { return Slot(planet).NativeGovernment; }

uint32_t PlanetNativeRace(uint16_t planet) { return Slot(planet).NativeRace; }

uint32_t PlanetNativePopulation(uint16_t planet) { return Slot(planet).NativeClans * 100u; }

uint16_t PlanetTemperature(uint16_t planet) {
    // A stored code of 70 reads as 30. SetPlanetTemperature applies the same subtraction, so a
    // value set is the value read back.
    return static_cast<uint16_t>(100 - Slot(planet).TemperatureCode);
}

uint32_t PlanetBuildBase(uint16_t planet) { return Slot(planet).BuildBase; }

int PlanetHasNatives(uint16_t planet) {
    const PlanetRecord& p = Slot(planet);
    if (p.NativeRace == 0) return 0;
    // A native race with no clans left does not count as natives.
    return p.NativeClans * 100u != 0;
}

char* PlanetFriendlyCode(uint16_t planet, char* dest) {
    return CopyFieldText(Slot(planet).FriendlyCode, dest, FriendlyCodeBuffer);
}

const char* PlanetClimateText(uint16_t planet) {
    uint16_t t = PlanetTemperature(planet);
    // Each limit belongs to the warmer class: 14 is arctic, 15 cool, 84 tropical and 85 desert.
    // The results are string literals, so callers must neither change nor free them.
    if (t < 15) return "Arctic World";
    if (t < 40) return "Temperate - cool";
    if (t < 65) return "Temperate - warm";
    if (t < 85) return "Tropical World";
    return "Desert World";
}

char* PlanetName(uint16_t planet, char* dest) {
    Table();
    const PlanetNameField* names = PlanetNameTable();
    // Stricter than Slot, since the planet must also lie inside the map. It also keeps
    // names[planet] within range, so it has to come before the copy.
    KIT_REQUIRE(IsPlanetPresent(planet));
    char* out = dest ? dest : NameBuffer;
    // Zero bytes from the first one on: a name ends there.
    strncpy(out, names[planet], PlanetNameLength);
    // strncpy adds no terminator when the name fills the whole field.
    out[PlanetNameLength] = '\0';
    return out;
}

// ---- Setters ---------------------------------------------------------------

void SetPlanetOwner(uint16_t planet, uint32_t owner) { Slot(planet).Owner = owner; }

void SetPlanetFriendlyCode(uint16_t planet, const char* text) {
    Table();
    KIT_REQUIRE(text);
    // Looking at four characters is enough to tell a text that is too long without scanning the
    // rest: "abcd" gives 4 and is refused, "ab" gives 2 and is stored.
    size_t length = strnlen(text, 4);
    KIT_REQUIRE(length <= 3);
    StoreFieldText(Slot(planet).FriendlyCode, text);
}

void SetPlanetMines(uint16_t planet, uint16_t value) { Slot(planet).Mines = value; }

void SetPlanetFactories(uint16_t planet, uint16_t value) { Slot(planet).Factories = value; }

void SetPlanetDefense(uint16_t planet, uint16_t value) { Slot(planet).Defense = value; }

void SetPlanetCargo(uint16_t planet, uint16_t cargo, uint32_t value) {
    Table();
    KIT_REQUIRE(cargo < kCargoCount);  // the callers keep to 0..6; never index past the array
    // The division drops the remainder: 250 colonists are stored as 2 clans and read back as 200.
    Slot(planet).Cargo[cargo] = cargo == kColonists ? value / 100u : value;
}

void SetPlanetCoreMinerals(uint16_t planet, uint16_t mineral, uint32_t value) {
    Table();
    // The setter ends the run for an index that PlanetCoreMinerals would answer with 0, so a write
    // is never silently lost.
    KIT_REQUIRE(mineral < kMineralCount);
    Slot(planet).Core[mineral] = value;
}

void SetPlanetDensity(uint16_t planet, uint16_t mineral, uint16_t value) {
    Table();
    KIT_REQUIRE(mineral < kMineralCount);
    // Unlike the tax rates, 0 is refused here.
    KIT_REQUIRE(value >= 1 && value <= 100);
    Slot(planet).Density[mineral] = value;
}

void SetPlanetColonistTax(uint16_t planet, uint16_t value) {
    Table();
    KIT_REQUIRE(value <= 100);
    Slot(planet).ColonistTax = value;
}

void SetPlanetNativeTax(uint16_t planet, uint16_t value) {
    Table();
    KIT_REQUIRE(value <= 100);
    Slot(planet).NativeTax = value;
}

void SetPlanetColonistHappiness(uint16_t planet, int16_t value) {
    Slot(planet).ColonistHappiness = LimitHappiness(value);
}

void SetPlanetNativeHappiness(uint16_t planet, int16_t value) {
    Slot(planet).NativeHappiness = LimitHappiness(value);
}

void SetPlanetNativeGovernment(uint16_t planet, uint32_t value) {
    Slot(planet).NativeGovernment = value;
}

void SetPlanetNativeRace(uint16_t planet, uint32_t value) { Slot(planet).NativeRace = value; }

void SetPlanetNativePopulation(uint16_t planet, uint32_t value) {
    // Fewer than 100 natives store as 0 clans, after which PlanetHasNatives answers 0 even if the
    // race is still set.
    Slot(planet).NativeClans = value / 100u;
}

void SetPlanetTemperature(uint16_t planet, uint16_t temperature) {
    Slot(planet).TemperatureCode = static_cast<int16_t>(100 - temperature);
}

void SetPlanetBuildBase(uint16_t planet, uint32_t value) { Slot(planet).BuildBase = value; }

}  // namespace hostkit
