#include "kit/data/ship.h"

#include <cstring>

#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/message.h"

namespace {

constexpr uint16_t kShipCount = 500;
constexpr const char* kShipFile = "ship.hst";

ShipRecord* Ships = nullptr;  // kShipCount + 1 slots, slot 0 unused
char FriendlyCodeBuffer[4];
char NameBuffer[21];

void FreeShips() {
    KitFree(Ships);
    Ships = nullptr;
}

void EnsureShips() {
    if (Ships) return;
    Ships = static_cast<ShipRecord*>(AllocZeroed(kShipCount + 1, sizeof(ShipRecord)));
    AddCleanupOnce(FreeShips);
}

// Number and slot checks shared by the accessors; the table exists already.
ShipRecord& UsedShip(uint16_t ship) {
    KIT_REQUIRE(ship >= 1 && ship <= kShipCount);
    KIT_REQUIRE(Ships[ship].Owner != 0);
    return Ships[ship];
}

ShipRecord& Ship(uint16_t ship) {
    EnsureShips();
    return UsedShip(ship);
}

// A setter with a range: the value is checked before the ship.
ShipRecord& ShipForValue(uint16_t ship, uint32_t value, uint32_t low, uint32_t high) {
    EnsureShips();
    KIT_REQUIRE(value >= low && value <= high);
    return UsedShip(ship);
}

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

void CopyPadded(char* field, size_t width, const char* text) {
    size_t i = 0;
    for (; i < width && text[i]; ++i) field[i] = text[i];
    for (; i < width; ++i) field[i] = ' ';
}

}  // namespace

int LoadShips(uint16_t* leadingWord) {
    KIT_REQUIRE(leadingWord != nullptr);
    FILE* fp = OpenGameFile(kShipFile, FO_GAMEDIR);
    if (!fp) return 0;
    int ok = 1;
    unsigned char word[2];
    if (fread(word, 1, 2, fp) == 2) {
        *leadingWord = static_cast<uint16_t>(word[0] | (word[1] << 8));
    } else {
        ReportError("Can't read file '%s'", kShipFile);
        ok = 0;
    }
    // A second load replaces the ships of the first rather than merging with them.
    if (Ships) ClearShips();
    for (uint16_t k = 1; k <= kShipCount; ++k) {
        ShipRecord record{};
        if (!ReadRecord(ShipRecordLayout.data(), ShipRecordLayout.size(), &record, fp)) {
            ReportError("Can't read file '%s'", kShipFile);
            ok = 0;
            break;
        }
        if (record.Owner == 0) continue;
        EnsureShips();
        Ships[k] = record;
    }
    fclose(fp);
    return ok;
}

int IsShipInUse(uint16_t ship) {
    EnsureShips();
    return ship >= 1 && ship <= kShipCount && Ships[ship].Owner != 0;
}

ShipRecord* ShipRecordOf(uint16_t ship) {
    return &Ship(ship);
}

void PutShipRecord(uint16_t ship, const ShipRecord* record) {
    EnsureShips();
    KIT_REQUIRE(record != nullptr);
    KIT_REQUIRE(ship >= 1 && ship <= kShipCount);
    Ships[ship] = *record;
}

uint16_t CreateShip(uint32_t owner) {
    EnsureShips();
    for (uint16_t k = 1; k <= kShipCount; ++k) {
        if (Ships[k].Owner != 0) continue;
        memset(static_cast<void*>(&Ships[k]), 0, sizeof(ShipRecord));
        Ships[k].ShipNumber = k;
        Ships[k].Owner = owner;
        return k;
    }
    return 0;
}

void DeleteShip(uint16_t ship) {
    Ship(ship).Owner = 0;
}

void ClearShips() {
    EnsureShips();
    memset(static_cast<void*>(Ships), 0, (kShipCount + 1) * sizeof(ShipRecord));
}

uint32_t ShipOwner(uint16_t ship) { return Ship(ship).Owner; }
void SetShipOwner(uint16_t ship, uint32_t owner) { Ship(ship).Owner = owner; }

char* ShipFriendlyCode(uint16_t ship, char* dest) {
    const ShipRecord& s = Ship(ship);
    char* out = dest ? dest : FriendlyCodeBuffer;
    memcpy(out, s.FriendlyCode, sizeof s.FriendlyCode);
    out[sizeof s.FriendlyCode] = '\0';
    return out;
}

void SetShipFriendlyCode(uint16_t ship, const char* code) {
    EnsureShips();
    KIT_REQUIRE(code != nullptr && strlen(code) <= 3);
    ShipRecord& s = UsedShip(ship);
    CopyPadded(s.FriendlyCode, sizeof s.FriendlyCode, code);
}

uint16_t ShipWarp(uint16_t ship) { return Ship(ship).Warp; }
void SetShipWarp(uint16_t ship, uint16_t warp) { ShipForValue(ship, warp, 0, 9).Warp = warp; }

uint16_t ShipX(uint16_t ship) { return Ship(ship).X; }
uint16_t ShipY(uint16_t ship) { return Ship(ship).Y; }
int16_t ShipWaypointDx(uint16_t ship) { return Ship(ship).WaypointDx; }
int16_t ShipWaypointDy(uint16_t ship) { return Ship(ship).WaypointDy; }

uint16_t ShipWaypointX(uint16_t ship) {
    const ShipRecord& s = Ship(ship);
    return static_cast<uint16_t>(s.X + s.WaypointDx);
}

uint16_t ShipWaypointY(uint16_t ship) {
    const ShipRecord& s = Ship(ship);
    return static_cast<uint16_t>(s.Y + s.WaypointDy);
}

uint16_t ShipWaypoint(uint16_t ship, uint16_t axis) {
    EnsureShips();
    KIT_REQUIRE(axis <= 1);
    return axis == 0 ? ShipWaypointX(ship) : ShipWaypointY(ship);
}

void SetShipWaypointX(uint16_t ship, uint16_t x) {
    ShipRecord& s = Ship(ship);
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
void SetShipEngine(uint16_t ship, uint16_t engine) { ShipForValue(ship, engine, 1, 9).Engine = engine; }
uint16_t ShipHull(uint16_t ship) { return Ship(ship).Hull; }
void SetShipHull(uint16_t ship, uint16_t hull) { ShipForValue(ship, hull, 1, 105).Hull = hull; }
uint16_t ShipBeamType(uint16_t ship) { return Ship(ship).BeamType; }
void SetShipBeamType(uint16_t ship, uint16_t type) { ShipForValue(ship, type, 1, 10).BeamType = type; }

uint16_t ShipBeamCount(uint16_t ship) {
    const ShipRecord& s = Ship(ship);
    return s.BeamType == 0 ? 0 : s.BeamCount;
}

void SetShipBeamCount(uint16_t ship, uint16_t count) { ShipForValue(ship, count, 0, 20).BeamCount = count; }
uint16_t ShipTorpedoType(uint16_t ship) { return Ship(ship).TorpedoType; }
void SetShipTorpedoType(uint16_t ship, uint16_t type) { ShipForValue(ship, type, 0, 10).TorpedoType = type; }

uint16_t ShipLauncherCount(uint16_t ship) {
    const ShipRecord& s = Ship(ship);
    return s.TorpedoType == 0 ? 0 : s.LauncherCount;
}

void SetShipLauncherCount(uint16_t ship, uint16_t count) {
    ShipForValue(ship, count, 0, 20).LauncherCount = count;
}

uint16_t ShipBayCount(uint16_t ship) { return Ship(ship).BayCount; }
void SetShipBayCount(uint16_t ship, uint16_t count) { ShipForValue(ship, count, 0, 20).BayCount = count; }
uint16_t ShipAmmo(uint16_t ship) { return Ship(ship).Ammo; }
void SetShipAmmo(uint16_t ship, uint16_t ammo) { Ship(ship).Ammo = ammo; }

uint32_t ShipMission(uint16_t ship) { return Ship(ship).Mission; }
void SetShipMission(uint16_t ship, uint32_t mission) { Ship(ship).Mission = mission; }
uint32_t ShipEnemy(uint16_t ship) { return Ship(ship).Enemy; }
void SetShipEnemy(uint16_t ship, uint32_t enemy) { Ship(ship).Enemy = enemy; }
uint16_t ShipTowTarget(uint16_t ship) { return Ship(ship).TowTarget; }

void SetShipTowTarget(uint16_t ship, uint16_t target) {
    ShipForValue(ship, target, 0, kShipCount).TowTarget = target;
}

uint16_t ShipInterceptTarget(uint16_t ship) { return Ship(ship).InterceptTarget; }

void SetShipInterceptTarget(uint16_t ship, uint16_t target) {
    ShipForValue(ship, target, 0, kShipCount).InterceptTarget = target;
}

uint16_t ShipDamage(uint16_t ship) { return Ship(ship).Damage; }
void SetShipDamage(uint16_t ship, uint16_t damage) { ShipForValue(ship, damage, 0, 150).Damage = damage; }
uint16_t ShipCrew(uint16_t ship) { return Ship(ship).Crew; }
void SetShipCrew(uint16_t ship, uint16_t crew) { Ship(ship).Crew = crew; }

uint16_t ShipCargo(uint16_t ship, uint16_t type) {
    EnsureShips();
    KIT_REQUIRE(type <= CARGO_MONEY);
    return *CargoField(UsedShip(ship), type);
}

void SetShipCargo(uint16_t ship, uint16_t type, uint16_t amount) {
    EnsureShips();
    if (type > CARGO_MONEY) return;
    *CargoField(UsedShip(ship), type) = amount;
}

// Unload and transfer share the rules for types 6 and above.
uint16_t ShipUnloadCargo(uint16_t ship, uint16_t type) {
    EnsureShips();
    if (type == CARGO_MONEY) return 0;
    KIT_REQUIRE(type < CARGO_MONEY);
    return UsedShip(ship).Unload[type];
}

void SetShipUnloadCargo(uint16_t ship, uint16_t type, uint16_t amount) {
    EnsureShips();
    if (type >= CARGO_MONEY) return;
    UsedShip(ship).Unload[type] = amount;
}

uint16_t ShipUnloadPlanet(uint16_t ship) { return Ship(ship).UnloadPlanet; }

void SetShipUnloadPlanet(uint16_t ship, uint16_t planet) {
    ShipForValue(ship, planet, 0, 500).UnloadPlanet = planet;
}

uint16_t ShipTransferCargo(uint16_t ship, uint16_t type) {
    EnsureShips();
    if (type == CARGO_MONEY) return 0;
    KIT_REQUIRE(type < CARGO_MONEY);
    return UsedShip(ship).Transfer[type];
}

void SetShipTransferCargo(uint16_t ship, uint16_t type, uint16_t amount) {
    EnsureShips();
    if (type >= CARGO_MONEY) return;
    UsedShip(ship).Transfer[type] = amount;
}

uint16_t ShipTransferShip(uint16_t ship) { return Ship(ship).TransferShip; }

void SetShipTransferShip(uint16_t ship, uint16_t target) {
    ShipForValue(ship, target, 0, kShipCount).TransferShip = target;
}

char* ShipName(uint16_t ship, char* dest) {
    const ShipRecord& s = Ship(ship);
    char* out = dest ? dest : NameBuffer;
    memcpy(out, s.Name, sizeof s.Name);
    out[sizeof s.Name] = '\0';
    return out;
}

void SetShipName(uint16_t ship, const char* name) {
    EnsureShips();
    KIT_REQUIRE(name != nullptr);
    ShipRecord& s = UsedShip(ship);
    CopyPadded(s.Name, sizeof s.Name, name);
}
