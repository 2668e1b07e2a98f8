// Test support: an ordinary game over many turns, for the standings pages
// and the league. Each race's fleet grows or shrinks steadily with a little
// noise, and its ships move up the tech levels as the game goes on.
#pragma once

#include <cstdint>

#include "tools/samplegame.h"

// Turn `turn` (1 or more) of the season `seed`; race names as the sample game's.
SampleGame SeasonTurn(int turn, uint32_t seed = 7);
