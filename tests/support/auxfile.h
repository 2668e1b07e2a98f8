// Test support: auxdata.hst built byte by byte at the file's offsets, for
// the module's tests and for tools that show the file.
#pragma once

#include <cstdint>
#include <cstring>

#include "kit/ext/auxdata.h"
#include "tests/support/fixture.h"

namespace auxfile {

// Offsets of the blocks in auxdata.hst.
constexpr size_t kTurnAt = 2;
constexpr size_t kTurnNumberAt = 20;
constexpr size_t kHeaderExtraAt = 22;
constexpr size_t kShipAuxAt = 38;
constexpr size_t kAllianceAt = 539;
constexpr size_t kStatusAt = 877;
constexpr size_t kQueueAt = 1879;
constexpr size_t kLongsAt = 14879;
constexpr size_t kRemoteAt = 14931;
constexpr size_t kRemoteOwnerAt = 15933;
constexpr size_t kFileEnd = 16935;
static_assert(kFileEnd == AuxDataFileSize);
static_assert(kQueueAt + 500 * 26 == kLongsAt);

constexpr char kTimestamp[] = "03-14-202412:00:00";
constexpr uint16_t kTurn = 17;

// The file of version 3.11 for kTimestamp and kTurn, every other byte 0.
struct AuxImage {
    Bytes bytes = Bytes(kFileEnd, 0);
    AuxImage() {
        bytes[0] = 3;
        bytes[1] = 11;
        memcpy(&bytes[kTurnAt], kTimestamp, 18);
        Put16(kTurnNumberAt, kTurn);
    }
    void Put16(size_t at, uint16_t v) {
        bytes[at] = static_cast<uint8_t>(v);
        bytes[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    void Put32(size_t at, uint32_t v) {
        Put16(at, static_cast<uint16_t>(v));
        Put16(at + 2, static_cast<uint16_t>(v >> 16));
    }
    void Alliance(uint16_t a, uint16_t b, uint16_t v) { Put16(kAllianceAt + 26 * a + 2 * b, v); }
    void Status(uint16_t ship, uint16_t v) { Put16(kStatusAt + 2 * ship, v); }
    void Remote(uint16_t ship, uint16_t controller, uint16_t owner) {
        Put16(kRemoteAt + 2 * ship, controller);
        Put16(kRemoteOwnerAt + 2 * ship, owner);
    }
    // Entry i with distinct values derived from its planet.
    void Entry(uint16_t i, uint16_t planet, uint32_t points = 0) {
        size_t at = kQueueAt + 26 * size_t{i};
        Put16(at, planet);
        for (uint16_t k = 0; k < 6; ++k)
            Put16(at + 2 + 2 * k, static_cast<uint16_t>(planet * 10 + k));
        Put16(at + 14, 0xBEEF);
        Put16(at + 16, 4);
        Put32(at + 18, points);
        for (uint16_t k = 0; k < 4; ++k) bytes[at + 22 + k] = static_cast<uint8_t>(0xA0 + k);
    }
};

}  // namespace auxfile
