/// @file
/// The record codec: binary records of the host's files, field by field.
///
/// A layout table lists the fields of a file record in file order; each entry
/// names a member of the in-memory record by its byte position (always taken
/// with offsetof) and how the file stores it. Records are packed, little-endian.
/// Build a table at compile time with LayoutBuilder:
///
///   inline constexpr auto MineLayout = LayoutBuilder<5>()
///       .Int16(offsetof(MinefieldRecord, X)) ... .Build();
///   ReadRecord(MineLayout.data(), MineLayout.size(), &rec, stream);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace hostkit {

/// How a field is stored in the file and held in memory.
enum FieldKind : uint32_t {
    FIELD_BYTES = 0,        ///< length bytes copied unchanged
    FIELD_INT16 = 1,        ///< 2 bytes into a 16-bit member
    FIELD_INT32 = 2,        ///< 4 bytes into a 32-bit member
    FIELD_INT16_AS_32 = 3,  ///< 2 bytes zero-extended into a 32-bit member
};

/// One entry of a layout table: a member of the in-memory record and how the
/// file stores it. A table lists the fields in file order, packed.
struct FieldDescriptor {
    uint32_t Position;  ///< byte offset of the member in the in-memory record
    uint32_t Length;    ///< FIELD_BYTES: byte count (low 16 bits); else 1
    uint32_t Kind;      ///< a FieldKind
};

// ---- Codec -----------------------------------------------------------------
/// 1 when every field was read; 0 on a short read (earlier members stay set).
int ReadRecord(const FieldDescriptor* table, uint16_t count, void* record, FILE* stream);
/// Up to `n` records, `recordSize` bytes apart, as n calls of ReadRecord
/// would read them: returns the count read completely; after a short read the
/// next record holds what ReadRecord stores of a cut record.
uint16_t ReadRecords(const FieldDescriptor* table, uint16_t count, void* records, size_t recordSize,
                     uint16_t n, FILE* stream);
/// 1 when every field was written; 0 on a failed write.
int WriteRecord(const FieldDescriptor* table, uint16_t count, const void* record, FILE* stream);
/// The file bytes of one field of `record`, as WriteRecord writes them, into
/// `out` (FieldFileWidth(field) bytes, returned); an unknown kind is a fault.
uint32_t EncodeField(const FieldDescriptor& field, const void* record, unsigned char* out);
///@{
/// Little-endian file order to host order, in place (nothing on a
/// little-endian host).
void ConvertArray16(uint16_t* values, size_t count);
void ConvertArray32(uint32_t* values, size_t count);
///@}

// ---- Building layout tables ------------------------------------------------
/// Bytes a field occupies in the file.
constexpr uint32_t FieldFileWidth(const FieldDescriptor& f) {
    switch (f.Kind) {
        case FIELD_BYTES: return f.Length & 0xFFFFu;
        case FIELD_INT32: return 4;
        default: return 2;
    }
}

/// Bytes a record of the layout occupies in the file.
template <std::size_t N>
constexpr uint32_t LayoutFileSize(const std::array<FieldDescriptor, N>& table) {
    uint32_t size = 0;
    for (const auto& f : table) size += FieldFileWidth(f);
    return size;
}

/// Never defined: reaching it in a constant expression stops the compile.
void LayoutEntryCountMismatch();

/// Builds a layout table of exactly N entries at compile time, in file order:
/// `LayoutBuilder<3>().Int16(offsetof(R, A)).Bytes(offsetof(R, B), 20)...Build()`.
template <std::size_t N>
class LayoutBuilder {
public:
    /// `length` bytes copied unchanged into the member at `position`.
    constexpr LayoutBuilder& Bytes(std::size_t position, uint32_t length) {
        return Add(position, length, FIELD_BYTES);
    }
    /// n consecutive 16-bit members starting at `position`.
    constexpr LayoutBuilder& Int16(std::size_t position, std::size_t n = 1) {
        for (std::size_t i = 0; i < n; ++i) Add(position + 2 * i, 1, FIELD_INT16);
        return *this;
    }
    /// n consecutive 32-bit members.
    constexpr LayoutBuilder& Int32(std::size_t position, std::size_t n = 1) {
        for (std::size_t i = 0; i < n; ++i) Add(position + 4 * i, 1, FIELD_INT32);
        return *this;
    }
    /// n consecutive 32-bit members, each stored in 16 bits in the file.
    constexpr LayoutBuilder& Int16As32(std::size_t position, std::size_t n = 1) {
        for (std::size_t i = 0; i < n; ++i) Add(position + 4 * i, 1, FIELD_INT16_AS_32);
        return *this;
    }
    /// The table; fewer than N entries stop the compile.
    constexpr std::array<FieldDescriptor, N> Build() const {
        if (used_ != N) LayoutEntryCountMismatch();
        return fields_;
    }

private:
    constexpr LayoutBuilder& Add(std::size_t position, uint32_t length, uint32_t kind) {
        if (used_ >= N) LayoutEntryCountMismatch();
        fields_[used_++] = FieldDescriptor{static_cast<uint32_t>(position), length, kind};
        return *this;
    }
    std::array<FieldDescriptor, N> fields_{};
    std::size_t used_ = 0;
};

}  // namespace hostkit
