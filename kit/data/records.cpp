#include "kit/data/records.h"

#include <cstring>

#include "kit/core/limits.h"
#include "kit/data/loadseq.h"
#include "kit/data/ship.h"

namespace hostkit {

namespace {

template <std::size_t M>
constexpr uint16_t CountOf(const FieldDecl (&)[M]) {
    return static_cast<uint16_t>(M);
}

// ---- Stored records and their use --------------------------------------------

void* ShipSlot(uint16_t n) { return n >= 1 && n <= MaxShips ? &ShipTable()[n] : nullptr; }
int ShipUsed(uint16_t n) { return IsShipInUse(n); }

constexpr RecordKind kKinds[] = {
    {"ship", LOAD_STEP_SHIP, ShipFields, CountOf(ShipFields), 1, MaxShips, 2,
     DeclaredFileSize(ShipFields), 0, ShipSlot, ShipUsed, "A ship slot of ship.hst."},
};

}  // namespace

std::span<const RecordKind> RecordKinds() { return kKinds; }

const RecordKind* FindRecordKind(const char* name) {
    if (!name) return nullptr;
    for (const RecordKind& k : kKinds)
        if (strcmp(k.Name, name) == 0) return &k;
    return nullptr;
}

const FieldDecl* FindField(const RecordKind* kind, const char* name) {
    if (!kind || !name) return nullptr;
    for (uint16_t i = 0; i < kind->FieldCount; ++i)
        if (strcmp(kind->Fields[i].Name, name) == 0) return &kind->Fields[i];
    return nullptr;
}

int FieldIndex(const RecordKind* kind, const FieldDecl* field) {
    if (!kind || !field || field < kind->Fields || field >= kind->Fields + kind->FieldCount)
        return -1;
    return static_cast<int>(field - kind->Fields);
}

uint32_t RecordFileOffset(const RecordKind* kind, uint16_t number) {
    return FieldFileOffset(kind, 0, number, 0);
}

uint32_t FieldFileOffset(const RecordKind* kind, uint16_t fieldIndex, uint16_t number,
                         uint32_t element) {
    if (!kind || fieldIndex >= kind->FieldCount) return 0;
    const uint32_t index = number >= kind->First ? uint32_t{number} - kind->First : 0;
    uint32_t offset = kind->FileOffset;
    const FieldDecl& field = kind->Fields[fieldIndex];
    if (kind->Flags & RECORDS_BY_COLUMN) {
        // Every record's earlier fields come first, then this field's column.
        for (uint16_t f = 0; f < fieldIndex; ++f)
            offset += FieldFileSize(kind->Fields[f]) * RecordCount(*kind);
        offset += index * FieldFileSize(field);
    } else {
        offset += index * kind->FileRecordSize;
        for (uint16_t f = 0; f < fieldIndex; ++f) offset += FieldFileSize(kind->Fields[f]);
    }
    return offset + element * FieldElementFileWidth(field);
}

uint32_t RecordsFileEnd(const RecordKind* kind) {
    if (!kind) return 0;
    return kind->FileOffset + kind->FileRecordSize * RecordCount(*kind);
}

}  // namespace hostkit
