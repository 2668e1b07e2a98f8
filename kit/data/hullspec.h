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

/// The file layout of HullSpec, for ReadRecord/WriteRecord.
inline constexpr auto HullSpecLayout = LayoutBuilder<16>()
                                           .Bytes(offsetof(HullSpec, Name), 30)
                                           .Int16(offsetof(HullSpec, Picture))
                                           .Int16(offsetof(HullSpec, Reserved))
                                           .Int16(offsetof(HullSpec, Tritanium))
                                           .Int16(offsetof(HullSpec, Duranium))
                                           .Int16(offsetof(HullSpec, Molybdenum))
                                           .Int16(offsetof(HullSpec, FuelCapacity))
                                           .Int16(offsetof(HullSpec, Crew))
                                           .Int16(offsetof(HullSpec, EngineCount))
                                           .Int16(offsetof(HullSpec, Mass))
                                           .Int16(offsetof(HullSpec, TechLevel))
                                           .Int16(offsetof(HullSpec, CargoCapacity))
                                           .Int16(offsetof(HullSpec, BayCount))
                                           .Int16(offsetof(HullSpec, MaxLaunchers))
                                           .Int16(offsetof(HullSpec, MaxBeams))
                                           .Int16(offsetof(HullSpec, Cost))
                                           .Build();
static_assert(LayoutFileSize(HullSpecLayout) == 60);

// ---- Loading ---------------------------------------------------------------
/// hullspec.dat, game directory first, then root; 1 on success, 0 when short.
int LoadHullSpecs();
/// truehull.dat, game directory first, then root; 1 on success, 0 when short.
int LoadTrueHulls();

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
