/*
 * Checks the minefield table through its public functions, mostly against mines.hst files written
 * into the test's game directory. Sample gives the expected record for a slot number,
 * WriteSampleFile writes those records to disk, and the tests load the file and read it back
 * through the accessors. The functions share one table, so a record changed through one of them is
 * seen by the others. Calls expected to end the program go through ExpectAssert or RunIsolated,
 * which lets the test go on and look at the outcome.
 */
#include "kit/data/mines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "tests/support/datacheck.h"
#include "tests/support/isolate.h"
#include "tests/support/kittest.h"

using namespace hostkit;

namespace {

// 500 records of 12 bytes each: five fields, of which Units takes four bytes and the others two
// each.
constexpr size_t kFileSize = 6000;

class MinefieldTest : public LoggedKitTest {
protected:
    // Slot n holds values derived from n; every third slot has no units but
    // keeps its other fields.
    static MinefieldRecord Sample(uint16_t n) {
        // Slot 3 gets X 21, Y 40, owner 3, no units and type 3, while slot 4 gets 100004 units.
        // Values depend on the slot, so a record loaded into the wrong place shows up. Unit counts
        // above 65535 also prove that Units is read as 32 bits.
        return MinefieldRecord{static_cast<uint16_t>(n * 7), static_cast<uint16_t>(n * 13 + 1),
                               static_cast<uint32_t>(n % 12), n % 3 ? 100000u + n : 0u, n % 4u};
    }
    void WriteSampleFile(size_t extraBytes = 0) {
        RecordFile f(game.File("mines.hst"));
        for (uint16_t n = 1; n <= 500; ++n) f.Record(MinefieldRecordLayout, Sample(n));
        f.Zeros(extraBytes);
    }
};

void ExpectAssert(const std::function<void()>& body) { ExpectAssertIn("mines.cpp", body); }

TEST_F(MinefieldTest, LoadKeepsEveryRecordAsReadAndIgnoresTrailingBytes) {
    WriteSampleFile(40);
    ASSERT_EQ(LoadMinefields(), 1);
    for (uint16_t n = 1; n <= 500; ++n) {
        MinefieldRecord want = Sample(n);
        ASSERT_EQ(MinefieldX(n), want.X) << n;
        ASSERT_EQ(MinefieldY(n), want.Y) << n;
        ASSERT_EQ(MinefieldOwner(n), want.Owner) << n;
        ASSERT_EQ(MinefieldUnits(n), want.Units) << n;
        ASSERT_EQ(IsMinefieldPresent(n), want.Units != 0) << n;
        ASSERT_EQ(MinefieldRecordOf(n)->Type, want.Type) << n;
    }
    EXPECT_EQ(Log(), "");
}

TEST_F(MinefieldTest, SixteenBitFieldsAreZeroExtended) {
    RecordFile f(game.File("mines.hst"));
    // The bytes are little-endian: 0x10 0x27 reads as 0x2710, which is 10000, and 01 02 03 84 as
    // 0x84030201. The set top bits would turn into negative or huge values if a field were
    // sign-extended on the way out.
    const uint8_t first[12] = {0xFF, 0xFF, 0x10, 0x27, 0xFF, 0xFF,
                               0x01, 0x02, 0x03, 0x84, 0xFF, 0xFF};
    f.Raw(first, sizeof first).Zeros(kFileSize - sizeof first);
    f.Close();
    ASSERT_EQ(LoadMinefields(), 1);
    EXPECT_EQ(MinefieldX(1), 65535);
    EXPECT_EQ(MinefieldY(1), 10000);
    EXPECT_EQ(MinefieldOwner(1), 65535u);
    EXPECT_EQ(MinefieldUnits(1), 0x84030201u);
    EXPECT_EQ(MinefieldRecordOf(1)->Type, 65535u);
    EXPECT_EQ(IsWebMinefield(1), 1);
}

TEST_F(MinefieldTest, FileLengthDecidesTheResult) {
    struct Case {
        size_t size;
        int result;
    };
    // Success needs the full 6000 bytes. A file holding one whole record (12) fails like one cut
    // inside a record (11), and one byte too few is enough to fail.
    for (Case c :
         {Case{0, 0}, Case{11, 0}, Case{12, 0}, Case{5999, 0}, Case{6000, 1}, Case{6013, 1}}) {
        SCOPED_TRACE(c.size);
        // Written anew for each case, because Resize has cut the file of the case before. The 13
        // extra bytes make it 6013 long, the largest size tried.
        WriteSampleFile(13);
        game.Resize("mines.hst", c.size);
        // The log grows over the cases, so the position before the load marks where this case's
        // message starts.
        long before = ftell(captured.stream());
        EXPECT_EQ(LoadMinefields(), c.result);
        std::string message = Log().substr(static_cast<size_t>(before));
        EXPECT_EQ(message, c.result ? "" : "Error: Can't read file 'mines.hst'\n");
    }
    // A cut in the last record still leaves the records before it loaded.
    EXPECT_EQ(MinefieldUnits(499), Sample(499).Units);
}

TEST_F(MinefieldTest, AllZeroFileHasNoMinefields) {
    game.WriteBytes("mines.hst", Bytes(kFileSize, 0));
    ASSERT_EQ(LoadMinefields(), 1);
    for (uint16_t n = 1; n <= 500; ++n) ASSERT_EQ(IsMinefieldPresent(n), 0) << n;
    EXPECT_EQ(MinefieldOwner(1), 0u);
}

TEST_F(MinefieldTest, MissingFileIsFatal) {
    ChildResult r = RunIsolated([] { LoadMinefields(); });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "Error: unable to open '" + game.path() + "/MINES.HST' for reading\r\n");
}

TEST_F(MinefieldTest, RadiusIsTheSquareRootOfTheUnits) {
    struct Case {
        uint32_t units;
        double radius;
    };
    for (Case c : {Case{0, 0}, Case{1, 1}, Case{2, 1.41421356237}, Case{100, 10}, Case{2500, 50},
                   Case{4294967295u, 65535.9999923706}}) {
        SetMinefieldUnits(7, c.units);
        // The tolerance grows with the radius: 1e-9 for 0 units, but about 0.000066 for a radius
        // near 65536.
        EXPECT_NEAR(MinefieldRadius(7), c.radius, 1e-9 * (1 + c.radius)) << c.units;
    }
}

TEST_F(MinefieldTest, WebIsBitZeroOfTheType) {
    struct Case {
        uint32_t type;
        int web;
    };
    for (Case c : {Case{0, 0}, Case{1, 1}, Case{2, 0}, Case{3, 1}, Case{0xFFFE, 0}}) {
        MinefieldRecordOf(9)->Type = c.type;
        EXPECT_EQ(IsWebMinefield(9), c.web) << c.type;
    }
}

TEST_F(MinefieldTest, AccessorsWorkWithoutLoadAndWriteThrough) {
    EXPECT_EQ(MinefieldUnits(500), 0u);
    MinefieldRecord r{10, 20, 3, 400, 1};
    PutMinefieldRecord(500, &r);
    SetMinefieldOwner(500, 4);
    SetMinefieldUnits(500, 900);
    EXPECT_EQ(MinefieldX(500), 10);
    EXPECT_EQ(MinefieldY(500), 20);
    EXPECT_EQ(MinefieldOwner(500), 4u);
    EXPECT_EQ(MinefieldRadius(500), 30.0);
    EXPECT_EQ(IsWebMinefield(500), 1);
    ClearMinefields();
    const MinefieldRecord* cleared = MinefieldRecordOf(500);
    EXPECT_EQ(cleared->X + cleared->Y + cleared->Owner + cleared->Units + cleared->Type, 0u);
}

TEST_F(MinefieldTest, CreateFillsTheLowestEmptySlot) {
    // Units alone decide whether a slot is taken. With 1, 2 and 4 filled, the first creation gets
    // slot 3 and replaces its leftover owner 9; the second then finds 1 to 4 taken and gets 5.
    SetMinefieldUnits(1, 5);
    SetMinefieldUnits(2, 5);
    SetMinefieldOwner(3, 9);  // no units: still empty
    SetMinefieldUnits(4, 5);
    ASSERT_EQ(CreateMinefield(10000, 0, 7, 1, 1), 3);
    const MinefieldRecord* r = MinefieldRecordOf(3);
    EXPECT_EQ(r->X, 10000);
    EXPECT_EQ(r->Y, 0);
    EXPECT_EQ(r->Owner, 7u);
    EXPECT_EQ(r->Units, 1u);
    EXPECT_EQ(r->Type, 1u);
    EXPECT_EQ(CreateMinefield(1, 10000, 2, 50, 0), 5);
}

TEST_F(MinefieldTest, CreateOnAFullTableReturnsZeroAndChangesNothing) {
    for (uint16_t n = 1; n <= 500; ++n) SetMinefieldUnits(n, n);
    // Zero can stand for failure because slot numbers start at 1.
    EXPECT_EQ(CreateMinefield(1, 1, 1, 1, 0), 0);
    for (uint16_t n = 1; n <= 500; ++n) ASSERT_EQ(MinefieldUnits(n), n);
}

TEST_F(MinefieldTest, MisuseEndsTheRun) {
    MinefieldRecord r{};
    const std::function<void(uint16_t)> accessors[] = {
        [](uint16_t s) { MinefieldRecordOf(s); },    [&](uint16_t s) { PutMinefieldRecord(s, &r); },
        [](uint16_t s) { MinefieldX(s); },           [](uint16_t s) { MinefieldY(s); },
        [](uint16_t s) { MinefieldOwner(s); },       [](uint16_t s) { MinefieldUnits(s); },
        [](uint16_t s) { IsWebMinefield(s); },       [](uint16_t s) { MinefieldRadius(s); },
        [](uint16_t s) { IsMinefieldPresent(s); },   [](uint16_t s) { SetMinefieldUnits(s, 1); },
        [](uint16_t s) { SetMinefieldOwner(s, 1); },
    };
    for (const auto& access : accessors) {
        for (uint16_t slot : {uint16_t{0}, uint16_t{501}, uint16_t{65535}})
            ExpectAssert([&] { access(slot); });
    }
    ExpectAssert([] { PutMinefieldRecord(1, nullptr); });
    // Coordinates may be 0 to 10000, both ends being accepted in CreateFillsTheLowestEmptySlot.
    // Zero units are refused too: such a minefield would leave its slot counting as empty.
    ExpectAssert([] { CreateMinefield(10001, 0, 1, 1, 0); });
    ExpectAssert([] { CreateMinefield(0, 10001, 1, 1, 0); });
    ExpectAssert([] { CreateMinefield(0, 0, 1, 0, 0); });
}

}  // namespace
