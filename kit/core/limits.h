/// @file
/// The game's object counts and map limits, for the kit and its tools.
///
/// Objects are numbered from 1 to their Max... count. A table kept by number
/// has one slot more (the ...Slots sizes): slot n is object n, and slot 0 is
/// unused or, where a file stores one, object 0.
#pragma once

#include <cstdint>

namespace hostkit {

// ---- Objects, numbered 1 to the count --------------------------------------
///@{
/// The highest number of its kind; numbers start at 1.
inline constexpr uint16_t MaxShips = 500;
inline constexpr uint16_t MaxPlanets = 500;
///@}
inline constexpr uint16_t MaxStarbases = MaxPlanets;  ///< a base is numbered by its planet
///@{
/// The highest number of its kind; numbers start at 1.
inline constexpr uint16_t MaxMinefields = 500;
inline constexpr uint16_t MaxHulls = 105;
inline constexpr uint16_t MaxEngines = 9;
inline constexpr uint16_t MaxBeamTypes = 10;
inline constexpr uint16_t MaxTorpedoTypes = 10;
inline constexpr uint16_t MaxPlayers = 11;
///@}
/// Hulls a race can build: the true-hull list and a starbase's hull stock.
inline constexpr uint16_t HullsPerRace = 20;

// ---- Levels ----------------------------------------------------------------
/// Tech levels run from 1 to this.
inline constexpr uint16_t MaxTechLevel = 10;
/// Warp factors run from 0 to this.
inline constexpr uint16_t MaxWarp = 9;

// ---- Tables by number ------------------------------------------------------
///@{
/// Entries of a table indexed by object number: slot 0 is unused.
inline constexpr uint16_t ShipSlots = MaxShips + 1;
inline constexpr uint16_t PlanetSlots = MaxPlanets + 1;
inline constexpr uint16_t StarbaseSlots = MaxStarbases + 1;
inline constexpr uint16_t MinefieldSlots = MaxMinefields + 1;
///@}
/// The per-player tables (HostConfig's among them): slot p is player p.
inline constexpr uint16_t PlayerSlots = MaxPlayers + 1;

// ---- Map -------------------------------------------------------------------
/// Coordinates of objects and map corners run from 0 to this.
inline constexpr uint16_t MaxCoordinate = 10000;

}  // namespace hostkit
