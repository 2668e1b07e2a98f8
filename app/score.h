// The fleet tally and the score table.
//
// ComputeScores visits ship slots 1 to 500, counts each race's ships by the
// tech level of their hulls and writes the table (full, or short with -t) to
// ReportFile and to the kit's LogFile. Ships the table has no place for (an
// owner outside 1 to 11, a hull outside 1 to 105, a hull tech level outside
// 1 to 10) are left out and named in warnings.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int kScoreRaces = 11;
inline constexpr int kScoreTechLevels = 10;

// Row r (1..11) is race r, row 0 the totals; column t (1..10) counts ships of
// hull tech level t, column 0 all levels.
using ShipCountTable = std::array<std::array<uint16_t, kScoreTechLevels + 1>, kScoreRaces + 1>;
using RaceScoreTable = std::array<uint32_t, kScoreRaces + 1>;

struct ScoreTally {
    ShipCountTable ShipCount{};
    RaceScoreTable RaceScore{};
    unsigned LeftOut = 0;  // ships not counted: no place for them in the table
};

// Counts every ship in use; `squared` adds t x t instead of t.
ScoreTally TallyShips(int squared);

// The tally and both outputs; always returns 1.
int ComputeScores();
