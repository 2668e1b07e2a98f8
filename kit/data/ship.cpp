#include "kit/data/ship.h"

#include <cstring>

#include "kit/core/gamefile.h"
#include "kit/core/limits.h"
#include "kit/core/table.h"

namespace hostkit {

namespace {

constexpr TableFile kShipFile{"ship.hst", FO_GAMEDIR};

// Declared ahead because the table's initializer names its cleanup function, whose body in turn
// needs the table.
void FreeShips();
SlotTable<ShipRecord, MaxShips> Ships{FreeShips};
// One byte longer than the field, for the terminator. There is one buffer for all ships, so
// comparing the codes of two ships needs a separate dest for at least one of them.
char FriendlyCodeBuffer[sizeof ShipRecord::FriendlyCode + 1];
char NameBuffer[sizeof ShipRecord::Name + 1];

void FreeShips() { FreeSlotTable(Ships); }

void EnsureShips() { TableRecords(Ships); }

// Number and slot checks shared by the accessors; the table exists already.
ShipRecord& UsedShip(uint16_t ship) {
    ShipRecord& s = TABLE_SLOT(Ships, ship);
    KIT_REQUIRE(s.Owner != 0);
    return s;
}

ShipRecord& Ship(uint16_t ship) {
    EnsureShips();
    return UsedShip(ship);
}

// A setter with a range: the value is checked before the ship.
ShipRecord& ShipForValue(uint16_t ship, uint32_t value, uint32_t low, uint32_t high) {
    // Setters pass 16-bit values, which widen to 32 bits without loss, so the range test sees
    // exactly what will be stored.
    EnsureShips();
    KIT_REQUIRE(value >= low && value <= high);
    return UsedShip(ship);
}

// Called for each record read. A record with owner 0 is skipped, which leaves its slot as it was;
// LoadShips therefore empties an existing table beforehand.
void KeepShip(uint16_t ship, const ShipRecord& record) {
    if (record.Owner != 0) TableRecords(Ships)[ship] = record;
}

// A switch rather than an index, because the fields are not in CargoType order in the record:
// colonists come before the name and money comes last. Any type above CARGO_MONEY would land on
// money, so callers must rule those out first.
uint16_t* CargoField(ShipRecord& s, uint16_t type) {
    switch (type) {
        case CARGO_NEUTRONIUM: return &s.Neutronium;
        case CARGO_TRITANIUM: return &s.Tritanium;
        case CARGO_DURANIUM: return &s.Duranium;
        case CARGO_MOLYBDENUM: return &s.Molybdenum;
        case CARGO_COLONISTS: return &s.Colonists;
        case CARGO_SUPPLIES: return &s.Supplies;
        default: return &s.Money;
    }
}

// Unload and transfer orders hold types 0 to 5; money has none, so reading it
// gives 0 and writing it does nothing, before the ship is looked at.
using OrderCargo = uint16_t (ShipRecord::*)[CARGO_MONEY];

uint16_t OrderCargoAmount(uint16_t ship, OrderCargo order, uint16_t type) {
    EnsureShips();
    if (type == CARGO_MONEY) return 0;
    KIT_REQUIRE(type < CARGO_MONEY);
    return (UsedShip(ship).*order)[type];
}

void SetOrderCargoAmount(uint16_t ship, OrderCargo order, uint16_t type, uint16_t amount) {
    EnsureShips();
    if (type >= CARGO_MONEY) return;
    (UsedShip(ship).*order)[type] = amount;
}

}  // namespace

int LoadShips(uint16_t* leadingWord) {
    KIT_REQUIRE(leadingWord != nullptr);
    FILE* fp = OpenGameFile(kShipFile.Name, kShipFile.Flags);
    if (!fp) return 0;
    // A short file leaves the caller's word as it was.
    uint16_t word = 0;
    // A failure here makes the result 0 but does not stop the function: an existing table is still
    // cleared and the records are still attempted. Only a failed open keeps the earlier ships.
    int ok = ReadLeadingWord(fp, kShipFile, &word);
    if (ok) *leadingWord = word;
    // A second load replaces the ships of the first rather than merging with them.
    if (Ships.Block) ClearShips();
    if (!ReadEachRecord(fp, kShipFile, ShipRecordLayout, MaxShips, KeepShip)) ok = 0;
    fclose(fp);
    return ok;
}

int IsShipInUse(uint16_t ship) {
    const ShipRecord* ships = TableRecords(Ships);
    // The range is tested before the slot is indexed, so any number may be passed, including 0.
    return ship >= 1 && ship <= MaxShips && ships[ship].Owner != 0;
}

ShipRecord* ShipRecordOf(uint16_t ship) { return &Ship(ship); }

ShipRecord* ShipTable() { return TableRecords(Ships); }

void PutShipRecord(uint16_t ship, const ShipRecord* record) {
    ShipRecord* ships = TableRecords(Ships);
    KIT_REQUIRE(record != nullptr);
    KIT_REQUIRE(ship >= 1 && ship <= MaxShips);
    // ShipNumber is copied as it stands: a record numbered 7 put into slot 12 still says 7.
    ships[ship] = *record;
}

uint16_t CreateShip(uint32_t owner) {
    ShipRecord* ships = TableRecords(Ships);
    for (uint16_t k = 1; k <= MaxShips; ++k) {
        if (ships[k].Owner != 0) continue;
        // A deleted ship leaves its old fields behind, so they are wiped before reuse. Engine and
        // hull are then 0, a value their setters refuse, and stay so until the caller sets them.
        memset(static_cast<void*>(&ships[k]), 0, sizeof(ShipRecord));
        ships[k].ShipNumber = k;
        // With owner 0 the slot would still count as free, and the next call would return the same
        // number.
        ships[k].Owner = owner;
        return k;
    }
    return 0;
}

// Goes through Ship, so deleting an empty slot ends the run. Other ships that name this one as
// tow, intercept or transfer target keep that number.
void DeleteShip(uint16_t ship) { Ship(ship).Owner = 0; }

void ClearShips() {
    memset(static_cast<void*>(TableRecords(Ships)), 0, ShipSlots * sizeof(ShipRecord));
}

uint32_t ShipOwner(uint16_t ship) { return Ship(ship).Owner; }
void SetShipOwner(uint16_t ship, uint32_t owner) { Ship(ship).Owner = owner; }

char* ShipFriendlyCode(uint16_t ship, char* dest) {
    return CopyFieldText(Ship(ship).FriendlyCode, dest, FriendlyCodeBuffer);
}

void SetShipFriendlyCode(uint16_t ship, const char* code) {
    EnsureShips();
    KIT_REQUIRE(code != nullptr && strlen(code) <= 3);
    StoreFieldText(UsedShip(ship).FriendlyCode, code);
}

uint16_t ShipWarp(uint16_t ship) { return Ship(ship).Warp; }
void SetShipWarp(uint16_t ship, uint16_t warp) { ShipForValue(ship, warp, 0, MaxWarp).Warp = warp; }

uint16_t ShipX(uint16_t ship) { return Ship(ship).X; }
uint16_t ShipY(uint16_t ship) { return Ship(ship).Y; }
int16_t ShipWaypointDx(uint16_t ship) { return Ship(ship).WaypointDx; }
int16_t ShipWaypointDy(uint16_t ship) { return Ship(ship).WaypointDy; }

uint16_t ShipWaypointX(uint16_t ship) {
    const ShipRecord& s = Ship(ship);
    // The sum is formed as int and cut to 16 bits: X 1000 with distance -50 gives 950, while X 10
    // with distance -20 wraps to 65526.
    return static_cast<uint16_t>(s.X + s.WaypointDx);
}

uint16_t ShipWaypointY(uint16_t ship) {
    const ShipRecord& s = Ship(ship);
    return static_cast<uint16_t>(s.Y + s.WaypointDy);
}

uint16_t ShipWaypoint(uint16_t ship, uint16_t axis) {
    EnsureShips();
    // The axis is checked before the ship, in keeping with the rule that values come first.
    KIT_REQUIRE(axis <= 1);
    return axis == 0 ? ShipWaypointX(ship) : ShipWaypointY(ship);
}

void SetShipWaypointX(uint16_t ship, uint16_t x) {
    ShipRecord& s = Ship(ship);
    // The difference is reduced to 16 bits and then read as signed: from X 2000 to x 1950 it is
    // -50. A distance beyond the signed range wraps, so X 0 and x 40000 store -25536, yet
    // ShipWaypointX still adds up to 40000. Changing X later moves the waypoint along with the
    // ship.
    s.WaypointDx = static_cast<int16_t>(static_cast<uint16_t>(x - s.X));
}

void SetShipWaypointY(uint16_t ship, uint16_t y) {
    ShipRecord& s = Ship(ship);
    s.WaypointDy = static_cast<int16_t>(static_cast<uint16_t>(y - s.Y));
}

void SetShipWaypoint(uint16_t ship, uint16_t axis, uint16_t coordinate) {
    EnsureShips();
    KIT_REQUIRE(axis <= 1);
    if (axis == 0)
        SetShipWaypointX(ship, coordinate);
    else
        SetShipWaypointY(ship, coordinate);
}

uint16_t ShipEngine(uint16_t ship) { return Ship(ship).Engine; }
void SetShipEngine(uint16_t ship, uint16_t engine) {
    ShipForValue(ship, engine, 1, MaxEngines).Engine = engine;
}
uint16_t ShipHull(uint16_t ship) { return Ship(ship).Hull; }
void SetShipHull(uint16_t ship, uint16_t hull) {
    ShipForValue(ship, hull, 1, MaxHulls).Hull = hull;
}
uint16_t ShipBeamType(uint16_t ship) { return Ship(ship).BeamType; }
// The lower limit is 1, so this setter cannot return a ship to having no beams; the torpedo setter
// does accept 0.
void SetShipBeamType(uint16_t ship, uint16_t type) {
    ShipForValue(ship, type, 1, MaxBeamTypes).BeamType = type;
}

uint16_t ShipBeamCount(uint16_t ship) {
    const ShipRecord& s = Ship(ship);
    // The stored count is hidden, not cleared. With type 0 and a stored count of 4 this gives 0,
    // and setting a type brings the 4 back.
    return s.BeamType == 0 ? 0 : s.BeamCount;
}

void SetShipBeamCount(uint16_t ship, uint16_t count) {
    ShipForValue(ship, count, 0, 20).BeamCount = count;
}
uint16_t ShipTorpedoType(uint16_t ship) { return Ship(ship).TorpedoType; }
void SetShipTorpedoType(uint16_t ship, uint16_t type) {
    ShipForValue(ship, type, 0, MaxTorpedoTypes).TorpedoType = type;
}

uint16_t ShipLauncherCount(uint16_t ship) {
    const ShipRecord& s = Ship(ship);
    // Same rule as for beams: the count stays in the record while the type is 0, so code reading
    // the record directly can see a different number.
    return s.TorpedoType == 0 ? 0 : s.LauncherCount;
}

void SetShipLauncherCount(uint16_t ship, uint16_t count) {
    ShipForValue(ship, count, 0, 20).LauncherCount = count;
}

uint16_t ShipBayCount(uint16_t ship) { return Ship(ship).BayCount; }
void SetShipBayCount(uint16_t ship, uint16_t count) {
    ShipForValue(ship, count, 0, 20).BayCount = count;
}
uint16_t ShipAmmo(uint16_t ship) { return Ship(ship).Ammo; }
// One field serves torpedoes and fighters alike, and it is not compared with the launchers, bays
// or hull.
void SetShipAmmo(uint16_t ship, uint16_t ammo) { Ship(ship).Ammo = ammo; }

uint32_t ShipMission(uint16_t ship) { return Ship(ship).Mission; }
void SetShipMission(uint16_t ship, uint32_t mission) { Ship(ship).Mission = mission; }
uint32_t ShipEnemy(uint16_t ship) { return Ship(ship).Enemy; }
void SetShipEnemy(uint16_t ship, uint32_t enemy) { Ship(ship).Enemy = enemy; }
uint16_t ShipTowTarget(uint16_t ship) { return Ship(ship).TowTarget; }

void SetShipTowTarget(uint16_t ship, uint16_t target) {
    // Only the number's range is checked; the target may be an empty slot or the ship itself.
    ShipForValue(ship, target, 0, MaxShips).TowTarget = target;
}

uint16_t ShipInterceptTarget(uint16_t ship) { return Ship(ship).InterceptTarget; }

void SetShipInterceptTarget(uint16_t ship, uint16_t target) {
    ShipForValue(ship, target, 0, MaxShips).InterceptTarget = target;
}

uint16_t ShipDamage(uint16_t ship) { return Ship(ship).Damage; }
void SetShipDamage(uint16_t ship, uint16_t damage) {
    // The limit binds this setter only, so ShipDamage can return more than 150 for a loaded
    // record.
    ShipForValue(ship, damage, 0, 150).Damage = damage;
}
uint16_t ShipCrew(uint16_t ship) { return Ship(ship).Crew; }
void SetShipCrew(uint16_t ship, uint16_t crew) { Ship(ship).Crew = crew; }

uint16_t ShipCargo(uint16_t ship, uint16_t type) {
    EnsureShips();
    // Keeps types above 6 away from CargoField, which would answer them with the money field.
    KIT_REQUIRE(type <= CARGO_MONEY);
    return *CargoField(UsedShip(ship), type);
}

void SetShipCargo(uint16_t ship, uint16_t type, uint16_t amount) {
    EnsureShips();
    // Returns before the ship is looked at, so type 7 is ignored even for an empty slot, whereas a
    // valid type there ends the run.
    if (type > CARGO_MONEY) return;
    *CargoField(UsedShip(ship), type) = amount;
}

uint16_t ShipUnloadCargo(uint16_t ship, uint16_t type) {
    return OrderCargoAmount(ship, &ShipRecord::Unload, type);
}

void SetShipUnloadCargo(uint16_t ship, uint16_t type, uint16_t amount) {
    SetOrderCargoAmount(ship, &ShipRecord::Unload, type, amount);
}

uint16_t ShipUnloadPlanet(uint16_t ship) { return Ship(ship).UnloadPlanet; }

void SetShipUnloadPlanet(uint16_t ship, uint16_t planet) {
    // The receiving planet is stored independently of the amounts: setting it to 0 leaves Unload
    // unchanged.
    ShipForValue(ship, planet, 0, MaxPlanets).UnloadPlanet = planet;
}

uint16_t ShipTransferCargo(uint16_t ship, uint16_t type) {
    return OrderCargoAmount(ship, &ShipRecord::Transfer, type);
}

void SetShipTransferCargo(uint16_t ship, uint16_t type, uint16_t amount) {
    SetOrderCargoAmount(ship, &ShipRecord::Transfer, type, amount);
}

uint16_t ShipTransferShip(uint16_t ship) { return Ship(ship).TransferShip; }

void SetShipTransferShip(uint16_t ship, uint16_t target) {
    ShipForValue(ship, target, 0, MaxShips).TransferShip = target;
}

char* ShipName(uint16_t ship, char* dest) {
    return CopyFieldText(Ship(ship).Name, dest, NameBuffer);
}

void SetShipName(uint16_t ship, const char* name) {
    EnsureShips();
    KIT_REQUIRE(name != nullptr);
    // A name that is too long is shortened, unlike a friendly code, where more than 3 characters
    // end the run.
    StoreFieldText(UsedShip(ship).Name, name);
}

}  // namespace hostkit
