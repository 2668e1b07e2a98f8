/// @file
/// Hull specifications: the 105 hulls of hullspec.dat and the true-hull lists
/// of truehull.dat (20 hull numbers per race).
///
/// Accessors take a hull number 1 to 105 and end the run through KitAssert for
/// any other. They do not ask whether the files were loaded: before loading
/// every field reads as 0 and every name as empty. The hull table is created on
/// first use and freed at kit shutdown; the true-hull lists live as long as
/// the program and are cleared whenever the hull table is created.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../core/doscvt.h"
#include "../core/fields.h"
#include "../core/limits.h"

namespace hostkit {

/// One record of hullspec.dat. The name is space-padded, without terminator.
struct HullSpec {
    char Name[30];      ///< shown by HullName
    uint16_t Picture;   ///< picture number
    uint16_t Reserved;  ///< stored, not interpreted
    ///@{
    /// A number of the file record, as stored: the three mineral costs, fuel
    /// tank size, crew, engine count, mass, tech level, cargo room, fighter
    /// bays, the most torpedo launchers and beams, and the money cost.
    uint16_t Tritanium;
    uint16_t Duranium;
    uint16_t Molybdenum;
    uint16_t FuelCapacity;
    uint16_t Crew;
    uint16_t EngineCount;
    uint16_t Mass;
    uint16_t TechLevel;
    uint16_t CargoCapacity;
    uint16_t BayCount;
    uint16_t MaxLaunchers;
    uint16_t MaxBeams;
    uint16_t Cost;
    ///@}
};

/// The fields of HullSpec in file order.
inline constexpr FieldDecl HullSpecFields[] = {
    FieldText("name", offsetof(HullSpec, Name), 30).Describe("The hull's name."),
    FieldInt16("picture", offsetof(HullSpec, Picture)).Describe("Picture number."),
    FieldInt16("reserved", offsetof(HullSpec, Reserved))
        .Reserved()
        .Describe("The word after the picture, stored as read."),
    FieldInt16("tritanium", offsetof(HullSpec, Tritanium)).Describe("Tritanium cost."),
    FieldInt16("duranium", offsetof(HullSpec, Duranium)).Describe("Duranium cost."),
    FieldInt16("molybdenum", offsetof(HullSpec, Molybdenum)).Describe("Molybdenum cost."),
    FieldInt16("fuel_capacity", offsetof(HullSpec, FuelCapacity)).Describe("Fuel tank size."),
    FieldInt16("crew", offsetof(HullSpec, Crew)).Describe("Crew."),
    FieldInt16("engine_count", offsetof(HullSpec, EngineCount)).Describe("Engines."),
    FieldInt16("mass", offsetof(HullSpec, Mass)).Describe("Mass."),
    FieldInt16("tech_level", offsetof(HullSpec, TechLevel)).Describe("Tech level."),
    FieldInt16("cargo_capacity", offsetof(HullSpec, CargoCapacity)).Describe("Cargo room."),
    FieldInt16("bay_count", offsetof(HullSpec, BayCount)).Describe("Fighter bays."),
    FieldInt16("max_launchers", offsetof(HullSpec, MaxLaunchers))
        .Describe("Most torpedo launchers."),
    FieldInt16("max_beams", offsetof(HullSpec, MaxBeams)).Describe("Most beams."),
    FieldInt16("cost", offsetof(HullSpec, Cost)).Describe("Money cost."),
};

/// The file layout of HullSpec, for ReadRecord/WriteRecord.
inline constexpr auto HullSpecLayout = LayoutOf<16>(HullSpecFields);
static_assert(LayoutFileSize(HullSpecLayout) == 60);

/// The field of a true-hull list (TrueHullRow), a row of truehull.dat.
inline constexpr FieldDecl TrueHullFields[] = {
    FieldInt16("true_hulls", 0, HullsPerRace)
        .Range(0, MaxHulls)
        .Describe("Hull numbers at the race's positions 1 to 20; 0: none."),
};

// ---- Loading ---------------------------------------------------------------
/// hullspec.dat, game directory first, then root; 1 on success, 0 when short.
int LoadHullSpecs();
/// truehull.dat, game directory first, then root; 1 on success, 0 when short.
int LoadTrueHulls();
/// The 106 hull slots (slot 0 unused), created empty if absent.
HullSpec* HullSpecTable();
/// Positions 1 to 20 of race `race`'s true-hull list (race 1 to 11, else
/// KitAssert), to read or change in place.
uint16_t* TrueHullRow(uint16_t race);

// ---- Hulls -----------------------------------------------------------------
/// The 30 characters (trailing spaces kept) and a terminator into `dest`
/// (31 bytes), or into a buffer that the next call overwrites when `dest` is
/// null; returns the buffer written, which the caller may change in place.
char* HullName(uint16_t hull, char* dest);
///@{
/// A field of hull record 1 to 105, as stored.
uint16_t HullPicture(uint16_t hull);
uint16_t HullTritanium(uint16_t hull);
uint16_t HullDuranium(uint16_t hull);
uint16_t HullMolybdenum(uint16_t hull);
uint16_t HullFuelCapacity(uint16_t hull);
uint16_t HullCrew(uint16_t hull);
uint16_t HullEngineCount(uint16_t hull);
uint16_t HullMass(uint16_t hull);
///@}
/// As stored; not limited to 1 to 10.
uint16_t TechLevelOfHull(uint16_t hull);
///@{
/// A field of hull record 1 to 105, as stored.
uint16_t HullCargoCapacity(uint16_t hull);
uint16_t HullBayCount(uint16_t hull);
uint16_t HullMaxLaunchers(uint16_t hull);
uint16_t HullMaxBeams(uint16_t hull);
uint16_t HullCost(uint16_t hull);
///@}
/// The word after the picture number, kept as read; the host gives it no
/// meaning.
uint16_t HullReserved(uint16_t hull);

// ---- True hulls ------------------------------------------------------------
/// Hull number at `position` (1 to 20) of the race's list, 0 for none. Race 0
/// has an empty list; a race above 11 ends the run like a bad position.
uint16_t TrueHull(uint16_t race, uint16_t position);

}  // namespace hostkit
