// Test support: damaged and hostile games, made by our own code. One source
// of damage for every test that needs it: navrank's robustness runs and the
// checks that hostkit judges those games as navrank does.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/fixture.h"

// A small fixed pseudo-random sequence, the same on every machine.
struct Random {
    uint64_t state;
    uint32_t Next(uint32_t bound) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33) % bound;
    }
};

// Three kinds of damage: bytes flipped in place, the file cut, or text-like
// noise (digits, separators, line ends, control bytes).
Bytes Damage(const Bytes& original, Random& rnd);

// Things that are not a regular file.
enum OddKind { ODD_FIFO, ODD_SOCKET, ODD_DEVICE, ODD_DIRECTORY };
inline constexpr OddKind kOddKinds[] = {ODD_FIFO, ODD_SOCKET, ODD_DEVICE, ODD_DIRECTORY};
inline const char* const kOddKindNames[] = {"FIFO", "socket", "device", "directory"};

// Puts a thing of `kind` at `path`, replacing a file there.
bool PutOddFile(const std::string& path, OddKind kind);
