/// @file
/// Race names: a long name, a short name and an adjective for each of the 11
/// races, loaded from race.nm.
///
/// Names are trimmed of trailing spaces on load and kept as separate strings
/// ("NoName" for an all-blank field). The getters return the stored name and,
/// with a destination, copy it there too. A race outside 1 to 11, or a race
/// whose names are not loaded, reads as an empty name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../core/fields.h"
#include "../core/limits.h"

namespace hostkit {

/// Bytes of race.nm: the long names, short names and adjectives of races 1 to
/// 11 (30, 20 and 12 bytes each), one group after the other.
inline constexpr size_t RaceNamesFileSize = 682;

/// One race's three names as stored: space-padded, without terminator (the
/// file's bytes, or what a setter or an edit stored). The getters show them
/// trimmed.
struct RaceNameRecord {
    char LongName[30];   ///< the race's long name
    char ShortName[20];  ///< its short name
    char Adjective[12];  ///< its adjective
};

/// The fields of RaceNameRecord. race.nm holds them by column: every long
/// name, then every short name, then every adjective.
inline constexpr FieldDecl RaceNameFields[] = {
    FieldText("long_name", offsetof(RaceNameRecord, LongName), 30).Describe("The long name."),
    FieldText("short_name", offsetof(RaceNameRecord, ShortName), 20).Describe("The short name."),
    FieldText("adjective", offsetof(RaceNameRecord, Adjective), 12).Describe("The adjective."),
};
static_assert(DeclaredFileSize(RaceNameFields) * MaxPlayers == RaceNamesFileSize);

// ---- Loading ---------------------------------------------------------------
/// race.nm, game directory first, then root; 1 on success, 0 when short (then
/// no name is stored).
int LoadRaceNames();

// ---- Names -----------------------------------------------------------------
///@{
/// The race's long name, short name or adjective; a copy goes to `dest`
/// unless null (31, 21 and 13 bytes).
const char* RaceLongName(uint16_t race, char* dest);
const char* RaceShortName(uint16_t race, char* dest);
const char* RaceAdjective(uint16_t race, char* dest);
///@}
///@{
/// Store at most 30, 20 and 12 characters of `text` (required) for race 1 to
/// 11; a race whose names were not loaded gets its name created here.
void SetRaceLongName(uint16_t race, const char* text);
void SetRaceShortName(uint16_t race, const char* text);
void SetRaceAdjective(uint16_t race, const char* text);
///@}
/// The stored names of race 1 to 11 (else KitAssert), to read or change in
/// place; the getters show a change from their next call.
RaceNameRecord* RaceNameRecordOf(uint16_t race);

}  // namespace hostkit
