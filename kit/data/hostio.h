/// @file
/// The turn header: time stamp and turn number of the last host run, read from
/// the optional nextturn.hst in the game directory.
///
/// LoadTurnHeader never fails; a missing or short file sets TurnHeaderMissing
/// and leaves the header all zero. The header is static and needs no cleanup.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../core/doscvt.h"
#include "../core/fields.h"

namespace hostkit {

/// The record of nextturn.hst; auxdata.hst carries a copy of it.
struct TurnHeader {
    char Timestamp[18];   ///< compared byte for byte, never interpreted
    uint16_t TurnNumber;  ///< 0 when nextturn.hst is missing
};
static_assert(sizeof(TurnHeader) == 20);

/// The fields of TurnHeader in file order.
inline constexpr FieldDecl TurnHeaderFields[] = {
    FieldText("timestamp", offsetof(TurnHeader, Timestamp), 18)
        .Describe("Time stamp of the host run, MM-DD-YYYYhh:mm:ss."),
    FieldInt16("turn_number", offsetof(TurnHeader, TurnNumber)).Describe("The turn number."),
};

/// The file layout of TurnHeader, for ReadRecord/WriteRecord.
inline constexpr auto TurnHeaderLayout = LayoutOf<2>(TurnHeaderFields);
static_assert(LayoutFileSize(TurnHeaderLayout) == 20);

/// Set when nextturn.hst was missing or short; never cleared during a run.
extern int TurnHeaderMissing;

/// Always 1.
int LoadTurnHeader();
/// The whole record, 20 bytes as in the file.
const TurnHeader* GetTurnHeader();
/// The same record, to change in place.
TurnHeader* TurnHeaderBlock();
/// The turn of the last host run; 0 when nextturn.hst is missing or short.
uint16_t GetTurnNumber();
/// The 18 time-stamp bytes into `buffer` (required), without terminator;
/// returns `buffer`.
char* CopyTurnTimestamp(char* buffer);

}  // namespace hostkit
