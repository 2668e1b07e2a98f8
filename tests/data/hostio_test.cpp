/*
 * Checks how the 20-byte turn header, an 18-character timestamp and a 16-bit turn number, is read
 * from nextturn.hst. HeaderBytes encodes a header, a test writes it to the game or root directory,
 * and LoadAndDescribe loads it in a child and returns the final state as one string to compare.
 */
#include "kit/data/hostio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/datacheck.h"
#include "tests/support/isolate.h"
#include "tests/support/kittest.h"

using namespace hostkit;

namespace {

const char kStamp[] = "12-31-209923:59:58";  // 18 characters

// TurnHeaderMissing never clears during a run, so every load runs in a child
// process, which prints the state it ends in.
std::string LoadAndDescribe() {
    ChildResult r = RunIsolated([] {
        int result = LoadTurnHeader();
        const TurnHeader* h = GetTurnHeader();
        const auto* bytes = reinterpret_cast<const unsigned char*>(h);
        int zero = 1;
        // Stays 1 only while every byte is 0, so one leftover byte of a short read changes the
        // answer to "set".
        for (size_t i = 0; i < sizeof *h; ++i) zero &= bytes[i] == 0;
        printf("[%d %d %u %s %.18s]", result, TurnHeaderMissing, GetTurnNumber(),
               zero ? "zero" : "set", zero ? "" : h->Timestamp);
    });
    EXPECT_EQ(r.status, 0);
    return r.out;
}

class HostIoTest : public KitTest {
protected:
    Bytes HeaderBytes(uint16_t turn) {
        TurnHeader h{};
        memcpy(h.Timestamp, kStamp, 18);
        h.TurnNumber = turn;
        return EncodeRecord(TurnHeaderLayout, h);
    }
};

// The record is compared with its copy in auxdata.hst as its 20 bytes.
TEST_F(HostIoTest, TheRecordInMemoryIsTheFilesBytes) {
    TurnHeader h{};
    memcpy(h.Timestamp, kStamp, 18);
    h.TurnNumber = 18;
    Bytes b = EncodeRecord(TurnHeaderLayout, h);
    EXPECT_EQ(memcmp(&h, b.data(), sizeof h), 0);
}

TEST_F(HostIoTest, FileLengths) {
    struct Case {
        size_t size;
        std::string state;
    };
    const Case cases[] = {
        {0, "[1 1 0 zero ]"},
        {19, "[1 1 0 zero ]"},  // the part that was read is cleared again
        {20, "[1 0 40000 set 12-31-209923:59:58]"},
        {25, "[1 0 40000 set 12-31-209923:59:58]"},
    };
    for (const Case& c : cases) {
        Bytes b = HeaderBytes(40000);
        // At 19 bytes the turn number has lost its second byte; at 25, five bytes of 0x55 follow
        // the record and must be ignored.
        b.resize(c.size, 0x55);
        game.WriteBytes("nextturn.hst", b);
        EXPECT_EQ(LoadAndDescribe(), c.state) << "size " << c.size;
    }
}

TEST_F(HostIoTest, MissingFileIsNoFailureAndTheRootIsNotSearched) {
    root.WriteBytes("nextturn.hst", HeaderBytes(7));
    EXPECT_EQ(LoadAndDescribe(), "[1 1 0 zero ]");
}

TEST_F(HostIoTest, MissingStaysSetForTheRun) {
    // Both loads share one child because the flag lives in its memory. The second load finds turn
    // 5 on disk, yet the flag stays 1 and the turn 0.
    ChildResult r = RunIsolated([&] {
        LoadTurnHeader();
        game.WriteBytes("nextturn.hst", HeaderBytes(5));
        LoadTurnHeader();
        printf("[%d %u]", TurnHeaderMissing, GetTurnNumber());
    });
    EXPECT_EQ(r.out, "[1 0]");
}

TEST_F(HostIoTest, TimestampIsCopiedWithoutTerminator) {
    game.WriteBytes("nextturn.hst", HeaderBytes(3));
    ChildResult r = RunIsolated([] {
        LoadTurnHeader();
        char buf[20];
        // Only 18 of the 20 x's get overwritten; the two left at the end show that no terminator
        // was written.
        memset(buf, 'x', sizeof buf);
        char* out = CopyTurnTimestamp(buf);
        printf("[%d %.20s]", out == buf, buf);
    });
    EXPECT_EQ(r.out, std::string("[1 ") + kStamp + "xx]");
    EXPECT_EQ(FailedCheck([] { CopyTurnTimestamp(nullptr); }), "hostio.cpp: buffer != nullptr");
}

}  // namespace
