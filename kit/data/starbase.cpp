#include "kit/data/starbase.h"

#include <cstring>

#include "kit/core/gamefile.h"
#include "kit/core/limits.h"
#include "kit/core/table.h"
#include "kit/data/planet.h"

namespace hostkit {

namespace {

// Must equal the length of StarbaseRecord::Tech, since the area checks rely on it to keep the
// index inside that array.
constexpr uint16_t kAreaCount = 4;
// These three limits bind the setters only; LoadStarbases and PutStarbaseRecord store whole
// records without applying them.
constexpr uint16_t kMaxDefense = 200;
constexpr uint16_t kMaxDamage = 150;
constexpr uint16_t kMaxFighters = 60;
constexpr TableFile kFile{"bdata.hst", FO_GAMEDIR};

// One block for every slot: a slot holds a base while its owner is not 0.
SlotTable<StarbaseRecord, MaxStarbases> Bases{FreeStarbases};

// Creates the table when it is absent, which is why some functions call it and ignore the result.
StarbaseRecord* Table() { return TableRecords(Bases); }

// The range is tested before the slot is read, so 0 or 501 gives 0 instead of a fault.
int IsPresent(const StarbaseRecord* table, uint16_t planet) {
    return planet >= 1 && planet <= MaxStarbases && table[planet].Owner != 0;
}

// The record of a present starbase; anything else is a fault.
StarbaseRecord& Base(uint16_t planet) {
    StarbaseRecord& record = TABLE_SLOT(Bases, planet);
    // A number in range is not enough: a slot with owner 0 may still hold old values, and no
    // getter or setter may work on those.
    KIT_REQUIRE(record.Owner != 0);
    return record;
}

// Receives the records as the file is read. One with owner 0 is skipped, not stored, so a starbase
// already in that slot stays. The slot follows the planet argument, not the record's Planet field.
void KeepStarbase(uint16_t planet, const StarbaseRecord& record) {
    if (record.Owner != 0) Table()[planet] = record;
}

}  // namespace

// ---- Loading ---------------------------------------------------------------

int LoadStarbases(uint16_t* leadingWord, uint16_t* trailingWord) {
    KIT_REQUIRE(leadingWord && trailingWord);
    // The table exists from here on even if the file cannot be opened.
    Table();
    FILE* f = OpenGameFile(kFile.Name, kFile.Flags);
    if (!f) return 0;
    // The result is kept rather than returned at once, so the records and the trailing word are
    // still read after a failure here.
    int ok = ReadLeadingWord(f, kFile, leadingWord);
    if (!ReadEachRecord(f, kFile, StarbaseRecordLayout, MaxStarbases, KeepStarbase)) ok = 0;
    ReadFileWord(f, trailingWord);  // a missing trailer is no failure
    fclose(f);
    return ok;
}

// Also serves as the cleanup function of Bases. Pointers from StarbaseRecordOf are invalid
// afterwards.
void FreeStarbases() { FreeSlotTable(Bases); }

// ---- Records ---------------------------------------------------------------

StarbaseRecord* StarbaseRecordOf(uint16_t planet) { return &Base(planet); }

StarbaseRecord* StarbaseTable() { return Table(); }

// Owner is copied like the other fields, so storing a record with owner 0 makes the starbase
// absent.
void PutStarbaseRecord(uint16_t planet, const StarbaseRecord* record) {
    StarbaseRecord* table = Table();
    KIT_REQUIRE(planet >= 1 && planet <= MaxStarbases);
    KIT_REQUIRE(record);
    table[planet] = *record;
}

int HasStarbase(uint16_t planet) { return IsPresent(Table(), planet); }

// PlanetOwner has checks of its own; it is asked only once a starbase is found, so a number out of
// range gives 0 here.
int HasOwnedStarbase(uint16_t planet) { return HasStarbase(planet) && PlanetOwner(planet) != 0; }

// The owner is taken from the planet, so the planet must have one for the new starbase to count as
// present.
void CreateStarbase(uint16_t planet) {
    StarbaseRecord* table = Table();
    KIT_REQUIRE(planet >= 1 && planet <= MaxStarbases);
    KIT_REQUIRE(!IsPresent(table, planet));
    uint32_t owner = PlanetOwner(planet);
    StarbaseRecord& base = table[planet];
    // Clears what an absent starbase may have left in the slot, such as stock that outlived
    // SetStarbaseOwner with owner 0.
    base = StarbaseRecord{};
    base.Planet = planet;
    base.Owner = owner;
    for (uint16_t& level : base.Tech) level = 1;
}

void DeleteAllStarbases() {
    StarbaseRecord* table = Table();
    for (uint16_t planet = 1; planet <= MaxStarbases; ++planet) {
        // Resetting the record sets Owner to 0, and that alone makes the starbase absent.
        if (IsPresent(table, planet)) table[planet] = StarbaseRecord{};
    }
}

// ---- Getters ---------------------------------------------------------------

uint32_t StarbaseOwner(uint16_t planet) { return Base(planet).Owner; }

uint16_t StarbaseDefense(uint16_t planet) { return Base(planet).Defense; }

uint16_t StarbaseDamage(uint16_t planet) { return Base(planet).Damage; }

uint16_t StarbaseFighters(uint16_t planet) { return Base(planet).Fighters; }

uint32_t StarbaseMission(uint16_t planet) { return Base(planet).Mission; }

uint32_t StarbaseShipyardAction(uint16_t planet) { return Base(planet).ShipyardAction; }

uint16_t StarbaseShipyardShip(uint16_t planet) { return Base(planet).ShipyardShip; }

uint16_t StarbaseTech(uint16_t planet, uint16_t area) {
    Table();
    KIT_REQUIRE(area < kAreaCount);  // the callers keep to 0..3; never index past the array
    return Base(planet).Tech[area];
}

uint16_t StarbaseHullStock(uint16_t planet, uint16_t slot) {
    Table();
    // Slots count from 1 and the array from 0, so slot 20 is HullStock[19]. Slot 0 has to be
    // refused because it would index before the array. The part types below work the same way.
    KIT_REQUIRE(slot >= 1 && slot <= HullsPerRace);
    return Base(planet).HullStock[slot - 1];
}

uint16_t StarbaseEngineStock(uint16_t planet, uint16_t type) {
    Table();
    KIT_REQUIRE(type >= 1 && type <= MaxEngines);
    return Base(planet).EngineStock[type - 1];
}

uint16_t StarbaseBeamStock(uint16_t planet, uint16_t type) {
    Table();
    KIT_REQUIRE(type >= 1 && type <= MaxBeamTypes);
    return Base(planet).BeamStock[type - 1];
}

uint16_t StarbaseLauncherStock(uint16_t planet, uint16_t type) {
    Table();
    KIT_REQUIRE(type >= 1 && type <= MaxTorpedoTypes);
    return Base(planet).LauncherStock[type - 1];
}

uint16_t StarbaseTorpedoStock(uint16_t planet, uint16_t type) {
    Table();
    KIT_REQUIRE(type >= 1 && type <= MaxTorpedoTypes);
    return Base(planet).TorpedoStock[type - 1];
}

int StarbaseBuildOrder(uint16_t planet, BuildOrder* dest) {
    Table();
    KIT_REQUIRE(dest);
    const BuildOrder& order = Base(planet).Build;
    // Hull and engine are mandatory, while beams and launchers may be left out. Hull 3, engine 9,
    // beam type 0 and beam count 2 is rejected; with beam count 0 it passes this stage. `dest` is
    // written only when all three tests pass.
    if (order.HullSlot == 0 || order.EngineType == 0) return 0;
    if (order.BeamType == 0 && order.BeamCount != 0) return 0;
    if (order.TorpedoType == 0 && order.LauncherCount != 0) return 0;
    *dest = order;
    return 1;
}

// ---- Setters ---------------------------------------------------------------

void SetStarbaseOwner(uint16_t planet, uint32_t owner) { Base(planet).Owner = owner; }

void SetStarbaseMission(uint16_t planet, uint32_t value) { Base(planet).Mission = value; }

void SetStarbaseShipyardAction(uint16_t planet, uint32_t value) {
    Base(planet).ShipyardAction = value;
}

void SetStarbaseDefense(uint16_t planet, uint16_t value) {
    Table();
    // The limit is inclusive: 200 is stored and 201 ends the run.
    KIT_REQUIRE(value <= kMaxDefense);
    Base(planet).Defense = value;
}

void SetStarbaseDamage(uint16_t planet, uint16_t value) {
    Table();
    KIT_REQUIRE(value <= kMaxDamage);
    Base(planet).Damage = value;
}

void SetStarbaseFighters(uint16_t planet, uint16_t value) {
    Table();
    KIT_REQUIRE(value <= kMaxFighters);
    Base(planet).Fighters = value;
}

void SetStarbaseShipyardShip(uint16_t planet, uint16_t ship) {
    Table();
    // Ship 0 is accepted, unlike type 0 in the stock setters, because the number is stored and not
    // used as an index.
    KIT_REQUIRE(ship <= MaxShips);
    Base(planet).ShipyardShip = ship;
}

void SetStarbaseTech(uint16_t planet, uint16_t area, uint16_t level) {
    Table();
    KIT_REQUIRE(level <= MaxTechLevel);
    KIT_REQUIRE(area < kAreaCount);  // the callers keep to 0..3; never index past the array
    Base(planet).Tech[area] = level;
}

void SetStarbaseHullStock(uint16_t planet, uint16_t slot, uint16_t count) {
    Table();
    KIT_REQUIRE(slot >= 1 && slot <= HullsPerRace);
    Base(planet).HullStock[slot - 1] = count;
}

void SetStarbaseEngineStock(uint16_t planet, uint16_t type, uint16_t count) {
    Table();
    KIT_REQUIRE(type >= 1 && type <= MaxEngines);
    Base(planet).EngineStock[type - 1] = count;
}

void SetStarbaseBeamStock(uint16_t planet, uint16_t type, uint16_t count) {
    Table();
    KIT_REQUIRE(type >= 1 && type <= MaxBeamTypes);
    Base(planet).BeamStock[type - 1] = count;
}

void SetStarbaseLauncherStock(uint16_t planet, uint16_t type, uint16_t count) {
    Table();
    KIT_REQUIRE(type >= 1 && type <= MaxTorpedoTypes);
    Base(planet).LauncherStock[type - 1] = count;
}

void SetStarbaseTorpedoStock(uint16_t planet, uint16_t type, uint16_t count) {
    Table();
    KIT_REQUIRE(type >= 1 && type <= MaxTorpedoTypes);
    Base(planet).TorpedoStock[type - 1] = count;
}

void SetStarbaseBuildOrder(uint16_t planet, const BuildOrder* order) {
    Table();
    KIT_REQUIRE(order);
    // The order is not judged here; StarbaseBuildOrder does that when it is read.
    Base(planet).Build = *order;
}

void ClearStarbaseHulls(uint16_t planet) {
    StarbaseRecord& base = Base(planet);
    // HullStock is a true array member, so sizeof covers all its counts and not just a pointer.
    memset(base.HullStock, 0, sizeof base.HullStock);
}

}  // namespace hostkit
