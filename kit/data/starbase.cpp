#include "kit/data/starbase.h"

#include <cstring>

#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/message.h"
#include "kit/data/planet.h"

namespace {

constexpr uint16_t kPlanetCount = 500;
constexpr uint16_t kAreaCount = 4;
constexpr uint16_t kHullSlots = 20;
constexpr uint16_t kEngineTypes = 9;
constexpr uint16_t kWeaponTypes = 10;
constexpr const char* kFileName = "bdata.hst";

struct Word {
    uint16_t Value;
};
inline constexpr auto WordLayout = LayoutBuilder<1>().Int16(offsetof(Word, Value)).Build();

StarbaseRecord** Bases = nullptr;

StarbaseRecord** Table() {
    if (!Bases) {
        Bases = static_cast<StarbaseRecord**>(AllocZeroed(kPlanetCount + 1, sizeof(StarbaseRecord*)));
        AddCleanupOnce(FreeStarbases);
    }
    return Bases;
}

int IsPresent(StarbaseRecord* const* table, uint16_t planet) {
    return planet >= 1 && planet <= kPlanetCount && table[planet] && table[planet]->Owner != 0;
}

// The record of a present starbase; anything else is a fault.
StarbaseRecord& Base(uint16_t planet) {
    StarbaseRecord** table = Table();
    KIT_REQUIRE(planet >= 1 && planet <= kPlanetCount);
    KIT_REQUIRE(table[planet] && table[planet]->Owner != 0);
    return *table[planet];
}

// The slot's record, allocated zero-filled if it has none.
StarbaseRecord& OwnedRecord(StarbaseRecord** table, uint16_t planet) {
    if (!table[planet]) table[planet] = static_cast<StarbaseRecord*>(AllocZeroed(1, sizeof(StarbaseRecord)));
    return *table[planet];
}

// A 16-bit word of the file, or 0 when the file ends before it.
int ReadWord(FILE* f, uint16_t* place) {
    Word word{};
    int ok = ReadRecord(WordLayout.data(), WordLayout.size(), &word, f);
    *place = ok ? word.Value : 0;
    return ok;
}

}  // namespace

// ---- Loading ---------------------------------------------------------------

int LoadStarbases(uint16_t* leadingWord, uint16_t* trailingWord) {
    KIT_REQUIRE(leadingWord && trailingWord);
    StarbaseRecord** table = Table();
    FILE* f = OpenGameFile(kFileName, FO_GAMEDIR);
    if (!f) return 0;
    int ok = 1;
    if (!ReadWord(f, leadingWord)) {
        ReportError("Can't read file '%s'", kFileName);
        ok = 0;
    }
    for (uint16_t planet = 1; planet <= kPlanetCount; ++planet) {
        StarbaseRecord record{};
        if (!ReadRecord(StarbaseRecordLayout.data(), StarbaseRecordLayout.size(), &record, f)) {
            ReportError("Can't read file '%s'", kFileName);
            ok = 0;
            break;
        }
        if (record.Owner != 0) OwnedRecord(table, planet) = record;
    }
    ReadWord(f, trailingWord);  // a missing trailer is no failure
    fclose(f);
    return ok;
}

void FreeStarbases() {
    if (!Bases) return;
    for (uint16_t planet = 0; planet <= kPlanetCount; ++planet) KitFree(Bases[planet]);
    KitFree(Bases);
    Bases = nullptr;
}

// ---- Records ---------------------------------------------------------------

StarbaseRecord* StarbaseRecordOf(uint16_t planet) {
    return &Base(planet);
}

void PutStarbaseRecord(uint16_t planet, const StarbaseRecord* record) {
    StarbaseRecord** table = Table();
    KIT_REQUIRE(planet >= 1 && planet <= kPlanetCount);
    KIT_REQUIRE(record);
    OwnedRecord(table, planet) = *record;
}

int HasStarbase(uint16_t planet) {
    return IsPresent(Table(), planet);
}

int HasOwnedStarbase(uint16_t planet) {
    return HasStarbase(planet) && PlanetOwner(planet) != 0;
}

void CreateStarbase(uint16_t planet) {
    StarbaseRecord** table = Table();
    KIT_REQUIRE(planet >= 1 && planet <= kPlanetCount);
    KIT_REQUIRE(!IsPresent(table, planet));
    uint32_t owner = PlanetOwner(planet);
    StarbaseRecord& base = OwnedRecord(table, planet);
    base = StarbaseRecord{};
    base.Planet = planet;
    base.Owner = owner;
    for (uint16_t& level : base.Tech) level = 1;
}

void DeleteAllStarbases() {
    StarbaseRecord** table = Table();
    for (uint16_t planet = 1; planet <= kPlanetCount; ++planet) {
        if (!IsPresent(table, planet)) continue;
        KitFree(table[planet]);
        table[planet] = nullptr;
    }
}

// ---- Getters ---------------------------------------------------------------

uint32_t StarbaseOwner(uint16_t planet) {
    return Base(planet).Owner;
}

uint16_t StarbaseDefense(uint16_t planet) {
    return Base(planet).Defense;
}

uint16_t StarbaseDamage(uint16_t planet) {
    return Base(planet).Damage;
}

uint16_t StarbaseFighters(uint16_t planet) {
    return Base(planet).Fighters;
}

uint32_t StarbaseMission(uint16_t planet) {
    return Base(planet).Mission;
}

uint32_t StarbaseShipyardAction(uint16_t planet) {
    return Base(planet).ShipyardAction;
}

uint16_t StarbaseShipyardShip(uint16_t planet) {
    return Base(planet).ShipyardShip;
}

uint16_t StarbaseTech(uint16_t planet, uint16_t area) {
    Table();
    KIT_REQUIRE(area < kAreaCount);  // the callers keep to 0..3; never index past the array
    return Base(planet).Tech[area];
}

uint16_t StarbaseHullStock(uint16_t planet, uint16_t slot) {
    Table();
    KIT_REQUIRE(slot >= 1 && slot <= kHullSlots);
    return Base(planet).HullStock[slot - 1];
}

uint16_t StarbaseEngineStock(uint16_t planet, uint16_t type) {
    Table();
    KIT_REQUIRE(type >= 1 && type <= kEngineTypes);
    return Base(planet).EngineStock[type - 1];
}

uint16_t StarbaseBeamStock(uint16_t planet, uint16_t type) {
    Table();
    KIT_REQUIRE(type >= 1 && type <= kWeaponTypes);
    return Base(planet).BeamStock[type - 1];
}

uint16_t StarbaseLauncherStock(uint16_t planet, uint16_t type) {
    Table();
    KIT_REQUIRE(type >= 1 && type <= kWeaponTypes);
    return Base(planet).LauncherStock[type - 1];
}

uint16_t StarbaseTorpedoStock(uint16_t planet, uint16_t type) {
    Table();
    KIT_REQUIRE(type >= 1 && type <= kWeaponTypes);
    return Base(planet).TorpedoStock[type - 1];
}

int StarbaseBuildOrder(uint16_t planet, BuildOrder* dest) {
    Table();
    KIT_REQUIRE(dest);
    const BuildOrder& order = Base(planet).Build;
    if (order.HullSlot == 0 || order.EngineType == 0) return 0;
    if (order.BeamType == 0 && order.BeamCount != 0) return 0;
    if (order.TorpedoType == 0 && order.LauncherCount != 0) return 0;
    *dest = order;
    return 1;
}

// ---- Setters ---------------------------------------------------------------

void SetStarbaseOwner(uint16_t planet, uint32_t owner) {
    Base(planet).Owner = owner;
}

void SetStarbaseMission(uint16_t planet, uint32_t value) {
    Base(planet).Mission = value;
}

void SetStarbaseShipyardAction(uint16_t planet, uint32_t value) {
    Base(planet).ShipyardAction = value;
}

void SetStarbaseDefense(uint16_t planet, uint16_t value) {
    Table();
    KIT_REQUIRE(value <= 200);
    Base(planet).Defense = value;
}

void SetStarbaseDamage(uint16_t planet, uint16_t value) {
    Table();
    KIT_REQUIRE(value <= 150);
    Base(planet).Damage = value;
}

void SetStarbaseFighters(uint16_t planet, uint16_t value) {
    Table();
    KIT_REQUIRE(value <= 60);
    Base(planet).Fighters = value;
}

void SetStarbaseShipyardShip(uint16_t planet, uint16_t ship) {
    Table();
    KIT_REQUIRE(ship <= 500);
    Base(planet).ShipyardShip = ship;
}

void SetStarbaseTech(uint16_t planet, uint16_t area, uint16_t level) {
    Table();
    KIT_REQUIRE(level <= 10);
    KIT_REQUIRE(area < kAreaCount);  // the callers keep to 0..3; never index past the array
    Base(planet).Tech[area] = level;
}

void SetStarbaseHullStock(uint16_t planet, uint16_t slot, uint16_t count) {
    Table();
    KIT_REQUIRE(slot >= 1 && slot <= kHullSlots);
    Base(planet).HullStock[slot - 1] = count;
}

void SetStarbaseEngineStock(uint16_t planet, uint16_t type, uint16_t count) {
    Table();
    KIT_REQUIRE(type >= 1 && type <= kEngineTypes);
    Base(planet).EngineStock[type - 1] = count;
}

void SetStarbaseBeamStock(uint16_t planet, uint16_t type, uint16_t count) {
    Table();
    KIT_REQUIRE(type >= 1 && type <= kWeaponTypes);
    Base(planet).BeamStock[type - 1] = count;
}

void SetStarbaseLauncherStock(uint16_t planet, uint16_t type, uint16_t count) {
    Table();
    KIT_REQUIRE(type >= 1 && type <= kWeaponTypes);
    Base(planet).LauncherStock[type - 1] = count;
}

void SetStarbaseTorpedoStock(uint16_t planet, uint16_t type, uint16_t count) {
    Table();
    KIT_REQUIRE(type >= 1 && type <= kWeaponTypes);
    Base(planet).TorpedoStock[type - 1] = count;
}

void SetStarbaseBuildOrder(uint16_t planet, const BuildOrder* order) {
    Table();
    KIT_REQUIRE(order);
    Base(planet).Build = *order;
}

void ClearStarbaseHulls(uint16_t planet) {
    StarbaseRecord& base = Base(planet);
    memset(base.HullStock, 0, sizeof base.HullStock);
}
