/// @file
/// Planet names: the 20-character name of each of the 500 planets, from the
/// shared specification file planet.nm (game directory, else root directory).
///
/// Names are kept as in the file: space-padded, without terminator. They are
/// served by planet number through PlanetName of the planet module, which
/// reads the table directly. Before loading, every name is empty (zero bytes).
#pragma once

#include <cstddef>
#include <cstdint>

#include "../core/fields.h"

namespace hostkit {

/// Characters of a stored planet name; the field has no terminator.
inline constexpr size_t PlanetNameLength = 20;
/// One name as stored: space-padded, without terminator.
using PlanetNameField = char[PlanetNameLength];

/// The field of a PlanetNameField, a record of planet.nm.
inline constexpr FieldDecl PlanetNameFields[] = {
    FieldText("name", 0, PlanetNameLength).Describe("The planet's name."),
};
/// The file layout of a PlanetNameField, for ReadRecord/WriteRecord.
inline constexpr auto PlanetNameLayout = LayoutOf<1>(PlanetNameFields);

// ---- Loading ---------------------------------------------------------------
/// 1 on success; 0 after "Can't read file 'planet.nm'" (bytes read stay).
int LoadPlanetNames();
/// Cleanup: frees the table and marks it absent.
void FreePlanetNames();

/// The 501 name fields (slot 0 unused), created empty if absent.
PlanetNameField* PlanetNameTable();

}  // namespace hostkit
