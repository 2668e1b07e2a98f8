/// @file
/// Minefields: the 500 minefield slots of mines.hst.
///
/// LoadMinefields reads the file into slots 1 to 500; every accessor creates
/// the table on first use and checks only the slot number (1 to 500, else
/// KitAssert), not whether the slot holds a minefield. A slot holds one when
/// its units are not 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../core/doscvt.h"
#include "../core/fields.h"

namespace hostkit {

/// One record of mines.hst; slot n is minefield n.
struct MinefieldRecord {
    ///@{
    /// Map coordinates of the centre.
    uint16_t X;
    uint16_t Y;
    ///@}
    uint32_t Owner;  ///< player 1 to 11
    uint32_t Units;  ///< 0: the slot is empty
    uint32_t Type;   ///< bit 0: web minefield
};

/// The values of MinefieldRecord::Type that have a name.
inline constexpr FieldValueName MinefieldTypeNames[] = {{0, "normal"}, {1, "web"}};

/// The fields of MinefieldRecord in file order.
inline constexpr FieldDecl MinefieldFields[] = {
    FieldInt16("x", offsetof(MinefieldRecord, X)).Coordinate().Describe("Centre, x."),
    FieldInt16("y", offsetof(MinefieldRecord, Y)).Coordinate().Describe("Centre, y."),
    FieldInt16As32("owner", offsetof(MinefieldRecord, Owner))
        .Player()
        .ShowsName()
        .Describe("The laying player."),
    FieldInt32("units", offsetof(MinefieldRecord, Units)).Describe("Mine units; 0: no minefield."),
    FieldInt16As32("type", offsetof(MinefieldRecord, Type))
        .Enum(MinefieldTypeNames)
        .Describe("Type word as stored (bit 0: web)."),
};

/// The file layout of MinefieldRecord, for ReadRecord/WriteRecord.
inline constexpr auto MinefieldRecordLayout = LayoutOf<5>(MinefieldFields);
static_assert(LayoutFileSize(MinefieldRecordLayout) == 12);

// ---- Loading ---------------------------------------------------------------
/// 1 on success; 0 after "Can't read file 'mines.hst'" (a short file).
int LoadMinefields();
/// Cleanup: frees the table and marks it absent.
void FreeMinefields();

// ---- Accessors (slot 1 to 500) ---------------------------------------------
/// The slot's stored record, to read or change in place.
MinefieldRecord* MinefieldRecordOf(uint16_t slot);
/// The 501 slots (slot 0 unused), created empty if absent.
MinefieldRecord* MinefieldTable();
/// Copies the whole of `record` (required) into the slot.
void PutMinefieldRecord(uint16_t slot, const MinefieldRecord* record);
///@{
/// A field of the slot, as stored.
uint16_t MinefieldX(uint16_t slot);
uint16_t MinefieldY(uint16_t slot);
uint32_t MinefieldOwner(uint16_t slot);
uint32_t MinefieldUnits(uint16_t slot);
///@}
/// 1 for a web minefield, 0 for a normal one.
int IsWebMinefield(uint16_t slot);
/// Square root of the units; 0 for an empty slot.
double MinefieldRadius(uint16_t slot);
/// 1 when the slot's units are not 0, else 0.
int IsMinefieldPresent(uint16_t slot);
///@{
/// Stores the value as given; units of 0 empty the slot.
void SetMinefieldUnits(uint16_t slot, uint32_t units);
void SetMinefieldOwner(uint16_t slot, uint32_t owner);
///@}

// ---- Whole table -----------------------------------------------------------
/// Fills the lowest empty slot and returns its number; 0 when all 500 are in
/// use. x and y at most 10000 and units not 0, else KitAssert.
uint16_t CreateMinefield(uint16_t x, uint16_t y, uint32_t owner, uint32_t units, uint32_t type);
/// Empties every slot.
void ClearMinefields();

}  // namespace hostkit
