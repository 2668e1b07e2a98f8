// What makes two sets of host files one game, and texts of the game as UTF-8.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "kit/core/limits.h"

namespace hkcmd {

// No host file names its game, so a game is known by the GameName of its
// pconfig.src and the adjectives of its race.nm: another name, or another
// adjective for a race number, is another game.
struct GameIdentity {
    std::string Name;                                          // UTF-8
    std::array<std::string, hostkit::PlayerSlots> Adjectives;  // [r] race r's, UTF-8
};

// The identity of the game the kit has loaded (pconfig.src and race.nm read).
GameIdentity LoadedGameIdentity();

// "" when a game name and a race's adjective recorded elsewhere fit `here`;
// else what differs, naming the recorded side `there`: "'A' there, 'B' here"
// or "race 3 is 'A' there, 'B' here". Race 0 compares the name only.
std::string GameMismatch(const GameIdentity& here, const std::string& name, int race,
                         const std::string& adjective, const char* there = "there",
                         const char* hereLabel = "here");

// "" when `a` and `b` are one game; else the first difference, as above.
std::string GameMismatch(const GameIdentity& a, const char* aLabel, const GameIdentity& b,
                         const char* bLabel);

// Code page 437 text as UTF-8 (control bytes kept).
std::string Cp437Text(const char* cp437, size_t length);
// The same for a terminated text.
std::string Cp437Text(const char* cp437);

// UTF-8 text bound for a terminal with every control byte (but a line end)
// shown as its code page 437 glyph, so a game's names cannot drive the
// screen; files and pipes get the text as it is.
std::string TerminalText(const std::string& text);

// printf into a string, however long the names it is given.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace hkcmd
