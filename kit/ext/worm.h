/// @file
/// Wormholes: up to 100 records read from wormhole.txt when AllowWormholes is on.
///
/// Slots 0 to WormholeCount() - 1 are used; a used slot whose Mass is 0 is
/// free and is handed out again by NewWormhole. Every operation except
/// WormholeCount creates the table on first use. A getter needs an index
/// below the count and a slot with a Mass; a setter needs an index below the
/// count and a value within the field's range; anything else ends the run
/// through KitAssert.
#pragma once

#include <cstdint>

#include "../core/textscan.h"

namespace hostkit {

/// One wormhole, its fields in the order of a line of wormhole.txt.
struct WormholeRecord {
    ///@{
    /// A map position 0 to 10000.
    uint16_t X1;
    uint16_t Y1;
    uint16_t X2;
    uint16_t Y2;
    ///@}
    int16_t Mass;     ///< 0: free slot
    float Stability;  ///< 0 to 100
    ///@{
    /// The second pair of positions, 0 to 10000; a line that leaves them out
    /// repeats X1, Y1, X2, Y2.
    uint16_t X3;
    uint16_t Y3;
    uint16_t X4;
    uint16_t Y4;
    ///@}
};

// ---- Loading ---------------------------------------------------------------
/// 1 when wormholes are off, the file is absent or every line was taken; 0
/// when a line was reported and ignored. The records are appended to those
/// already in the table; LoadGameData empties the table (FreeWormholes) before
/// it loads, so loading the game twice in one start gives the table that
/// loading it once gives. A line is
///   X1 Y1 X2 Y2 Mass Stability [X3 [Y3 [X4 [Y4]]]]
/// and a number outside -32768 to 32767 makes it a parameter error.
int LoadWormholes();
/// As LoadWormholes, and each refused line is also handed to `report`.
int LoadWormholesReporting(LineDefectHandler report, void* context);
/// Cleanup: frees the table, marks it absent and sets the count to 0.
void FreeWormholes();

// ---- Accessors (index counted from 0) --------------------------------------
/// Used slots; does not create the table.
uint16_t WormholeCount();
///@{
/// A coordinate of the slot, as stored.
uint16_t WormholeX1(uint16_t index);
uint16_t WormholeY1(uint16_t index);
uint16_t WormholeX2(uint16_t index);
uint16_t WormholeY2(uint16_t index);
uint16_t WormholeX3(uint16_t index);
uint16_t WormholeY3(uint16_t index);
uint16_t WormholeX4(uint16_t index);
uint16_t WormholeY4(uint16_t index);
///@}
/// Not 0, since the slot must be in use.
int16_t WormholeMass(uint16_t index);
/// 0 to 100.
float WormholeStability(uint16_t index);
/// 0 (Stability up to 5), 1 (15), 2 (30), 3 (50), 4 (80) or 5 (above 80).
int WormholeStabilityClass(uint16_t index);

///@{
/// Coordinates at most 10000.
void SetWormholeX1(uint16_t index, uint16_t value);
void SetWormholeY1(uint16_t index, uint16_t value);
void SetWormholeX2(uint16_t index, uint16_t value);
void SetWormholeY2(uint16_t index, uint16_t value);
void SetWormholeX3(uint16_t index, uint16_t value);
void SetWormholeY3(uint16_t index, uint16_t value);
void SetWormholeX4(uint16_t index, uint16_t value);
void SetWormholeY4(uint16_t index, uint16_t value);
///@}
/// Not 0.
void SetWormholeMass(uint16_t index, int16_t value);
/// 0 to 100.
void SetWormholeStability(uint16_t index, float value);

// ---- Slots -----------------------------------------------------------------
/// The lowest free used slot, else a new zero slot at the end; 0 when the
/// table is full, which is also a valid index: ask IsWormholeTableFull first.
uint16_t NewWormhole();
/// 1 when all 100 slots are used and none is free, so NewWormhole has no slot.
int IsWormholeTableFull();
/// Zero-fills the slot; the count is unchanged.
void ClearWormhole(uint16_t index);

}  // namespace hostkit
