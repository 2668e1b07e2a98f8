/*
 * Exercises the codec that moves records between little-endian file bytes and host structs, guided
 * by tables of field descriptors. The first tests pin down single rules on a small record: byte
 * order, widening, short reads and failed writes. Later ones take layouts with long runs, gaps and
 * oversized blocks, cut the input at many lengths, and compare memory and stream position with a
 * plain decoder or with record-by-record reading. Cases expected to end the process run in an
 * isolated child and are judged by its exit status and output.
 */
#include "kit/core/doscvt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/isolate.h"

using namespace hostkit;

namespace {

// The struct differs from its file form: Owner takes four bytes here but two in the file, and the
// compiler may pad between members, so the codec must go by the offsets in the layout.
struct Sample {
    uint16_t Number;
    uint32_t Owner;
    char Code[3];
    int16_t Signed;
    uint32_t Big;
    char Name[20];
};

inline constexpr auto SampleLayout = LayoutBuilder<6>()
                                         .Int16(offsetof(Sample, Number))
                                         .Int16As32(offsetof(Sample, Owner))
                                         .Bytes(offsetof(Sample, Code), 3)
                                         .Int16(offsetof(Sample, Signed))
                                         .Int32(offsetof(Sample, Big))
                                         .Bytes(offsetof(Sample, Name), 20)
                                         .Build();
// The field widths in the file are 2 + 2 + 3 + 2 + 4 + 20 = 33 bytes.
static_assert(LayoutFileSize(SampleLayout) == 33);

// The stream reads straight from the vector's storage, so the vector must outlive it and keep its
// size. The cast is needed because fmemopen takes a non-const pointer; mode "rb" does not write
// through it.
FILE* MemoryReader(const Bytes& bytes) {
    return fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb");
}

// One whole record in file order: Number 7, Owner 3, Code "abc", Signed -1 (FF FF), Big 0x12345678
// with its low byte first, then the padded name.
Bytes SampleBytes() {
    Bytes b = {0x07, 0x00, 0x03, 0x00, 'a', 'b', 'c', 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12};
    std::string name = Padded("USS Test", 20);
    b.insert(b.end(), name.begin(), name.end());
    return b;
}

TEST(RecordCodec, ReadsLittleEndianFieldsIntoTheirMembers) {
    Bytes bytes = SampleBytes();
    FILE* f = MemoryReader(bytes);
    Sample s{};
    ASSERT_EQ(ReadRecord(SampleLayout.data(), SampleLayout.size(), &s, f), 1);
    fclose(f);
    EXPECT_EQ(s.Number, 7);
    EXPECT_EQ(s.Owner, 3u);
    EXPECT_EQ(std::string(s.Code, 3), "abc");
    EXPECT_EQ(s.Signed, -1);
    EXPECT_EQ(s.Big, 0x12345678u);
    EXPECT_EQ(std::string(s.Name, 20), Padded("USS Test", 20));
}

TEST(RecordCodec, Int16As32IsZeroExtended) {
    Bytes bytes = SampleBytes();
    // Bytes 2 and 3 hold Owner. With the top bit set, sign extension would give 0xFFFFFFFF instead
    // of 65535.
    bytes[2] = bytes[3] = 0xFF;
    FILE* f = MemoryReader(bytes);
    Sample s{};
    ASSERT_EQ(ReadRecord(SampleLayout.data(), SampleLayout.size(), &s, f), 1);
    fclose(f);
    EXPECT_EQ(s.Owner, 65535u);
}

TEST(RecordCodec, RoundTripReproducesTheFileBytes) {
    Bytes bytes = SampleBytes();
    FILE* f = MemoryReader(bytes);
    Sample s{};
    ASSERT_EQ(ReadRecord(SampleLayout.data(), SampleLayout.size(), &s, f), 1);
    fclose(f);
    EXPECT_EQ(EncodeRecord(SampleLayout, s), bytes);
}

TEST(RecordCodec, WritingKeepsOnlyLow16BitsOfAWidenedMember) {
    Sample s{};
    s.Owner = 70000;
    Bytes out = EncodeRecord(SampleLayout, s);
    // 70000 - 65536 = 4464 is what remains in the two bytes of the file.
    EXPECT_EQ(out[2] | (out[3] << 8), 4464);
}

TEST(RecordCodec, ShortReadReturnsZeroAndKeepsEarlierMembers) {
    Bytes bytes = SampleBytes();
    // Fields end at bytes 2, 4, 7, 9, 13 and 33, so these cuts fall before Number and inside
    // Number, Signed, Big and Name.
    for (size_t cut : {size_t{0}, size_t{1}, size_t{8}, size_t{12}, size_t{32}}) {
        Bytes part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        // An empty vector may have no storage and fmemopen may refuse a size of zero, so a
        // one-byte buffer stands in; that is still too short for Number.
        FILE* f = part.empty() ? fmemopen(nullptr, 1, "rb") : MemoryReader(part);
        Sample s{};
        EXPECT_EQ(ReadRecord(SampleLayout.data(), SampleLayout.size(), &s, f), 0) << cut;
        fclose(f);
        // From 7 bytes on, Number and Owner are complete, and from 9 bytes on Signed is too.
        if (cut >= 7) {
            EXPECT_EQ(s.Number, 7);
            EXPECT_EQ(s.Owner, 3u);
        }
        if (cut >= 9) {
            EXPECT_EQ(s.Signed, -1);
        }
    }
}

TEST(RecordCodec, EmptyTableReadsNothing) {
    Bytes bytes = {1, 2};
    FILE* f = MemoryReader(bytes);
    // With no fields there is nothing to store, so the null table and null record are not touched
    // and the call counts as a success. The fgetc below shows that the stream has not moved.
    EXPECT_EQ(ReadRecord(nullptr, 0, nullptr, f), 1);
    EXPECT_EQ(fgetc(f), 1);
    fclose(f);
}

TEST(RecordCodec, FailedWriteReturnsZero) {
    char buf[4];
    FILE* f = fmemopen(buf, sizeof buf, "wb");
    // Without buffering, the 33 bytes meet the 4-byte limit inside WriteRecord; a buffered stream
    // could hide the failure until fclose.
    setvbuf(f, nullptr, _IONBF, 0);
    Sample s{};
    EXPECT_EQ(WriteRecord(SampleLayout.data(), SampleLayout.size(), &s, f), 0);
    fclose(f);
}

TEST(RecordCodec, UnknownKindAsserts) {
    // A descriptor holds position, count and kind; 7 is a kind the codec does not know.
    static const FieldDescriptor bad[] = {{0, 1, 7}};
    Bytes bytes = {1, 2, 3, 4};
    ChildResult r = RunIsolated([&] {
        FILE* f = MemoryReader(bytes);
        Sample s{};
        ReadRecord(bad, 1, &s, f);
    });
    EXPECT_EQ(r.status, 255);
    // rfind with position 0 tests for a prefix, which leaves the source line number in the message
    // open.
    EXPECT_EQ(r.out.rfind("Error: Assertion failed! File: doscvt.cpp  Line: ", 0), 0u) << r.out;
    ChildResult w = RunIsolated([&] {
        Sample s{};
        WriteRecord(bad, 1, &s, stdout);
    });
    EXPECT_EQ(w.status, 255);
}

// ---- Records cut anywhere ---------------------------------------------------
// Layouts whose neighbouring fields the codec may move together, compared
// with a plain field-by-field decoding of the same bytes.

struct Runs {
    uint16_t A[4];  // adjacent 16-bit fields
    uint32_t W[3];  // adjacent widened fields
    char Name[5];
    char Pad;  // not in the file: fields after Name are not adjacent in memory
    int32_t L[2];
    uint16_t B;
    uint16_t C;  // listed before B in the file
    uint32_t Last;
};

// Number arrays yield one descriptor per element and a byte field yields one in all: 4 + 3 + 1 + 2
// + 1 + 1 + 1 + 1 = 14. The zero-length entry for Pad takes no file bytes but still sits between
// two real fields.
inline constexpr auto RunsLayout = LayoutBuilder<14>()
                                       .Int16(offsetof(Runs, A), 4)
                                       .Int16As32(offsetof(Runs, W), 3)
                                       .Bytes(offsetof(Runs, Name), 5)
                                       .Int32(offsetof(Runs, L), 2)
                                       .Int16(offsetof(Runs, C))
                                       .Int16(offsetof(Runs, B))
                                       .Bytes(offsetof(Runs, Pad), 0)
                                       .Int16As32(offsetof(Runs, Last))
                                       .Build();

struct Wide {
    uint16_t Value[90];  // more fields than any host layout
};

inline constexpr auto WideLayout = LayoutBuilder<90>().Int16(offsetof(Wide, Value), 90).Build();

struct Huge {
    uint16_t Head;
    char Block[5000];  // larger than a record buffer
    uint32_t Tail;
};

// In the file the record takes 2 + 5000 + 4 = 5006 bytes.
inline constexpr auto HugeLayout = LayoutBuilder<3>()
                                       .Int16(offsetof(Huge, Head))
                                       .Bytes(offsetof(Huge, Block), 5000)
                                       .Int32(offsetof(Huge, Tail))
                                       .Build();

// The fields lying wholly inside the first `cut` bytes, one at a time.
void ReferenceDecode(const FieldDescriptor* table, size_t count, const Bytes& file, size_t cut,
                     unsigned char* rec) {
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        const FieldDescriptor& f = table[i];
        size_t width = FieldFileWidth(f);
        const uint8_t* b = file.data() + at;
        unsigned char* m = rec + f.Position;
        // The first field that does not fit ends the decoding. A cut number leaves its member as
        // it was, unlike a cut byte field.
        if (at + width > cut) {
            // A byte field is read straight into its member: the bytes there are stay.
            if (f.Kind == FIELD_BYTES && cut > at) memcpy(m, b, cut - at);
            return;
        }
        if (f.Kind == FIELD_BYTES) {
            memcpy(m, b, width);
        } else if (f.Kind == FIELD_INT16) {
            // Shifting the bytes together gives the same value on a host of either byte order.
            uint16_t v = static_cast<uint16_t>(b[0] | (b[1] << 8));
            memcpy(m, &v, 2);
        } else {
            uint32_t v = b[0] | (b[1] << 8);
            // A widened 16-bit field skips this step, so its upper half stays zero.
            if (f.Kind == FIELD_INT32) v |= (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
            memcpy(m, &v, 4);
        }
        at += width;
    }
}

// Puts the first n bytes into a temporary file and rewinds it for reading. Unlike a memory stream
// this also works for n = 0, which gives an empty file. The result is null if no file could be
// made; the caller closes it.
FILE* FileHolding(const Bytes& bytes, size_t n) {
    FILE* f = tmpfile();
    if (f && n) fwrite(bytes.data(), 1, n, f);
    if (f) rewind(f);
    return f;
}

struct CutCase {
    const char* name;
    const FieldDescriptor* table;
    uint16_t count;
    size_t recordSize;
    std::vector<size_t> cuts;  // empty: every length from 0 to the whole record
};

TEST(RecordCodec, ShortReadStoresTheFieldsReadAndWhatThereIsOfACutByteField) {
    // The huge record is cut at chosen places: inside Head, right after it, inside Block, one byte
    // short of Block's end (5001), at its end (5002) and one byte short of the whole (5005).
    const CutCase cases[] = {
        {"sample", SampleLayout.data(), SampleLayout.size(), sizeof(Sample), {}},
        {"runs", RunsLayout.data(), RunsLayout.size(), sizeof(Runs), {}},
        {"wide", WideLayout.data(), WideLayout.size(), sizeof(Wide), {}},
        {"huge",
         HugeLayout.data(),
         HugeLayout.size(),
         sizeof(Huge),
         {0, 1, 2, 3, 4001, 5001, 5002, 5005}},
    };
    for (const CutCase& c : cases) {
        size_t fileSize = 0;
        for (uint16_t i = 0; i < c.count; ++i) fileSize += FieldFileWidth(c.table[i]);
        Bytes file(fileSize);
        // The odd factor makes the values repeat only after 256 bytes, so a field taken from a
        // nearby wrong offset shows up.
        for (size_t i = 0; i < fileSize; ++i) file[i] = static_cast<uint8_t>(i * 37 + 11);
        std::vector<size_t> cuts = c.cuts;
        if (cuts.empty())
            for (size_t n = 0; n < fileSize; ++n) cuts.push_back(n);
        cuts.push_back(fileSize);
        for (size_t cut : cuts) {
            // Both buffers start with the same filler, so a write to padding or to a member that
            // was not fully read makes them differ.
            std::vector<unsigned char> got(c.recordSize, 0xAB), want(c.recordSize, 0xAB);
            ReferenceDecode(c.table, c.count, file, cut, want.data());
            FILE* f = FileHolding(file, cut);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(ReadRecord(c.table, c.count, got.data(), f), cut == fileSize ? 1 : 0)
                << c.name << " " << cut;
            fclose(f);
            EXPECT_EQ(got, want) << c.name << " cut at " << cut;
        }
        // The whole record written back gives the same bytes.
        std::vector<unsigned char> rec(c.recordSize, 0);
        FILE* f = FileHolding(file, fileSize);
        ASSERT_EQ(ReadRecord(c.table, c.count, rec.data(), f), 1);
        fclose(f);
        EXPECT_EQ(EncodeLayout(c.table, c.count, rec.data()), file) << c.name;
    }
}

TEST(RecordCodec, ReadsConsecutiveRecordsFromOneStream) {
    Bytes file;
    for (int k = 0; k < 3; ++k) {
        Bytes one = SampleBytes();
        one[0] = static_cast<uint8_t>(k + 1);
        file.insert(file.end(), one.begin(), one.end());
    }
    // A byte after the last record shows whether the codec has consumed more of the stream than
    // its three records.
    file.push_back(0x99);
    FILE* f = FileHolding(file, file.size());
    for (int k = 0; k < 3; ++k) {
        Sample s{};
        ASSERT_EQ(ReadRecord(SampleLayout.data(), SampleLayout.size(), &s, f), 1);
        EXPECT_EQ(s.Number, k + 1);
        EXPECT_EQ(s.Big, 0x12345678u);
    }
    EXPECT_EQ(fgetc(f), 0x99);
    fclose(f);
}

// Many records at once must leave memory, the count and the stream exactly as
// one ReadRecord call per record does, wherever the file ends: inside the
// first record, across the codec's read blocks (16 KiB), after the last.
TEST(RecordCodec, ReadRecordsIsOneReadRecordPerRecord) {
    struct Many {
        const char* name;
        const FieldDescriptor* table;
        uint16_t count;
        // The distance between records in memory, which may exceed the struct; the gap must keep
        // its filler.
        size_t recordSize;
        uint16_t records;
    };
    const Many cases[] = {
        {"sample", SampleLayout.data(), SampleLayout.size(), sizeof(Sample),
         700},  // 23 KB: two blocks
        {"runs", RunsLayout.data(), RunsLayout.size(), sizeof(Runs) + 6,
         40},                                                             // records further apart
        {"huge", HugeLayout.data(), HugeLayout.size(), sizeof(Huge), 3},  // no block fits one
    };
    for (const Many& c : cases) {
        size_t size = 0;
        for (uint16_t i = 0; i < c.count; ++i) size += FieldFileWidth(c.table[i]);
        const size_t whole = size * c.records;
        // The extra byte allows a cut just past the last record, where reading must still stop at
        // the record's end.
        Bytes file(whole + 1);
        for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 41 + 3);
        std::vector<size_t> cuts;
        // Tries each length up to one byte past the second record, or up to 199 for large records.
        for (size_t n = 0; n <= 2 * size + 1 && n < 200; ++n) cuts.push_back(n);
        // Then come the edges of records and read blocks, each with its two neighbours. For the
        // sample, 16384 / 33 gives 496 whole records, so one edge lies at 496 * 33 = 16368.
        for (size_t edge : {size, 2 * size, size_t{16384}, 16384 / size * size,
                            2 * (16384 / size) * size, whole}) {
            for (size_t n = edge - 1; n <= edge + 1; ++n) cuts.push_back(n);
        }
        for (size_t cut : cuts) {
            // Small files do not reach the block edges, so those cuts are skipped.
            if (cut > file.size()) continue;
            std::vector<unsigned char> got(c.recordSize * c.records, 0xAB), want(got);
            FILE* one = FileHolding(file, cut);
            FILE* many = FileHolding(file, cut);
            ASSERT_TRUE(one && many);
            uint16_t expected = 0;
            // The loop stops at the first short record, whose partly stored fields remain in want
            // and so are compared too.
            while (expected < c.records &&
                   ReadRecord(c.table, c.count, want.data() + expected * c.recordSize, one))
                ++expected;
            EXPECT_EQ(ReadRecords(c.table, c.count, got.data(), c.recordSize, c.records, many),
                      expected)
                << c.name << " cut at " << cut;
            EXPECT_EQ(got, want) << c.name << " cut at " << cut;
            EXPECT_EQ(ftell(many), ftell(one)) << c.name << " cut at " << cut;
            fclose(one);
            fclose(many);
        }
    }
}

TEST(RecordCodec, ATableChangedAtTheSameAddressIsReadAsItNowIs) {
    struct Pair {
        uint16_t First;
        uint32_t Second;
    };
    // The table is edited in place below, so its address and length stay the same. A codec that
    // recognised tables by these alone would go on using the old field kinds.
    std::array<FieldDescriptor, 2> table =
        LayoutBuilder<2>().Int16(offsetof(Pair, First)).Int16As32(offsetof(Pair, Second)).Build();
    Bytes bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    Pair p{};
    FILE* f = FileHolding(bytes, bytes.size());
    ASSERT_EQ(ReadRecord(table.data(), 2, &p, f), 1);
    fclose(f);
    EXPECT_EQ(p.First, 0x0201);
    EXPECT_EQ(p.Second, 0x0403u);

    // Second now takes four file bytes, 03 04 05 06, instead of two, which makes it 0x06050403.
    table[1] = FieldDescriptor{static_cast<uint32_t>(offsetof(Pair, Second)), 1, FIELD_INT32};
    p = Pair{};
    f = FileHolding(bytes, bytes.size());
    ASSERT_EQ(ReadRecord(table.data(), 2, &p, f), 1);
    fclose(f);
    EXPECT_EQ(p.Second, 0x06050403u);
    EXPECT_EQ(EncodeLayout(table.data(), 2, &p), bytes);

    table[0] = FieldDescriptor{static_cast<uint32_t>(offsetof(Pair, First)), 2, FIELD_BYTES};
    // A third change, to an unknown kind, must also be noticed and end the child with the
    // assertion.
    table[1] = FieldDescriptor{0, 1, 9};
    ChildResult r = RunIsolated([&] {
        Pair q{};
        FILE* g = FileHolding(bytes, bytes.size());
        ReadRecord(table.data(), 2, &q, g);
    });
    EXPECT_EQ(r.status, 255);
}

TEST(RecordCodec, AnUnknownKindCountsOnlyWhenReached) {
    static const FieldDescriptor table[] = {{0, 1, FIELD_INT16}, {2, 1, 7}};
    Bytes one = {0x05};
    ChildResult r = RunIsolated([&] {
        FILE* f = FileHolding(one, one.size());
        uint32_t rec = 0;
        // One byte is too short for the first field, so reading ends before the unknown kind.
        // Status 3 marks the expected result 0, 4 any other result, and an assertion would give
        // 255.
        exit(ReadRecord(table, 2, &rec, f) == 0 ? 3 : 4);
    });
    EXPECT_EQ(r.status, 3) << r.out;
}

// The arrays are converted in place. memcpy brings the raw file bytes into properly aligned
// integers first.
TEST(RecordCodec, ConvertArraysGiveHostOrder) {
    uint8_t raw16[4] = {0x34, 0x12, 0xFF, 0x00};
    uint16_t v16[2];
    memcpy(v16, raw16, sizeof v16);
    ConvertArray16(v16, 2);
    EXPECT_EQ(v16[0], 0x1234);
    EXPECT_EQ(v16[1], 0x00FF);
    uint8_t raw32[4] = {0x78, 0x56, 0x34, 0x12};
    uint32_t v32;
    memcpy(&v32, raw32, 4);
    ConvertArray32(&v32, 1);
    EXPECT_EQ(v32, 0x12345678u);
}

}  // namespace
