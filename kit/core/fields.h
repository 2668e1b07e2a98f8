/// @file
/// Field declarations: one table per record kind that says, for each field of
/// a host file record, its name, how the file stores it, where the in-memory
/// record holds it, what it means and which values an edit may give it.
///
/// The codec's layout tables are derived from these at compile time, so a
/// field is declared once:
///
///   inline constexpr FieldDecl MineFields[] = {
///       FieldInt16("x", offsetof(MinefieldRecord, X)).Coordinate().Describe("..."), ...};
///   inline constexpr auto MinefieldRecordLayout = LayoutOf<5>(MineFields);
///
/// Tools (dump, set, restore, the Python module) read and write fields through
/// the declaration: FieldElement, StoreFieldElement, CheckFieldElement,
/// ParseFieldElement, FieldTextUtf8, StoreFieldTextUtf8. Results are 1/0 with
/// a message into the caller's buffer; nothing here throws.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "doscvt.h"

namespace hostkit {

/// What a field's value means, for showing and checking it.
enum FieldMeaning : uint32_t {
    MEANING_NUMBER = 0,       ///< a count, amount or code
    MEANING_TEXT = 1,         ///< code page text, space-padded (FIELD_BYTES)
    MEANING_BYTES = 2,        ///< raw bytes shown as numbers 0 to 255 (FIELD_BYTES)
    MEANING_PLAYER = 3,       ///< a player number; 0: none
    MEANING_PLAYER_MASK = 4,  ///< bit p set for player p
    MEANING_COORDINATE = 5,   ///< a map coordinate
    MEANING_ENUM = 6,         ///< one of the values of Names
    MEANING_RESERVED = 7,     ///< kept as read, not interpreted (numbers or bytes)
    MEANING_RECORDS = 8,      ///< bytes that hold the records of another kind (Group)
};

/// Flags of a FieldDecl.
enum FieldFlag : uint32_t {
    FIELD_SIGNED = 1u << 0,     ///< the member is a signed integer
    FIELD_READ_ONLY = 1u << 1,  ///< an edit may not change it
    /// Tools show a looked-up name beside it: an owner's race adjective, a
    /// hull's name.
    FIELD_SHOWS_NAME = 1u << 2,
    FIELD_SECRET = 1u << 3,     ///< never shown (scrambled passwords)
    FIELD_NO_MEMBER = 1u << 4,  ///< no member in this record (MEANING_RECORDS)
};

/// One named value of an enumeration.
struct FieldValueName {
    int64_t Value;     ///< the stored value
    const char* Name;  ///< as tools show it and accept it
};

/// One field of a record kind. Build with the makers below (FieldInt16, ...).
struct FieldDecl {
    const char* Name;   ///< snake_case: the dump key, the Python attribute, set's field
    uint32_t Kind;      ///< FieldKind of each element
    uint32_t Position;  ///< offsetof the member (first element)
    uint32_t Count;     ///< numeric kinds: elements; FIELD_BYTES: byte length
    uint32_t Meaning;   ///< a FieldMeaning
    int64_t Low;        ///< lowest value an edit may give an element
    int64_t High;       ///< highest value an edit may give an element
    const FieldValueName* Names = nullptr;  ///< MEANING_ENUM: the values
    uint32_t NameCount = 0;                 ///< entries of Names
    const char* Group = nullptr;  ///< nested object ("build", "turn"); MEANING_RECORDS: the kind
    uint32_t Flags = 0;           ///< FieldFlag bits
    const char* Description = nullptr;  ///< one line
    uint32_t Columns = 0;  ///< an array shown as rows of this many elements; 0: one row

    // Modifiers, for the declaration tables: each returns a changed copy.
    /// Values an edit may give each element, `low` to `high`.
    constexpr FieldDecl Range(int64_t low, int64_t high) const {
        FieldDecl d = *this;
        d.Low = low;
        d.High = high;
        return d;
    }
    /// The FieldMeaning `meaning`.
    constexpr FieldDecl As(uint32_t meaning) const {
        FieldDecl d = *this;
        d.Meaning = meaning;
        return d;
    }
    /// A player number 0 (none) to 11.
    constexpr FieldDecl Player() const { return As(MEANING_PLAYER).Range(0, 11); }
    /// Bit p set for player p.
    constexpr FieldDecl PlayerMask() const { return As(MEANING_PLAYER_MASK); }
    /// A map coordinate, 0 to 10000 unless a Range follows.
    constexpr FieldDecl Coordinate() const { return As(MEANING_COORDINATE).Range(0, 10000); }
    /// Kept as read, not interpreted.
    constexpr FieldDecl Reserved() const { return As(MEANING_RESERVED); }
    /// One of `names`; the edit range spans their values.
    template <std::size_t N>
    constexpr FieldDecl Enum(const FieldValueName (&names)[N]) const {
        FieldDecl d = As(MEANING_ENUM);
        d.Names = names;
        d.NameCount = static_cast<uint32_t>(N);
        d.Low = names[0].Value;
        d.High = names[0].Value;
        for (std::size_t i = 1; i < N; ++i) {
            if (names[i].Value < d.Low) d.Low = names[i].Value;
            if (names[i].Value > d.High) d.High = names[i].Value;
        }
        return d;
    }
    /// Shown inside the nested object `group`.
    constexpr FieldDecl InGroup(const char* group) const {
        FieldDecl d = *this;
        d.Group = group;
        return d;
    }
    /// FieldFlag bits `flags` added.
    constexpr FieldDecl With(uint32_t flags) const {
        FieldDecl d = *this;
        d.Flags |= flags;
        return d;
    }
    /// An edit may not change it.
    constexpr FieldDecl ReadOnly() const { return With(FIELD_READ_ONLY); }
    /// Tools show a looked-up name beside it.
    constexpr FieldDecl ShowsName() const { return With(FIELD_SHOWS_NAME); }
    /// Never shown.
    constexpr FieldDecl Secret() const { return With(FIELD_SECRET); }
    /// An array that tools show as rows of `columns` elements (a matrix).
    constexpr FieldDecl InRows(uint32_t columns) const {
        FieldDecl d = *this;
        d.Columns = columns;
        return d;
    }
    /// The one-line description `text`.
    constexpr FieldDecl Describe(const char* text) const {
        FieldDecl d = *this;
        d.Description = text;
        return d;
    }
};

// ---- Makers ------------------------------------------------------------------
/// `count` unsigned 16-bit members, 2 bytes each in the file.
constexpr FieldDecl FieldInt16(const char* name, std::size_t position, uint32_t count = 1) {
    return FieldDecl{name, FIELD_INT16, static_cast<uint32_t>(position), count, MEANING_NUMBER,
                     0,    0xFFFF};
}
/// `count` signed 16-bit members.
constexpr FieldDecl FieldSigned16(const char* name, std::size_t position, uint32_t count = 1) {
    return FieldInt16(name, position, count).Range(-32768, 32767).With(FIELD_SIGNED);
}
/// `count` unsigned 32-bit members, 4 bytes each in the file.
constexpr FieldDecl FieldInt32(const char* name, std::size_t position, uint32_t count = 1) {
    return FieldDecl{name, FIELD_INT32, static_cast<uint32_t>(position), count, MEANING_NUMBER,
                     0,    0xFFFFFFFFll};
}
/// `count` unsigned 32-bit members stored in 2 bytes each: only 0 to 65535
/// survive a write.
constexpr FieldDecl FieldInt16As32(const char* name, std::size_t position, uint32_t count = 1) {
    return FieldDecl{
        name, FIELD_INT16_AS_32, static_cast<uint32_t>(position), count, MEANING_NUMBER, 0, 0xFFFF};
}
/// A space-padded text of `length` bytes.
constexpr FieldDecl FieldText(const char* name, std::size_t position, uint32_t length) {
    return FieldDecl{name, FIELD_BYTES, static_cast<uint32_t>(position), length, MEANING_TEXT, 0,
                     0};
}
/// `length` bytes, each an element 0 to 255.
constexpr FieldDecl FieldBytes(const char* name, std::size_t position, uint32_t length) {
    return FieldDecl{name, FIELD_BYTES, static_cast<uint32_t>(position), length, MEANING_BYTES,
                     0,    0xFF};
}
/// `length` file bytes that hold the records of the kind named `kind`; the
/// record has no member for them.
constexpr FieldDecl FieldRecords(const char* name, const char* kind, uint32_t length) {
    return FieldDecl{name, FIELD_BYTES, 0, length, MEANING_RECORDS, 0, 0}.InGroup(kind).With(
        FIELD_NO_MEMBER | FIELD_READ_ONLY);
}

// ---- Sizes -------------------------------------------------------------------
/// 1 for a field whose value is a text (MEANING_TEXT).
constexpr int IsTextField(const FieldDecl& f) { return f.Meaning == MEANING_TEXT; }
/// Elements of a numeric field; a FIELD_BYTES field's elements are its bytes.
constexpr uint32_t FieldElements(const FieldDecl& f) { return f.Count; }
/// Bytes of one element in memory.
constexpr uint32_t FieldMemberWidth(const FieldDecl& f) {
    switch (f.Kind) {
        case FIELD_BYTES: return 1;
        case FIELD_INT16: return 2;
        default: return 4;
    }
}
/// Bytes of the whole field in memory (0 for FIELD_NO_MEMBER).
constexpr uint32_t FieldMemorySize(const FieldDecl& f) {
    return (f.Flags & FIELD_NO_MEMBER) ? 0 : FieldMemberWidth(f) * f.Count;
}
/// Bytes of one element in the file.
constexpr uint32_t FieldElementFileWidth(const FieldDecl& f) {
    switch (f.Kind) {
        case FIELD_BYTES: return 1;
        case FIELD_INT32: return 4;
        default: return 2;
    }
}
/// Bytes of the whole field in the file.
constexpr uint32_t FieldFileSize(const FieldDecl& f) { return FieldElementFileWidth(f) * f.Count; }
/// Entries the field takes in a layout table: one for FIELD_BYTES, one per
/// element otherwise, none without a member.
constexpr uint32_t FieldLayoutEntries(const FieldDecl& f) {
    if (f.Flags & FIELD_NO_MEMBER) return 0;
    return f.Kind == FIELD_BYTES ? 1 : f.Count;
}
/// The layout entry of element `i` (FIELD_BYTES: the whole field), for the
/// codec to move that element alone.
constexpr FieldDescriptor FieldElementDescriptor(const FieldDecl& f, uint32_t i) {
    if (f.Kind == FIELD_BYTES) return FieldDescriptor{f.Position, f.Count, FIELD_BYTES};
    return FieldDescriptor{f.Position + i * FieldMemberWidth(f), 1, f.Kind};
}
/// Bytes of a record of the declaration in its file.
template <std::size_t M>
constexpr uint32_t DeclaredFileSize(const FieldDecl (&fields)[M]) {
    uint32_t size = 0;
    for (const FieldDecl& f : fields) size += FieldFileSize(f);
    return size;
}

/// The codec's layout table of a declaration, in declaration order; N must be
/// the number of entries (a wrong N stops the compile). Fields without a
/// member are left out.
template <std::size_t N, std::size_t M>
constexpr std::array<FieldDescriptor, N> LayoutOf(const FieldDecl (&fields)[M]) {
    std::array<FieldDescriptor, N> table{};
    std::size_t used = 0;
    for (const FieldDecl& f : fields) {
        for (uint32_t i = 0; i < FieldLayoutEntries(f); ++i) {
            if (used >= N) LayoutEntryCountMismatch();
            table[used++] = FieldElementDescriptor(f, i);
        }
    }
    if (used != N) LayoutEntryCountMismatch();
    return table;
}

// ---- Access by declaration -----------------------------------------------------
/// Element `i` (below Count) of the field in `record`, widened by the member's
/// width and signedness; a FIELD_BYTES element is its byte, 0 to 255. 0 for a
/// field without a member or an index out of range.
int64_t FieldElement(const FieldDecl& field, const void* record, uint32_t i);
/// Stores the low bits of `value` in element `i`; no check (CheckFieldElement
/// first). Does nothing for a field without a member or an index out of range.
void StoreFieldElement(const FieldDecl& field, void* record, uint32_t i, int64_t value);
/// 1 when an edit may give an element `value`; else 0 and why into `why`
/// ("owner must be 0 to 11", "type must be normal (0) or web (1)", "name is
/// a text", "major_version is read-only").
int CheckFieldElement(const FieldDecl& field, int64_t value, char* why, size_t whySize);
/// A text as an element's value: a decimal number (a leading sign allowed) or,
/// for an enumeration, one of its names (case ignored); the value must pass
/// CheckFieldElement. 1 and *value set, or 0 and why.
int ParseFieldElement(const FieldDecl& field, const char* text, int64_t* value, char* why,
                      size_t whySize);
/// The name of `value` in the field's enumeration, or null.
const char* FieldValueNameOf(const FieldDecl& field, int64_t value);

/// A text field of `record` as UTF-8 without its padding (trailing blanks and
/// zero bytes; the text ends at a zero byte) into `dest`, always terminated
/// when destSize is not 0 (Cp437Utf8Size(Count) bytes are always enough).
/// Returns the length written; 0 for a field that is no text.
size_t FieldTextUtf8(const FieldDecl& field, const void* record, char* dest, size_t destSize);
/// Stores UTF-8 `utf8` into the text field, in the code page, padded with
/// spaces. Refused (0, why, the record unchanged): no text field, read-only,
/// not valid UTF-8, a character the code page cannot hold, or longer than the
/// field.
int StoreFieldTextUtf8(const FieldDecl& field, void* record, const char* utf8, char* why,
                       size_t whySize);

}  // namespace hostkit
