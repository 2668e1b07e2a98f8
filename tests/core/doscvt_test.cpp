#include "kit/core/doscvt.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/fixture.h"
#include "tests/support/isolate.h"

namespace {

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
static_assert(LayoutFileSize(SampleLayout) == 33);

FILE* MemoryReader(const Bytes& bytes) {
    return fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb");
}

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
    EXPECT_EQ(out[2] | (out[3] << 8), 4464);
}

TEST(RecordCodec, ShortReadReturnsZeroAndKeepsEarlierMembers) {
    Bytes bytes = SampleBytes();
    for (size_t cut : {size_t{0}, size_t{1}, size_t{8}, size_t{12}, size_t{32}}) {
        Bytes part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        FILE* f = part.empty() ? fmemopen(nullptr, 1, "rb") : MemoryReader(part);
        Sample s{};
        EXPECT_EQ(ReadRecord(SampleLayout.data(), SampleLayout.size(), &s, f), 0) << cut;
        fclose(f);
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
    EXPECT_EQ(ReadRecord(nullptr, 0, nullptr, f), 1);
    EXPECT_EQ(fgetc(f), 1);
    fclose(f);
}

TEST(RecordCodec, FailedWriteReturnsZero) {
    char buf[4];
    FILE* f = fmemopen(buf, sizeof buf, "wb");
    setvbuf(f, nullptr, _IONBF, 0);
    Sample s{};
    EXPECT_EQ(WriteRecord(SampleLayout.data(), SampleLayout.size(), &s, f), 0);
    fclose(f);
}

TEST(RecordCodec, UnknownKindAsserts) {
    static const FieldDescriptor bad[] = {{0, 1, 7}};
    Bytes bytes = {1, 2, 3, 4};
    ChildResult r = RunIsolated([&] {
        FILE* f = MemoryReader(bytes);
        Sample s{};
        ReadRecord(bad, 1, &s, f);
    });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out.rfind("Error: Assertion failed! File: doscvt.cpp  Line: ", 0), 0u) << r.out;
    ChildResult w = RunIsolated([&] {
        Sample s{};
        WriteRecord(bad, 1, &s, stdout);
    });
    EXPECT_EQ(w.status, 255);
}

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
