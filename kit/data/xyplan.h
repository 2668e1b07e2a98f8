/// @file
/// Planet coordinates: the map position of each of the 500 planets, from the
/// shared specification file xyplan.dat (game directory, else root directory).
///
/// LoadPlanetCoordinates fills the table once per run; PlanetX and PlanetY
/// serve it by planet number 1 to 500. Before loading, coordinates read as 0.
/// The planet module reads the table directly through PlanetLocationTable.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../core/doscvt.h"
#include "../core/fields.h"

namespace hostkit {

/// One record of xyplan.dat, slot k for planet k.
struct PlanetLocation {
    ///@{
    /// Map coordinates, as stored.
    uint16_t X;
    uint16_t Y;
    ///@}
    uint32_t Reserved;  ///< stored as read, never interpreted
};

/// The fields of PlanetLocation in file order.
inline constexpr FieldDecl PlanetLocationFields[] = {
    FieldInt16("x", offsetof(PlanetLocation, X)).Coordinate().Describe("Position, x."),
    FieldInt16("y", offsetof(PlanetLocation, Y)).Coordinate().Describe("Position, y."),
    FieldInt16As32("reserved", offsetof(PlanetLocation, Reserved))
        .Reserved()
        .Describe("The third value, stored as read."),
};

/// The file layout of PlanetLocation, for ReadRecord/WriteRecord.
inline constexpr auto PlanetLocationLayout = LayoutOf<3>(PlanetLocationFields);
static_assert(LayoutFileSize(PlanetLocationLayout) == 6);

// ---- Loading ---------------------------------------------------------------
/// 1 on success; 0 after "Can't read file 'xyplan.dat'" (earlier records stay).
int LoadPlanetCoordinates();
/// Cleanup: frees the table and marks it absent.
void FreePlanetCoordinates();

// ---- Accessors (planet 1 to 500, else KitAssert) ---------------------------
///@{
/// A coordinate of the planet, as stored; 0 before loading.
uint16_t PlanetX(uint16_t planet);
uint16_t PlanetY(uint16_t planet);
///@}

/// The 501 slots of the table (slot 0 unused), created empty if absent.
PlanetLocation* PlanetLocationTable();

}  // namespace hostkit
