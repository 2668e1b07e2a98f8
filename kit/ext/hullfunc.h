/// @file
/// Hull functions: which special abilities each hull has, and for which players.
///
/// The table holds, per hull 1 to 105, either nothing or 20 player masks, one
/// per HullFunction (bit p set: player p has the function on that hull). It is
/// filled by LoadHullFunctions from hullfunc.txt (game directory, then root)
/// or, when there is no such file, from the built-in defaults. The ship queries
/// read a ship's owner and hull from the ship module and answer 1 or 0; a hull
/// outside 1 to 105, an owner above 15 or a hull without functions gives 0.
/// The table is created on first use and freed with its masks at kit shutdown.
#pragma once

#include <cstdint>

#include "../core/textscan.h"

namespace hostkit {

/// The special abilities, as numbered in hullfunc.txt and the mask table.
enum HullFunction : uint16_t {
    HF_ALCHEMY = 0,
    HF_REFINERY = 1,
    HF_ADVANCED_REFINERY = 2,
    HF_HEATS_TO_50 = 3,
    HF_COOLS_TO_50 = 4,
    HF_HEATS_TO_100 = 5,
    HF_HYPERDRIVE = 6,
    HF_GRAVITONIC = 7,
    HF_SCANS_ALL_WORMHOLES = 8,
    HF_GAMBLING = 9,
    HF_ANTI_CLOAK = 10,
    HF_IMPERIAL_ASSAULT = 11,
    HF_CHUNNELING = 12,
    HF_RAMSCOOP = 13,
    HF_FULL_BIOSCAN = 14,
    HF_ADVANCED_CLOAK = 15,
    HF_CLOAK = 16,
    HF_BIOSCAN = 17,
    HF_GLORY_DEVICE_LOW_DAMAGE = 18,
    HF_GLORY_DEVICE_HIGH_DAMAGE = 19,
};

/// Functions per hull; each has one player mask.
inline constexpr uint16_t HullFunctionCount = 20;

/// One pair of the built-in assignment; every player gets the function.
struct DefaultHullFunction {
    uint16_t Hull;      ///< hull 1 to 105
    uint16_t Function;  ///< a HullFunction
};

///@{
/// The built-in assignment, used when there is no hullfunc.txt.
inline constexpr int DefaultHullFunctionCount = 40;
extern const DefaultHullFunction DefaultHullFunctions[DefaultHullFunctionCount];
///@}

// ---- Loading ---------------------------------------------------------------
/// hullfunc.txt, or the defaults when the file is absent. A malformed
/// assignment ends the run with its line number; a read error is reported and
/// keeps what was assigned before it.
void LoadHullFunctions();
/// As LoadHullFunctions, but each malformed line is reported, handed to
/// `report` and skipped; returns their number.
unsigned LoadHullFunctionsReporting(LineDefectHandler report, void* context);
/// Sets the mask of every default pair to all players; other masks stay.
void ApplyDefaultHullFunctions();
/// Cleanup: frees every hull's masks and the table, marks it absent and forgets
/// the current hull and function of the reader.
void FreeHullFunctions();

// ---- Masks -----------------------------------------------------------------
/// Player mask of (hull, function); 0 for a hull without functions. A hull
/// outside 1 to 105 or a function above 19 ends the run.
uint16_t HullFunctionMask(uint16_t hull, uint16_t function);
/// The function's name as hullfunc.txt writes it ("Alchemy", ...); a function
/// above 19 ends the run.
const char* HullFunctionName(uint16_t function);

// ---- Ship queries ----------------------------------------------------------
///@{
/// 1 when the ship's owner has the function on the ship's hull, else 0; the
/// ship number and slot are checked as by the ship accessors.
int ShipHasAlchemy(uint16_t ship);
int ShipHasRefinery(uint16_t ship);
int ShipHasAdvancedRefinery(uint16_t ship);
int ShipHasHeatsTo50(uint16_t ship);
int ShipHasCoolsTo50(uint16_t ship);
int ShipHasHeatsTo100(uint16_t ship);
int ShipHasHyperdrive(uint16_t ship);
int ShipHasGravitonic(uint16_t ship);
int ShipHasScansAllWormholes(uint16_t ship);
int ShipHasGambling(uint16_t ship);
int ShipHasAntiCloak(uint16_t ship);
int ShipHasImperialAssault(uint16_t ship);
int ShipHasChunneling(uint16_t ship);
int ShipHasRamscoop(uint16_t ship);
int ShipHasFullBioscan(uint16_t ship);
int ShipHasAdvancedCloak(uint16_t ship);
///@}
/// Cloak, or else AdvancedCloak.
int ShipCanCloak(uint16_t ship);
/// Bioscan, or else FullBioscan.
int ShipCanBioscan(uint16_t ship);
///@{
/// As ShipHasAlchemy, for the glory device of low or high damage.
int ShipHasGloryDeviceLowDamage(uint16_t ship);
int ShipHasGloryDeviceHighDamage(uint16_t ship);
///@}

// ---- Any function ----------------------------------------------------------
/// 1 when the ship's owner has `function` on the ship's hull, else 0: as the
/// queries above, for any HullFunction (Cloak and Bioscan on their own, where
/// ShipCanCloak and ShipCanBioscan take either form). A function above 19 ends
/// the run before the ship is checked.
int ShipHasHullFunction(uint16_t ship, uint16_t function);

}  // namespace hostkit
