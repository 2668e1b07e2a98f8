/// @file
/// The fleet tally: every race's ships counted by the tech level of their
/// hulls, and one score per race.
///
/// TallyShips visits ship slots 1 to 500. A ship the tables have no place for
/// (an owner outside 1 to 11, a hull outside 1 to 105, a hull tech level
/// outside 1 to 10) is left out; the tally counts those and keeps the first
/// kTallyLeftOutKept of them with the reason, for the caller to report. The
/// tally itself writes no message. Needs the ships and hull specifications
/// loaded.
#pragma once

#include <array>
#include <cstdint>

#include "../core/limits.h"

namespace hostkit {

/// Rows of the score table: races 1 to this (a ship's owner is its race).
inline constexpr int kScoreRaces = MaxPlayers;
/// Columns of the score table: hull tech levels 1 to this.
inline constexpr int kScoreTechLevels = MaxTechLevel;
/// How many left-out ships a tally keeps by name.
inline constexpr unsigned kTallyLeftOutKept = 10;

/// One race's ships: entry t (1..10) counts ships of hull tech level t, entry
/// 0 all levels.
using ShipCountRow = std::array<uint16_t, kScoreTechLevels + 1>;
/// Row r (1..11) is race r, row 0 the totals.
using ShipCountTable = std::array<ShipCountRow, kScoreRaces + 1>;
/// Entry r is race r's score; entry 0 is unused.
using RaceScoreTable = std::array<uint32_t, kScoreRaces + 1>;

/// Why a ship is or is not counted, tested in this order.
enum TallyVerdict {
    TALLY_COUNTED = 0,
    TALLY_BAD_OWNER = 1,       ///< owner outside 1 to 11
    TALLY_BAD_HULL = 2,        ///< hull outside 1 to 105
    TALLY_BAD_TECH_LEVEL = 3,  ///< the hull's tech level outside 1 to 10
};

/// How one ship counts.
struct TallyShipClass {
    TallyVerdict Verdict = TALLY_COUNTED;  ///< counted, or why not
    uint16_t Race = 0;                     ///< counted: the owner
    uint16_t TechLevel = 0;                ///< counted: the hull's tech level
    unsigned long Value = 0;               ///< left out: the owner, hull or tech level at fault
};

/// A ship the tally has no place for.
struct TallyLeftOut {
    uint16_t Ship = 0;                     ///< its slot
    TallyVerdict Verdict = TALLY_COUNTED;  ///< why it was left out
    unsigned long Value = 0;               ///< the owner, hull or tech level at fault
};

/// The counts and scores of one game.
struct ScoreTally {
    ShipCountTable ShipCount{};  ///< ships by race and hull tech level, with totals
    RaceScoreTable RaceScore{};  ///< per race: the sum of tech levels, or of their squares
    unsigned LeftOut = 0;        ///< ships not counted: no place for them in the table
    std::array<TallyLeftOut, kTallyLeftOutKept> LeftOutShips{};  ///< the first ones, by slot
};

/// How the tally treats ship `ship`, which must be in use. The hull is checked
/// before its tech level is asked for.
TallyShipClass ClassifyTallyShip(uint16_t ship);

/// The words naming a reason ("owner", "hull", "hull tech level"); "" for
/// TALLY_COUNTED.
const char* TallyVerdictText(TallyVerdict verdict);

/// What one ship of hull tech level `techLevel` adds to its race's score:
/// the level, or with `squared` its square.
uint32_t TechLevelScore(uint16_t techLevel, int squared);

/// The score of the ships counted in `ships` (entry 0 is not used), as
/// TallyShips sums it; for tools that hold counts without a loaded game.
uint32_t ShipCountScore(const ShipCountRow& ships, int squared);

/// Counts every ship in use; `squared` adds t x t instead of t.
ScoreTally TallyShips(int squared);

}  // namespace hostkit
