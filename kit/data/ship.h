/// @file
/// Ships: the 500 ship slots of the game, loaded from ship.hst.
///
/// A slot holds a ship exactly when its owner is not 0. Every accessor takes a
/// ship number 1 to 500 first and ends the run through KitAssert for a number
/// out of range, an empty slot or a value outside a setter's range (values are
/// checked before the number, the number before the slot). IsShipInUse answers
/// 0 instead. The table is created on first use and freed at kit shutdown.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../core/doscvt.h"
#include "../core/fields.h"

namespace hostkit {

/// Cargo kinds of the cargo-by-type accessors.
enum CargoType : uint16_t {
    CARGO_NEUTRONIUM = 0,
    CARGO_TRITANIUM = 1,
    CARGO_DURANIUM = 2,
    CARGO_MOLYBDENUM = 3,
    CARGO_COLONISTS = 4,
    CARGO_SUPPLIES = 5,
    CARGO_MONEY = 6,
};

/// One slot of ship.hst. Texts are space-padded and carry no terminator. The
/// ranges given are those the setters enforce; the loader checks none.
struct ShipRecord {
    uint16_t ShipNumber;   ///< as read; not used to place the record
    uint32_t Owner;        ///< 0 = slot free
    char FriendlyCode[3];  ///< 3 characters
    uint16_t Warp;         ///< warp factor 0 to 9
    ///@{
    /// Signed distance from the position to the waypoint.
    int16_t WaypointDx;
    int16_t WaypointDy;
    ///@}
    ///@{
    /// Position on the map.
    uint16_t X;
    uint16_t Y;
    ///@}
    uint16_t Engine;         ///< engine 1 to 9
    uint16_t Hull;           ///< hull 1 to 105
    uint16_t BeamType;       ///< beam 1 to 10; 0: none
    uint16_t BeamCount;      ///< 0 to 20
    uint16_t BayCount;       ///< fighter bays, 0 to 20
    uint16_t TorpedoType;    ///< torpedo 1 to 10; 0: none
    uint16_t Ammo;           ///< torpedoes or fighters aboard
    uint16_t LauncherCount;  ///< 0 to 20
    uint32_t Mission;        ///< mission number
    uint32_t Enemy;          ///< primary enemy, a player number
    uint16_t TowTarget;      ///< ship 0 to 500
    uint16_t Damage;         ///< 0 to 150
    uint16_t Crew;           ///< crew aboard
    uint16_t Colonists;      ///< colonists aboard
    char Name[20];           ///< space-padded, no terminator
    ///@{
    /// Cargo aboard.
    uint16_t Neutronium;
    uint16_t Tritanium;
    uint16_t Duranium;
    uint16_t Molybdenum;
    uint16_t Supplies;
    ///@}
    uint16_t Unload[6];        ///< by CargoType, neutronium to supplies
    uint16_t UnloadPlanet;     ///< planet 0 to 500 that receives Unload
    uint16_t Transfer[6];      ///< by CargoType, neutronium to supplies
    uint16_t TransferShip;     ///< ship 0 to 500 that receives Transfer
    uint16_t InterceptTarget;  ///< ship 0 to 500
    uint16_t Money;            ///< money aboard
};

/// The fields of ShipRecord in file order; the ranges are those an edit may
/// give (the setters' ranges).
inline constexpr FieldDecl ShipFields[] = {
    FieldInt16("ship_number", offsetof(ShipRecord, ShipNumber))
        .Range(0, 500)
        .Describe("The number stored in the record; not used to place it."),
    FieldInt16As32("owner", offsetof(ShipRecord, Owner))
        .Player()
        .ShowsName()
        .Describe("The owning player; 0 frees the slot."),
    FieldText("friendly_code", offsetof(ShipRecord, FriendlyCode), 3)
        .Describe("The friendly code, 3 characters."),
    FieldInt16("warp", offsetof(ShipRecord, Warp)).Range(0, 9).Describe("Warp factor."),
    FieldSigned16("waypoint_dx", offsetof(ShipRecord, WaypointDx))
        .Describe("Signed distance to the waypoint on x."),
    FieldSigned16("waypoint_dy", offsetof(ShipRecord, WaypointDy))
        .Describe("Signed distance to the waypoint on y."),
    FieldInt16("x", offsetof(ShipRecord, X)).Coordinate().Describe("Position on the map, x."),
    FieldInt16("y", offsetof(ShipRecord, Y)).Coordinate().Describe("Position on the map, y."),
    FieldInt16("engine", offsetof(ShipRecord, Engine)).Range(1, 9).Describe("Engine number."),
    FieldInt16("hull", offsetof(ShipRecord, Hull))
        .Range(1, 105)
        .ShowsName()
        .Describe("Hull number."),
    FieldInt16("beam_type", offsetof(ShipRecord, BeamType))
        .Range(0, 10)
        .Describe("Beam number; 0: none."),
    FieldInt16("beam_count", offsetof(ShipRecord, BeamCount))
        .Range(0, 20)
        .Describe("Beams fitted."),
    FieldInt16("bay_count", offsetof(ShipRecord, BayCount)).Range(0, 20).Describe("Fighter bays."),
    FieldInt16("torpedo_type", offsetof(ShipRecord, TorpedoType))
        .Range(0, 10)
        .Describe("Torpedo number; 0: none."),
    FieldInt16("ammo", offsetof(ShipRecord, Ammo)).Describe("Torpedoes or fighters aboard."),
    FieldInt16("launcher_count", offsetof(ShipRecord, LauncherCount))
        .Range(0, 20)
        .Describe("Torpedo launchers fitted."),
    FieldInt16As32("mission", offsetof(ShipRecord, Mission)).Describe("Mission number."),
    FieldInt16As32("enemy", offsetof(ShipRecord, Enemy))
        .Player()
        .Describe("Primary enemy, a player number; 0: none."),
    FieldInt16("tow_target", offsetof(ShipRecord, TowTarget))
        .Range(0, 500)
        .Describe("Ship being towed; 0: none."),
    FieldInt16("damage", offsetof(ShipRecord, Damage)).Range(0, 150).Describe("Damage."),
    FieldInt16("crew", offsetof(ShipRecord, Crew)).Describe("Crew aboard."),
    FieldInt16("colonists", offsetof(ShipRecord, Colonists)).Describe("Colonists aboard."),
    FieldText("name", offsetof(ShipRecord, Name), 20).Describe("The ship's name, 20 characters."),
    FieldInt16("neutronium", offsetof(ShipRecord, Neutronium)).Describe("Neutronium aboard."),
    FieldInt16("tritanium", offsetof(ShipRecord, Tritanium)).Describe("Tritanium aboard."),
    FieldInt16("duranium", offsetof(ShipRecord, Duranium)).Describe("Duranium aboard."),
    FieldInt16("molybdenum", offsetof(ShipRecord, Molybdenum)).Describe("Molybdenum aboard."),
    FieldInt16("supplies", offsetof(ShipRecord, Supplies)).Describe("Supplies aboard."),
    FieldInt16("unload", offsetof(ShipRecord, Unload), 6)
        .Describe("Cargo to unload to a planet: neutronium to supplies."),
    FieldInt16("unload_planet", offsetof(ShipRecord, UnloadPlanet))
        .Range(0, 500)
        .Describe("Planet that receives unload; 0: none."),
    FieldInt16("transfer", offsetof(ShipRecord, Transfer), 6)
        .Describe("Cargo to transfer to another ship: neutronium to supplies."),
    FieldInt16("transfer_ship", offsetof(ShipRecord, TransferShip))
        .Range(0, 500)
        .Describe("Ship that receives transfer; 0: none."),
    FieldInt16("intercept_target", offsetof(ShipRecord, InterceptTarget))
        .Range(0, 500)
        .Describe("Ship to intercept; 0: none."),
    FieldInt16("money", offsetof(ShipRecord, Money)).Describe("Money aboard."),
};

/// The file layout of ShipRecord, for ReadRecord/WriteRecord.
inline constexpr auto ShipRecordLayout = LayoutOf<44>(ShipFields);
static_assert(LayoutFileSize(ShipRecordLayout) == 107);

// ---- Loading ---------------------------------------------------------------
/// Reads ship.hst from the game directory; the file's leading word goes to
/// *leadingWord (required). 1 on success, 0 when the file is short (the ships
/// read before the end stay stored).
int LoadShips(uint16_t* leadingWord);

// ---- Slots -----------------------------------------------------------------
/// 1 for a number 1 to 500 whose slot is in use, else 0; never ends the run.
int IsShipInUse(uint16_t ship);
/// The stored record itself, for reading and writing in place.
ShipRecord* ShipRecordOf(uint16_t ship);
/// The 501 slots (slot 0 unused), in use or not, created empty if absent.
ShipRecord* ShipTable();
/// Copies a whole record into the slot, in use or not; owner 0 frees it.
void PutShipRecord(uint16_t ship, const ShipRecord* record);
/// Lowest free slot, zero-filled with its number and `owner`; 0 when all are used.
uint16_t CreateShip(uint32_t owner);
/// Frees the slot by setting its owner to 0; the other fields stay.
void DeleteShip(uint16_t ship);
/// Empties all slots.
void ClearShips();

// ---- Fields ----------------------------------------------------------------
///@{
/// The owning player; any value is stored, and 0 frees the slot.
uint32_t ShipOwner(uint16_t ship);
void SetShipOwner(uint16_t ship, uint32_t owner);
///@}
/// The 3 characters and a terminator into `dest` (4 bytes), or into a buffer
/// that the next call overwrites when `dest` is null; returns the buffer written.
char* ShipFriendlyCode(uint16_t ship, char* dest);
/// At most 3 characters, stored padded with spaces.
void SetShipFriendlyCode(uint16_t ship, const char* code);
/// Warp factor, as stored.
uint16_t ShipWarp(uint16_t ship);
void SetShipWarp(uint16_t ship, uint16_t warp);  ///< 0 to 9

///@{
/// Position on the map, as stored.
uint16_t ShipX(uint16_t ship);
uint16_t ShipY(uint16_t ship);
///@}
///@{
/// Signed distance from the position to the waypoint.
int16_t ShipWaypointDx(uint16_t ship);
int16_t ShipWaypointDy(uint16_t ship);
///@}
///@{
/// Position plus waypoint distance, as a 16-bit sum.
uint16_t ShipWaypointX(uint16_t ship);
uint16_t ShipWaypointY(uint16_t ship);
///@}
uint16_t ShipWaypoint(uint16_t ship, uint16_t axis);  ///< axis 0 = x, 1 = y
///@{
/// Store the distance from the position, without map reduction.
void SetShipWaypointX(uint16_t ship, uint16_t x);
void SetShipWaypointY(uint16_t ship, uint16_t y);
///@}
/// As SetShipWaypointX for axis 0, SetShipWaypointY for axis 1.
void SetShipWaypoint(uint16_t ship, uint16_t axis, uint16_t coordinate);

/// Engine number, as stored.
uint16_t ShipEngine(uint16_t ship);
void SetShipEngine(uint16_t ship, uint16_t engine);  ///< 1 to 9
/// Hull number as stored; a loaded ship may have one outside 1 to 105.
uint16_t ShipHull(uint16_t ship);
void SetShipHull(uint16_t ship, uint16_t hull);  ///< 1 to 105
/// Beam number; 0 for none.
uint16_t ShipBeamType(uint16_t ship);
void SetShipBeamType(uint16_t ship, uint16_t type);  ///< 1 to 10
/// 0 whenever the beam type is 0.
uint16_t ShipBeamCount(uint16_t ship);
void SetShipBeamCount(uint16_t ship, uint16_t count);  ///< 0 to 20
/// Torpedo number; 0 for none.
uint16_t ShipTorpedoType(uint16_t ship);
void SetShipTorpedoType(uint16_t ship, uint16_t type);  ///< 0 to 10
/// 0 whenever the torpedo type is 0.
uint16_t ShipLauncherCount(uint16_t ship);
void SetShipLauncherCount(uint16_t ship, uint16_t count);  ///< 0 to 20
/// Fighter bays, as stored.
uint16_t ShipBayCount(uint16_t ship);
void SetShipBayCount(uint16_t ship, uint16_t count);  ///< 0 to 20
///@{
/// Torpedoes or fighters aboard; any value is stored.
uint16_t ShipAmmo(uint16_t ship);
void SetShipAmmo(uint16_t ship, uint16_t ammo);
///@}

///@{
/// Mission number; any value is stored.
uint32_t ShipMission(uint16_t ship);
void SetShipMission(uint16_t ship, uint32_t mission);
///@}
///@{
/// Primary enemy, a player number; any value is stored.
uint32_t ShipEnemy(uint16_t ship);
void SetShipEnemy(uint16_t ship, uint32_t enemy);
///@}
/// Ship number of the tow target, as stored.
uint16_t ShipTowTarget(uint16_t ship);
void SetShipTowTarget(uint16_t ship, uint16_t target);  ///< 0 to 500
/// Ship number of the intercept target, as stored.
uint16_t ShipInterceptTarget(uint16_t ship);
void SetShipInterceptTarget(uint16_t ship, uint16_t target);  ///< 0 to 500
/// Damage, as stored.
uint16_t ShipDamage(uint16_t ship);
void SetShipDamage(uint16_t ship, uint16_t damage);  ///< 0 to 150
///@{
/// Crew aboard; any value is stored.
uint16_t ShipCrew(uint16_t ship);
void SetShipCrew(uint16_t ship, uint16_t crew);
///@}

// ---- Cargo by type ---------------------------------------------------------
/// Cargo aboard; a type above 6 ends the run.
uint16_t ShipCargo(uint16_t ship, uint16_t type);
/// A type above 6 does nothing.
void SetShipCargo(uint16_t ship, uint16_t type, uint16_t amount);
///@{
/// Unload and transfer fields of types 0 to 5. Type 6 (money) has none: the
/// getters give 0 and the setters do nothing, without checking the ship. A
/// type above 6 ends the run in the getters and does nothing in the setters.
uint16_t ShipUnloadCargo(uint16_t ship, uint16_t type);
void SetShipUnloadCargo(uint16_t ship, uint16_t type, uint16_t amount);
///@}
/// Planet that receives the unloaded cargo, as stored.
uint16_t ShipUnloadPlanet(uint16_t ship);
void SetShipUnloadPlanet(uint16_t ship, uint16_t planet);  ///< 0 to 500
///@{
/// Cargo to transfer to another ship; types as for ShipUnloadCargo.
uint16_t ShipTransferCargo(uint16_t ship, uint16_t type);
void SetShipTransferCargo(uint16_t ship, uint16_t type, uint16_t amount);
///@}
/// Ship that receives the transferred cargo, as stored.
uint16_t ShipTransferShip(uint16_t ship);
void SetShipTransferShip(uint16_t ship, uint16_t target);  ///< 0 to 500

// ---- Name ------------------------------------------------------------------
/// The 20 characters (trailing spaces kept) and a terminator into `dest`
/// (21 bytes), or into a buffer that the next call overwrites when `dest` is
/// null; returns the buffer written.
char* ShipName(uint16_t ship, char* dest);
/// The first 20 characters at most, stored padded with spaces.
void SetShipName(uint16_t ship, const char* name);

}  // namespace hostkit
