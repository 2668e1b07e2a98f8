/// @file
/// Starbases: the starbase of each planet as the host keeps it in bdata.hst
/// (game directory): owner, defense, damage, tech levels, parts and hulls in
/// storage, the shipyard order and the build order.
///
/// The starbase of planet n is starbase n. A slot owns a record once a
/// starbase was stored there; the starbase is present while that record's
/// owner is not 0. Unless a function says otherwise, a number outside 1 to
/// 500, an absent starbase or a value outside a setter's range ends the run
/// through KitAssert; value checks come before the planet checks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../core/doscvt.h"
#include "../core/fields.h"
#include "../core/limits.h"

namespace hostkit {

/// The six values of a starbase's order to build a ship.
struct BuildOrder {
    uint16_t HullSlot;       ///< the race's hull slot 1 to 20; 0: no build order
    uint16_t EngineType;     ///< engine 1 to 9; 0 makes the order invalid
    uint16_t BeamType;       ///< beam 1 to 10; 0: none
    uint16_t BeamCount;      ///< must be 0 when BeamType is 0
    uint16_t TorpedoType;    ///< torpedo 1 to 10; 0: none
    uint16_t LauncherCount;  ///< must be 0 when TorpedoType is 0
};

/// One record of bdata.hst; slot n is the starbase of planet n.
struct StarbaseRecord {
    uint16_t Planet;  ///< planet number, as read
    uint32_t Owner;   ///< 0: no starbase
    ///@{
    /// Defense and damage, as stored.
    uint16_t Defense;
    uint16_t Damage;
    ///@}
    uint16_t Tech[4];                  ///< engines, hulls, beams, torpedoes
    uint16_t EngineStock[MaxEngines];  ///< engines in storage, type 1 at [0]
    uint16_t HullStock[HullsPerRace];  ///< by the race's hull slot
    ///@{
    /// Parts in storage: beams, torpedo launchers, torpedoes; type 1 at [0].
    uint16_t BeamStock[MaxBeamTypes];
    uint16_t LauncherStock[MaxTorpedoTypes];
    uint16_t TorpedoStock[MaxTorpedoTypes];
    ///@}
    uint16_t Fighters;         ///< fighters at the base
    uint16_t ShipyardShip;     ///< ship of the shipyard order; 0 to 500
    uint32_t ShipyardAction;   ///< shipyard action code, as stored
    uint32_t Mission;          ///< starbase mission code, as stored
    BuildOrder Build;          ///< an order only when StarbaseBuildOrder accepts it
    uint16_t BuildOrderExtra;  ///< seventh build-order value, kept as read
};

/// Where StarbaseRecord holds its build order.
inline constexpr size_t StarbaseBuildPosition = offsetof(StarbaseRecord, Build);

/// The fields of StarbaseRecord in file order; the build order is the group
/// "build". The ranges are those an edit may give (the setters' ranges).
inline constexpr FieldDecl StarbaseFields[] = {
    FieldInt16("planet", offsetof(StarbaseRecord, Planet))
        .Range(0, 500)
        .Describe("The planet number stored in the record."),
    FieldInt16As32("owner", offsetof(StarbaseRecord, Owner))
        .Player()
        .ShowsName()
        .Describe("The owning player; 0: no starbase."),
    FieldInt16("defense", offsetof(StarbaseRecord, Defense)).Range(0, 200).Describe("Defense."),
    FieldInt16("damage", offsetof(StarbaseRecord, Damage)).Range(0, 150).Describe("Damage."),
    FieldInt16("tech", offsetof(StarbaseRecord, Tech), 4)
        .Range(0, MaxTechLevel)
        .Describe("Tech levels: engines, hulls, beams, torpedoes."),
    FieldInt16("engine_stock", offsetof(StarbaseRecord, EngineStock), MaxEngines)
        .Describe("Engines in storage; type 1 first."),
    FieldInt16("hull_stock", offsetof(StarbaseRecord, HullStock), HullsPerRace)
        .Describe("Hulls in storage, by the race's hull slot."),
    FieldInt16("beam_stock", offsetof(StarbaseRecord, BeamStock), MaxBeamTypes)
        .Describe("Beams in storage; type 1 first."),
    FieldInt16("launcher_stock", offsetof(StarbaseRecord, LauncherStock), MaxTorpedoTypes)
        .Describe("Torpedo launchers in storage; type 1 first."),
    FieldInt16("torpedo_stock", offsetof(StarbaseRecord, TorpedoStock), MaxTorpedoTypes)
        .Describe("Torpedoes in storage; type 1 first."),
    FieldInt16("fighters", offsetof(StarbaseRecord, Fighters))
        .Range(0, 60)
        .Describe("Fighters at the base."),
    FieldInt16("shipyard_ship", offsetof(StarbaseRecord, ShipyardShip))
        .Range(0, 500)
        .Describe("Ship of the shipyard order; 0: none."),
    FieldInt16As32("shipyard_action", offsetof(StarbaseRecord, ShipyardAction))
        .Describe("Shipyard action code."),
    FieldInt16As32("mission", offsetof(StarbaseRecord, Mission)).Describe("Starbase mission code."),
    FieldInt16("hull_slot", StarbaseBuildPosition + offsetof(BuildOrder, HullSlot))
        .Range(0, HullsPerRace)
        .InGroup("build")
        .Describe("The race's hull slot to build; 0: no build order."),
    FieldInt16("engine_type", StarbaseBuildPosition + offsetof(BuildOrder, EngineType))
        .Range(0, MaxEngines)
        .InGroup("build")
        .Describe("Engine number."),
    FieldInt16("beam_type", StarbaseBuildPosition + offsetof(BuildOrder, BeamType))
        .Range(0, MaxBeamTypes)
        .InGroup("build")
        .Describe("Beam number; 0: none."),
    FieldInt16("beam_count", StarbaseBuildPosition + offsetof(BuildOrder, BeamCount))
        .InGroup("build")
        .Describe("Beams."),
    FieldInt16("torpedo_type", StarbaseBuildPosition + offsetof(BuildOrder, TorpedoType))
        .Range(0, MaxTorpedoTypes)
        .InGroup("build")
        .Describe("Torpedo number; 0: none."),
    FieldInt16("launcher_count", StarbaseBuildPosition + offsetof(BuildOrder, LauncherCount))
        .InGroup("build")
        .Describe("Torpedo launchers."),
    FieldInt16("build_order_extra", offsetof(StarbaseRecord, BuildOrderExtra))
        .Reserved()
        .Describe("The seventh build-order value, kept as read."),
};

/// The file layout of StarbaseRecord, for ReadRecord/WriteRecord.
inline constexpr auto StarbaseRecordLayout = LayoutOf<78>(StarbaseFields);
static_assert(LayoutFileSize(StarbaseRecordLayout) == 156);

// ---- Loading ---------------------------------------------------------------
/// Both places are required: the file's leading 16-bit value, and its trailing
/// one (0 when the file ends before it). 1 on success; 0 after
/// "Can't read file 'bdata.hst'" (earlier starbases stay).
int LoadStarbases(uint16_t* leadingWord, uint16_t* trailingWord);
/// Cleanup: frees the table with its records and marks it absent.
void FreeStarbases();

// ---- Records ---------------------------------------------------------------
/// The stored record, to read or change in place.
StarbaseRecord* StarbaseRecordOf(uint16_t planet);
/// The 501 slots (slot 0 unused), present or not, created empty if absent.
StarbaseRecord* StarbaseTable();
/// Checks the number only; gives the slot a record if it has none.
void PutStarbaseRecord(uint16_t planet, const StarbaseRecord* record);
/// 1 when the planet's starbase is present; never a fault.
int HasStarbase(uint16_t planet);
/// 1 when HasStarbase and the planet (PlanetOwner, with its checks) is owned.
int HasOwnedStarbase(uint16_t planet);
/// New starbase of the planet's owner, all tech levels 1; none may be present.
void CreateStarbase(uint16_t planet);
/// Releases the record of every present starbase.
void DeleteAllStarbases();

// ---- Getters ---------------------------------------------------------------
///@{
/// A field of the present starbase, as stored.
uint32_t StarbaseOwner(uint16_t planet);
uint16_t StarbaseDefense(uint16_t planet);
uint16_t StarbaseDamage(uint16_t planet);
uint16_t StarbaseFighters(uint16_t planet);
uint32_t StarbaseMission(uint16_t planet);
uint32_t StarbaseShipyardAction(uint16_t planet);
uint16_t StarbaseShipyardShip(uint16_t planet);
///@}
/// Area 0 engines, 1 hulls, 2 beams, 3 torpedoes; the area is not checked.
uint16_t StarbaseTech(uint16_t planet, uint16_t area);
/// Hull slot 1 to 20.
uint16_t StarbaseHullStock(uint16_t planet, uint16_t slot);
/// Engine type 1 to 9.
uint16_t StarbaseEngineStock(uint16_t planet, uint16_t type);
///@{
/// Beams, launchers or torpedoes in storage of type 1 to 10.
uint16_t StarbaseBeamStock(uint16_t planet, uint16_t type);
uint16_t StarbaseLauncherStock(uint16_t planet, uint16_t type);
uint16_t StarbaseTorpedoStock(uint16_t planet, uint16_t type);
///@}
/// 0 when there is no valid build order; else copies it to `dest` (required)
/// and returns 1.
int StarbaseBuildOrder(uint16_t planet, BuildOrder* dest);

// ---- Setters ---------------------------------------------------------------
///@{
/// Stores the value as given; an owner of 0 makes the starbase absent.
void SetStarbaseOwner(uint16_t planet, uint32_t owner);
void SetStarbaseMission(uint16_t planet, uint32_t value);
void SetStarbaseShipyardAction(uint16_t planet, uint32_t value);
///@}
///@{
/// Defense 0 to 200, damage 0 to 150, fighters 0 to 60, ship 0 to 500.
void SetStarbaseDefense(uint16_t planet, uint16_t value);
void SetStarbaseDamage(uint16_t planet, uint16_t value);
void SetStarbaseFighters(uint16_t planet, uint16_t value);
void SetStarbaseShipyardShip(uint16_t planet, uint16_t ship);
///@}
/// Level 0 to 10; the area (0 to 3) is not checked.
void SetStarbaseTech(uint16_t planet, uint16_t area, uint16_t level);
///@{
/// Stores the count for hull slot 1 to 20, engine type 1 to 9, or beam,
/// launcher or torpedo type 1 to 10.
void SetStarbaseHullStock(uint16_t planet, uint16_t slot, uint16_t count);
void SetStarbaseEngineStock(uint16_t planet, uint16_t type, uint16_t count);
void SetStarbaseBeamStock(uint16_t planet, uint16_t type, uint16_t count);
void SetStarbaseLauncherStock(uint16_t planet, uint16_t type, uint16_t count);
void SetStarbaseTorpedoStock(uint16_t planet, uint16_t type, uint16_t count);
///@}
/// Stores the six values (required); the seventh stays.
void SetStarbaseBuildOrder(uint16_t planet, const BuildOrder* order);
/// All 20 stored-hull counts to 0.
void ClearStarbaseHulls(uint16_t planet);

}  // namespace hostkit
