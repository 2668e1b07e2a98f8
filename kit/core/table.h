/// @file
/// The pieces every data module builds its table from.
///
/// A SlotTable is a module's block of Count + 1 records, slot n holding record
/// n (slot 0 unused). The block is created zero-filled on first use, with the
/// module's cleanup registered once per kit start; the cleanup frees it with
/// FreeSlotTable, and the next use creates it again.
///
/// A failed check must name the module that asked, not this header: checks
/// here take the caller's file and line, and the macros below pass them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "doscvt.h"
#include "lifecycle.h"
#include "message.h"

namespace hostkit {

// ---- Tables ----------------------------------------------------------------
/// A data module's table of records 1 to Count (slot 0 unused), created
/// zero-filled on first use with its cleanup registered once per start.
template <typename T, uint16_t Count>
struct SlotTable {
    CleanupFunction Cleanup;  ///< the module's own, registered with the block
    T* Block = nullptr;       ///< null until first use
};

/// The block, created on first use.
template <typename T, uint16_t Count>
T* TableRecords(SlotTable<T, Count>& table) {
    if (!table.Block) {
        // T may itself be a pointer (a table of per-slot records): sizeof(T) is meant.
        table.Block = static_cast<T*>(
            AllocZeroed(Count + 1u, sizeof(T)));  // NOLINT(bugprone-sizeof-expression)
        AddCleanupOnce(table.Cleanup);
    }
    return table.Block;
}

/// Releases the block; the next use creates it afresh.
template <typename T, uint16_t Count>
void FreeSlotTable(SlotTable<T, Count>& table) {
    KitFree(table.Block);
    table.Block = nullptr;
}

/// Record `n`; a number outside 1 to Count ends the run through KitAssert(file, line).
template <typename T, uint16_t Count>
T& TableSlotAt(SlotTable<T, Count>& table, uint32_t n, const char* file, int line) {
    T* records = TableRecords(table);
    if (n < 1 || n > Count) KIT_ASSERT_AT(file, line, "n >= 1 && n <= Count");
    return records[n];
}

/// Record `n` of `table`, the check naming the calling module's file and line.
#define TABLE_SLOT(table, n) ::hostkit::TableSlotAt((table), (n), __FILE_NAME__, __LINE__)

// ---- Files -----------------------------------------------------------------
/// A module's file: its name, where to look (FO_ flags) and the message for a
/// file that ends too early (null: "Can't read file '<name>'").
struct TableFile {
    const char* Name;                        ///< as the kit asks for it, in lower case
    int Flags;                               ///< FO_ flags for OpenGameFile
    const char* ShortFileMessage = nullptr;  ///< the whole message, or null for the usual one
};

/// The message for `file` ending too early.
void ReportShortFile(const TableFile& file);

/// Opens `file` and reads `count` records through the layout into `records`
/// (`recordSize` bytes apart). 1 when all were read; 0 for an optional file
/// that is not there, or after the message of a short file: the records read
/// stay, and so does what was read of the last one.
int LoadRecords(const TableFile& file, const FieldDescriptor* layout, uint16_t fields,
                void* records, size_t recordSize, uint16_t count);

/// Records 1 to Count of the table from the file.
template <typename T, uint16_t Count, std::size_t N>
int LoadSlotTable(SlotTable<T, Count>& table, const TableFile& file,
                  const std::array<FieldDescriptor, N>& layout) {
    T* records = TableRecords(table);
    return LoadRecords(file, layout.data(), static_cast<uint16_t>(N), records + 1, sizeof(T),
                       Count);
}

/// Reads `count` records through the layout, each into a fresh zero-filled
/// record handed to `take` with its number (1 to count) once complete. 1 when
/// all were read; 0 after the message of a short file. The stream stays open.
template <typename T, std::size_t N>
int ReadEachRecord(FILE* stream, const TableFile& file,
                   const std::array<FieldDescriptor, N>& layout, uint16_t count,
                   void (*take)(uint16_t n, const T& record)) {
    // A few records per read. Each slot is zero-filled once: reading writes
    // the same members every time, so every record handed on is a fresh one
    // with the fields read.
    constexpr uint16_t kBatch = 32;
    T batch[kBatch]{};
    for (uint16_t first = 1; first <= count;) {
        uint16_t want =
            static_cast<uint16_t>(count - first + 1 < kBatch ? count - first + 1 : kBatch);
        uint16_t got =
            ReadRecords(layout.data(), static_cast<uint16_t>(N), batch, sizeof(T), want, stream);
        for (uint16_t k = 0; k < got; ++k) take(static_cast<uint16_t>(first + k), batch[k]);
        if (got < want) {
            ReportShortFile(file);
            return 0;
        }
        first = static_cast<uint16_t>(first + want);
    }
    return 1;
}

/// The 16-bit word some host files keep before (or after) their records.
struct FileWord {
    uint16_t Value;  ///< as stored, little-endian in the file
};
/// The file layout of a FileWord, for ReadRecord/WriteRecord.
inline constexpr auto FileWordLayout = LayoutBuilder<1>().Int16(offsetof(FileWord, Value)).Build();

/// 1 and the word into `*place`; 0 and 0 when the stream ends first.
int ReadFileWord(FILE* stream, uint16_t* place);
/// The same, with the message of a short file when it ends first.
int ReadLeadingWord(FILE* stream, const TableFile& file, uint16_t* place);

// ---- Text fields -----------------------------------------------------------
/// The `width` characters of a fixed-width field (trailing spaces kept) and a
/// terminator into `dest` (width + 1 bytes); returns `dest`.
char* CopyFieldText(const char* field, size_t width, char* dest);

/// CopyFieldText for a field declared as an array: its width is the array's.
template <std::size_t W>
char* CopyFieldText(const char (&field)[W], char* dest) {
    return CopyFieldText(field, W, dest);
}

/// As above, into `spare` when `dest` is null: the module's buffer, which the
/// next call overwrites.
template <std::size_t W>
char* CopyFieldText(const char (&field)[W], char* dest, char (&spare)[W + 1]) {
    return CopyFieldText(field, W, dest ? dest : spare);
}

/// The characters of `text` up to the field's width, the rest spaces.
void StoreFieldText(char* field, size_t width, const char* text);

/// StoreFieldText for a field declared as an array.
template <std::size_t W>
void StoreFieldText(char (&field)[W], const char* text) {
    StoreFieldText(field, W, text);
}

}  // namespace hostkit
