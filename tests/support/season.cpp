/*
 * Builds one turn of a long game from the turn number and seed alone, so a turn can be made
 * without the ones before it. It takes a sample game without ships, works out a ship count per
 * race, scales the counts down to the table size and fills slots from 1 upwards.
 */
#include "tests/support/season.h"

#include <algorithm>
#include <array>

namespace {

// The same numbers on every machine (std's distributions are not).
struct Random {
    uint32_t State;
    uint32_t Next(uint32_t bound) {
        State = State * 1103515245u + 12345u;
        return (State >> 16) % bound;
    }
};

}  // namespace

SampleGame SeasonTurn(int turn, uint32_t seed) {
    SampleGame g = MakeSampleGame(0, seed);
    g.Turn = static_cast<uint16_t>(turn);
    // `shape` ignores the turn, so each race keeps its start and trend; `noise` differs from turn
    // to turn.
    Random shape{seed};
    Random noise{seed * 31u + static_cast<uint32_t>(turn)};
    std::array<int, 12> counts{};
    int total = 0;
    for (size_t r = 1; r <= 11; ++r) {
        // Ships at turn 0 and the change per ten turns, fixed per race.
        const int start = 4 + static_cast<int>(shape.Next(10));
        const int perTenTurns = static_cast<int>(shape.Next(30)) - 6;
        const int wobble = static_cast<int>(noise.Next(5)) - 2;
        // Start 8, trend 5, turn 30 and wobble -1 give 8 + 15 - 1 = 22 ships; a shrinking race
        // stops at 0.
        counts[r] = std::max(0, start + perTenTurns * turn / 10 + wobble);
        total += counts[r];
    }
    // The ship table holds 500.
    for (size_t r = 1; r <= 11 && total > 500; ++r) counts[r] = counts[r] * 500 / total;
    uint16_t slot = 1;
    for (size_t r = 1; r <= 11; ++r) {
        for (int i = 0; i < counts[r] && slot <= 500; ++i, ++slot) {
            const int tech = std::clamp(1 + turn / 4 + static_cast<int>(noise.Next(5)) - 2, 1, 10);
            // Tech 3 and a draw of 4 give hull 43, which has tech level 3 in the sample's hull
            // table.
            const auto hull = static_cast<uint16_t>(tech + 10 * static_cast<int>(noise.Next(10)));
            g.Ships.push_back({slot, static_cast<uint16_t>(r), hull});
        }
    }
    return g;
}
