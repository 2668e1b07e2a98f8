/*
 * Checks loading of the game header, the activity values of the 11 players and their stored
 * passwords. Tests write an encoded header to gen.hst, load it and compare the block in memory
 * with it in encoded form, so a change to any byte of the record shows. Passwords are set and read
 * back through the accessors, and PlayerPassword gives null for a player whose activity value is
 * 0, so tests set that value first. Misuse is expected to end in a failed assertion that does not
 * show the password.
 */
#include "kit/data/gen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/support/datacheck.h"
#include "tests/support/isolate.h"
#include "tests/support/kittest.h"

using namespace hostkit;

namespace {

// Each part is filled with a different pattern, so bytes that are moved, swapped or lost show up
// in a comparison. Odd players get their own number as activity value, even ones 0, and player 11
// the largest value, 65535.
GameHeader SampleHeader() {
    GameHeader h{};
    for (size_t i = 0; i < sizeof h.KeptBytes1; ++i) h.KeptBytes1[i] = static_cast<uint8_t>(i + 1);
    for (size_t i = 0; i < sizeof h.KeptBytes2; ++i)
        h.KeptBytes2[i] = static_cast<uint8_t>(0x80 + i);
    for (size_t i = 0; i < sizeof h.KeptBytes3; ++i)
        h.KeptBytes3[i] = static_cast<uint8_t>(0xF0 - i);
    for (uint32_t p = 0; p < 11; ++p) h.PlayerActive[p] = p % 2 ? 0 : p + 1;
    h.PlayerActive[10] = 0xFFFF;
    for (size_t i = 0; i < sizeof h.PasswordArea1; ++i) {
        h.PasswordArea1[i] = static_cast<uint8_t>(i * 7);
        h.PasswordArea2[i] = static_cast<uint8_t>(255 - i * 3);
    }
    return h;
}

Bytes Encoded(const GameHeader& h) { return EncodeRecord(GameHeaderLayout, h); }

// Byte positions in which two encoded headers differ.
std::vector<size_t> Changed(const Bytes& a, const Bytes& b) {
    std::vector<size_t> at;
    // Only the length both have in common is compared; a difference in length is not reported.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) at.push_back(i);
    return at;
}

class GameHeaderTest : public LoggedKitTest {
protected:
    void WriteHeader(const GameHeader& h, size_t extra = 0) {
        Bytes bytes = Encoded(h);
        // Adds bytes behind the record, which the loader is expected to ignore.
        bytes.resize(bytes.size() + extra, 0xEE);
        game.WriteBytes("gen.hst", bytes);
    }
};

void ExpectAssert(const std::function<void()>& body, const std::string& secret = "") {
    std::string out = ExpectAssertIn("gen.cpp", body);
    // An empty string is found in any text, so the search must be skipped when no secret was
    // given.
    if (!secret.empty()) {
        EXPECT_EQ(out.find(secret), std::string::npos);
    }
}

TEST_F(GameHeaderTest, LoadKeepsTheRecordByteForByteAndIgnoresBytesAfterIt) {
    WriteHeader(SampleHeader(), 12);
    ASSERT_EQ(LoadGameHeader(), 1);
    EXPECT_EQ(Encoded(*GetGameHeader()), Encoded(SampleHeader()));
    // The stored number itself comes back, not just 0 or 1: player 3 gives 3.
    for (uint16_t p = 1; p <= 10; ++p) EXPECT_EQ(IsPlayerActive(p), p % 2 ? p : 0u) << p;
    EXPECT_EQ(IsPlayerActive(11), 65535u);
    EXPECT_EQ(Log(), "");
}

TEST_F(GameHeaderTest, FileLengthDecidesTheResult) {
    struct Case {
        size_t size;
        int result;
    };
    // The record is 288 bytes long. 46 ends just before the activity values, 287 lacks the last
    // byte, and 300 is the record with 12 bytes behind it.
    for (Case c : {Case{0, 0}, Case{46, 0}, Case{287, 0}, Case{288, 1}, Case{300, 1}}) {
        SCOPED_TRACE(c.size);
        WriteHeader(SampleHeader(), 12);
        game.Resize("gen.hst", c.size);
        // The log goes on growing from case to case, so its position before the load marks where
        // this case's own message begins.
        long before = ftell(captured.stream());
        EXPECT_EQ(LoadGameHeader(), c.result);
        EXPECT_EQ(Log().substr(static_cast<size_t>(before)),
                  c.result ? "" : "Error: Can't read file 'gen.hst'\n");
    }
}

TEST_F(GameHeaderTest, MissingFileIsFatal) {
    ChildResult r = RunIsolated([] { LoadGameHeader(); });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "Error: unable to open '" + game.path() + "/GEN.HST' for reading\r\n");
}

TEST_F(GameHeaderTest, PasswordsRoundTripForEveryPlayer) {
    // Ten characters are the longest password. A shorter one follows it, so leftovers of the old
    // text would show, and the others cover inner and trailing spaces and bytes above 127.
    const char* texts[] = {"", "a", "secret", "ABCDEFGHIJ", " x  y ", "\x01\x7f\x80\xff"};
    for (uint16_t p = 1; p <= 11; ++p) {
        SetPlayerActive(p, 1);
        for (const char* text : texts) {
            SetPlayerPassword(p, text);
            const char* got = PlayerPassword(p);
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(std::string(got), text) << "player " << p;
        }
    }
}

TEST_F(GameHeaderTest, PasswordOfAPlayerNotTakingPartIsNothing) {
    // Storing works whether or not the player takes part; only reading depends on it. The text
    // must therefore be kept and appear once the value is no longer 0, for which 2 serves as well
    // as 1.
    SetPlayerPassword(4, "hidden");
    EXPECT_EQ(PlayerPassword(4), nullptr);
    SetPlayerActive(4, 2);
    ASSERT_NE(PlayerPassword(4), nullptr);
    EXPECT_STREQ(PlayerPassword(4), "hidden");
}

TEST_F(GameHeaderTest, OperationsTouchOnlyTheirOwnBytes) {
    WriteHeader(SampleHeader());
    ASSERT_EQ(LoadGameHeader(), 1);
    Bytes before = Encoded(*GetGameHeader());
    // Reading must build its text elsewhere and leave the stored bytes as they are.
    for (uint16_t p = 1; p <= 11; ++p) PlayerPassword(p);
    EXPECT_EQ(Encoded(*GetGameHeader()), before);

    SetPlayerPassword(3, "ABCDEFGHIJ");
    Bytes after = Encoded(*GetGameHeader());
    std::vector<size_t> expected;
    for (size_t area : {68u, 178u})
        for (size_t i = 0; i < 10; ++i) {
            // Each player has 10 bytes in each of the two areas, so player 3 begins 20 bytes into
            // them: 68 + 20 = 88 and 178 + 20 = 198.
            size_t at = area + 20 + i;
            // A new byte may happen to equal the old one, so only positions that really differ are
            // expected. The check for at least 16 of the 20 keeps this from passing with hardly
            // any change.
            if (before[at] != after[at]) expected.push_back(at);
        }
    EXPECT_EQ(Changed(before, after), expected);
    EXPECT_GE(expected.size(), 16u);  // both areas really changed
    // Neither area shows the text.
    EXPECT_EQ(std::string(after.begin() + 88, after.begin() + 98).find("ABC"), std::string::npos);
    EXPECT_EQ(std::string(after.begin() + 198, after.begin() + 208).find("ABC"), std::string::npos);

    SetPlayerActive(5, 0x1234);
    Bytes active = Encoded(*GetGameHeader());
    // Activity values start at byte 46 and take two bytes each, so player 5 has bytes 54 and 55.
    // The value goes from 5 to 0x1234, which alters both.
    EXPECT_EQ(Changed(after, active), (std::vector<size_t>{46 + 8, 46 + 9}));
}

TEST_F(GameHeaderTest, StoredPasswordsSurviveTheFile) {
    // The lengths run from 0 for player 1 to the full 10 for player 11, each with a letter of its
    // own, so mixed-up players or lengths would show.
    for (uint16_t p = 1; p <= 11; ++p)
        SetPlayerPassword(p, std::string(p - 1, char('a' + p)).c_str());
    // Taken before the shutdown, because the header block does not keep its contents beyond it.
    // After the restart the passwords can come only from the file.
    Bytes file = Encoded(*GetGameHeader());
    KitShutdown();
    KitStartup();
    game.WriteBytes("gen.hst", file);
    ASSERT_EQ(LoadGameHeader(), 1);
    for (uint16_t p = 1; p <= 11; ++p) {
        SetPlayerActive(p, 1);
        EXPECT_EQ(std::string(PlayerPassword(p)), std::string(p - 1, char('a' + p))) << p;
    }
}

TEST_F(GameHeaderTest, ResetClearsTheBlockAndStoresTheDefault) {
    WriteHeader(SampleHeader());
    ASSERT_EQ(LoadGameHeader(), 1);
    ResetPasswords();
    const GameHeader* h = GetGameHeader();
    GameHeader zero{};
    // Covers everything in front of the password areas, the kept bytes included. The areas
    // themselves are not compared with zero, as they now hold the stored default.
    EXPECT_EQ(memcmp(h, &zero, offsetof(GameHeader, PasswordArea1)), 0);
    for (uint16_t p = 1; p <= 11; ++p) {
        EXPECT_EQ(IsPlayerActive(p), 0u);
        EXPECT_EQ(PlayerPassword(p), nullptr);
        SetPlayerActive(p, 1);
        EXPECT_STREQ(PlayerPassword(p), DefaultPlayerPassword) << p;
    }

    const char* saved = DefaultPlayerPassword;
    DefaultPlayerPassword = "tool";
    ResetPasswords();
    // Put back before the password is read, which shows that ResetPasswords stored the text itself
    // and not a reference to the variable. It also keeps the change from reaching later tests.
    DefaultPlayerPassword = saved;
    SetPlayerActive(7, 1);
    EXPECT_STREQ(PlayerPassword(7), "tool");
}

TEST_F(GameHeaderTest, TheReadableFormDoesNotOutliveTheBlock) {
    SetPlayerActive(1, 1);
    SetPlayerPassword(1, "gone");
    const char* text = PlayerPassword(1);
    KitShutdown();
    // The old pointer is read after the shutdown on purpose: its storage must still exist, but the
    // text in it must be gone.
    EXPECT_EQ(text[0], '\0');
    // Leaves the kit running again, as it was when the test began.
    KitStartup();
}

TEST_F(GameHeaderTest, MisuseEndsTheRunWithoutShowingThePassword) {
    const std::function<void(uint16_t)> accessors[] = {
        [](uint16_t p) { IsPlayerActive(p); },
        [](uint16_t p) { SetPlayerActive(p, 1); },
        [](uint16_t p) { PlayerPassword(p); },
        [](uint16_t p) { SetPlayerPassword(p, "x"); },
    };
    for (const auto& access : accessors) {
        // The numbers just outside 1 to 11 and the largest one a uint16_t can hold.
        for (uint16_t player : {uint16_t{0}, uint16_t{12}, uint16_t{65535}})
            ExpectAssert([&] { access(player); });
    }
    // Eleven characters are one more than fits. The text is passed a second time as the secret, so
    // the test fails if the assertion's output repeats it.
    ExpectAssert([] { SetPlayerPassword(1, "ELEVENCHARS"); }, "ELEVENCHARS");
    ExpectAssert([] { SetPlayerPassword(1, nullptr); });
    ExpectAssert(
        [] {
            // The default is free to be set to anything; its length is checked when ResetPasswords
            // stores it.
            DefaultPlayerPassword = "TOOLONGTEXT";
            ResetPasswords();
        },
        "TOOLONGTEXT");
    ExpectAssert([] {
        DefaultPlayerPassword = nullptr;
        ResetPasswords();
    });
}

}  // namespace
