/// @file
/// The record kinds of the host's binary files: for each kind its name, its
/// file (a row of LoadSteps), its field declarations, its record numbers,
/// where its records lie in the file, and the kit's stored record of a number.
///
/// Tools that show, edit or save records walk this table instead of naming
/// fields by hand: RecordKinds() for all, FindRecordKind("ship") for one,
/// FindField(kind, "owner") for a field. A record's file bytes are found with
/// RecordFileOffset/FieldFileOffset; a kind with RECORDS_BY_COLUMN (race.nm)
/// keeps each field of all records together, one column after the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "../core/fields.h"

namespace hostkit {

/// Flags of a RecordKind.
enum RecordKindFlag : uint32_t {
    /// The file holds field 0 of every record, then field 1 of every record, ...
    RECORDS_BY_COLUMN = 1u << 0,
    /// Bytes around a file's records (a leading or trailing word), not records.
    RECORDS_FRAME = 1u << 1,
    /// The records lie inside a record of another kind (the build queue in
    /// auxdata.hst).
    RECORDS_NESTED = 1u << 2,
};

/// One kind of record of a host file.
struct RecordKind {
    const char* Name;         ///< "ship", "planet", ...: the name tools use
    uint16_t Step;            ///< the LoadStepRow of its file
    const FieldDecl* Fields;  ///< its fields, in file order
    uint16_t FieldCount;      ///< entries of Fields
    uint16_t First;           ///< lowest record number (ship 1, build queue entry 1, header 1)
    uint16_t Last;            ///< highest record number
    uint32_t FileOffset;      ///< where record First starts in the file
    uint32_t FileRecordSize;  ///< bytes of one record in the file (the sum of its fields)
    uint32_t RecordSize;      ///< bytes of the kit's in-memory record (for copies of it)
    uint32_t Flags;           ///< RecordKindFlag bits
    /// The kit's stored record of a number First to Last, raw, whether in use
    /// or not (created empty when the module holds none yet); null for a
    /// number outside.
    void* (*Record)(uint16_t number);
    /// 1 when the record holds something (what dump shows as in_use); 0 for a
    /// number outside First to Last.
    int (*InUse)(uint16_t number);
    const char* Description;  ///< one line
};

/// Every record kind, in LoadSteps order of their files (a file's frame kinds
/// after its records).
std::span<const RecordKind> RecordKinds();
/// The kind named `name` (exactly), or null.
const RecordKind* FindRecordKind(const char* name);
/// The kind's field named `name` (exactly), or null.
const FieldDecl* FindField(const RecordKind* kind, const char* name);
/// Index of `field` in the kind's Fields, or -1.
int FieldIndex(const RecordKind* kind, const FieldDecl* field);

/// Records of the kind: Last - First + 1.
constexpr uint32_t RecordCount(const RecordKind& kind) {
    return uint32_t{kind.Last} - kind.First + 1u;
}
/// Byte offset in the file of record `number`'s first field (by column: of its
/// first field's column entry).
uint32_t RecordFileOffset(const RecordKind* kind, uint16_t number);
/// Byte offset in the file of element `element` of field `fieldIndex` of
/// record `number`; for a FIELD_BYTES field element 0 is the field's start.
uint32_t FieldFileOffset(const RecordKind* kind, uint16_t fieldIndex, uint16_t number,
                         uint32_t element = 0);
/// Bytes of the file up to the end of the kind's last record.
uint32_t RecordsFileEnd(const RecordKind* kind);

}  // namespace hostkit
