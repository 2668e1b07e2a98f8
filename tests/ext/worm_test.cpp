/*
 * Checks the loading of wormhole.txt and the wormhole table behind the getters and setters. The
 * fixture switches wormholes on, writes the file into the game directory and loads it; tests then
 * compare the stored values, the return value and the new log text. A load returns 0 once any line
 * is refused, yet it keeps the good lines. A slot's mass marks it as taken, so tests that add
 * entries by hand set a mass first. Misuse must end in an assertion from worm.cpp.
 */
#include "kit/ext/worm.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "kit/config/pconfig.h"
#include "kit/core/testhook.h"
#include "tests/support/datacheck.h"
#include "tests/support/isolate.h"
#include "tests/support/kittest.h"

using namespace hostkit;

namespace {

// X1 Y1 X2 Y2 Mass Stability X3 Y3 X4 Y4
using Values = std::array<double, 10>;

// Every getter asserts on a free slot, so slot i must hold a wormhole. The 16-bit and float values
// convert to double exactly, which allows comparison with ==.
Values Stored(uint16_t i) {
    return {double(WormholeX1(i)), double(WormholeY1(i)),   double(WormholeX2(i)),
            double(WormholeY2(i)), double(WormholeMass(i)), double(WormholeStability(i)),
            double(WormholeX3(i)), double(WormholeY3(i)),   double(WormholeX4(i)),
            double(WormholeY4(i))};
}

class WormholeTest : public LoggedKitTest {
protected:
    void SetUp() override {
        // The base set-up comes first because HostConfig is only there once the kit has started.
        LoggedKitTest::SetUp();
        HostConfig->AllowWormholes = 1;
    }
    int Load(const std::string& text) {
        game.WriteText("wormhole.txt", text);
        return LoadWormholes();
    }
    // The mass must not be 0: that value marks a free slot, and the setter asserts on it.
    static uint16_t AddWormhole(int16_t mass) {
        uint16_t i = NewWormhole();
        SetWormholeMass(i, mass);
        return i;
    }
};

void ExpectAssert(const std::function<void()>& body) { ExpectAssertIn("worm.cpp", body); }

// TAKEN means the wormhole is stored. FORMAT means that fewer than six numbers could be read, and
// PARAMETER that the numbers were read but one is out of range.
enum Outcome { TAKEN, FORMAT, PARAMETER };

struct LineCase {
    std::string line;
    Outcome outcome;
    Values values;
};

TEST_F(WormholeTest, EachLineIsScannedCheckedAndDefaulted) {
    // Six numbers are needed and up to ten are read; reading stops at the first thing that is not
    // a number. Missing ones default to the first four, so in "1 2 3 4 5 6 7x 8" X3 is 7 and Y3
    // falls back to Y1, 2. Text after the tenth number is ignored. The case with a zero byte gives
    // its length, 16, since the string would otherwise end at that byte. "nan" and "inf" do read
    // as numbers, so they fail the range check and not the format.
    const LineCase cases[] = {
        {"1000 1000 2000 2000 50 10",
         TAKEN,
         {1000, 1000, 2000, 2000, 50, 10, 1000, 1000, 2000, 2000}},
        {"1000 1000 2000 2000 50 10 1500",
         TAKEN,
         {1000, 1000, 2000, 2000, 50, 10, 1500, 1000, 2000, 2000}},
        {"1 2 3 4 5 6 7 8", TAKEN, {1, 2, 3, 4, 5, 6, 7, 8, 3, 4}},
        {"1 2 3 4 5 6 7 8 9", TAKEN, {1, 2, 3, 4, 5, 6, 7, 8, 9, 4}},
        {"1 2 3 4 5 6 7 8 9 10", TAKEN, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"1 2 3 4 5 6 7 8 9 10 99999 junk", TAKEN, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"\t 1\t2  3 4 5 6.25", TAKEN, {1, 2, 3, 4, 5, 6.25, 1, 2, 3, 4}},
        {"+1 -0 3 4 -5 6", TAKEN, {1, 0, 3, 4, -5, 6, 1, 0, 3, 4}},
        {"1 2 3 4 5 6 7x 8", TAKEN, {1, 2, 3, 4, 5, 6, 7, 2, 3, 4}},
        {"1 2 3 4 5 1e2", TAKEN, {1, 2, 3, 4, 5, 100, 1, 2, 3, 4}},
        {"1 2 3 4 5 6.5.5", TAKEN, {1, 2, 3, 4, 5, 6.5, 1, 2, 3, 4}},
        {"1 2 3 4 5 6 # comment 7", TAKEN, {1, 2, 3, 4, 5, 6, 1, 2, 3, 4}},
        {std::string("1 2 3 4 5 6\0 7 8", 16), TAKEN, {1, 2, 3, 4, 5, 6, 1, 2, 3, 4}},
        {"\f1 2 3 4 5 6", TAKEN, {1, 2, 3, 4, 5, 6, 1, 2, 3, 4}},
        {"10000 10000 10000 10000 32767 100 10000 10000 10000 10000",
         TAKEN,
         {10000, 10000, 10000, 10000, 32767, 100, 10000, 10000, 10000, 10000}},
        {"0 0 0 0 -32768 0", TAKEN, {0, 0, 0, 0, -32768, 0, 0, 0, 0, 0}},

        {"1000 1000 2000 2000 50", FORMAT, {}},
        {"abc", FORMAT, {}},
        {"1 2 3 4 5 x", FORMAT, {}},
        {"1,2,3,4,5,6", FORMAT, {}},
        {"\f\v", FORMAT, {}},
        {"1 2 3 4 - 6", FORMAT, {}},
        {"1 2 3 4 5 .", FORMAT, {}},

        {"10001 0 0 0 1 1", PARAMETER, {}},
        {"-1 0 0 0 1 1", PARAMETER, {}},
        {"0 0 0 10001 1 1", PARAMETER, {}},
        {"0 0 0 0 1 1 10001", PARAMETER, {}},
        {"0 0 0 0 1 1 0 0 0 -1", PARAMETER, {}},
        {"0 0 0 0 0 1", PARAMETER, {}},
        {"0 0 0 0 1 100.5", PARAMETER, {}},
        {"0 0 0 0 1 -0.1", PARAMETER, {}},
        {"0 0 0 0 1 nan", PARAMETER, {}},
        {"0 0 0 0 1 inf", PARAMETER, {}},
        {"0 0 0 0 1 1e40", PARAMETER, {}},
        {"0 0 0 0 1 99999999999999999999999", PARAMETER, {}},
        // Numbers that do not fit in 16 bits, even those whose low 16 bits
        // would pass the checks.
        {"65536 0 0 0 1 1", PARAMETER, {}},
        {"0 0 0 0 65537 1", PARAMETER, {}},
        {"0 0 0 0 40000 1", PARAMETER, {}},
        {"0 0 0 0 -32769 1", PARAMETER, {}},
        {"0 0 0 0 1 1 99999999999999999999999", PARAMETER, {}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        // The table is not emptied between cases, so each accepted line lands in the slot at the
        // old count.
        uint16_t before = WormholeCount();
        int result = Load("# first line is a comment\n" + c.line + "\n");
        switch (c.outcome) {
            case TAKEN:
                EXPECT_EQ(NewLog(), "");
                EXPECT_EQ(result, 1);
                ASSERT_EQ(WormholeCount(), before + 1);
                EXPECT_EQ(Stored(before), c.values);
                break;
            case FORMAT:
                EXPECT_EQ(NewLog(),
                          "Error: Format error in wormhole file at line 2 -- wormhole ignored\n");
                EXPECT_EQ(result, 0);
                EXPECT_EQ(WormholeCount(), before);
                break;
            case PARAMETER:
                EXPECT_EQ(NewLog(),
                          "Error: Wormhole parameter error at line 2 -- wormhole ignored\n");
                EXPECT_EQ(result, 0);
                EXPECT_EQ(WormholeCount(), before);
                break;
        }
    }
}

TEST_F(WormholeTest, CommentsAndBlanksCountAsLines) {
    // The short line is the seventh and is refused, and the next one is still loaded. The byte
    // 0x1A ends the file, so the wormhole after it is not read. Its literal is split off because
    // the hex escape would take in the digits 11.
    std::string text =
        "# header\n"
        "; second\n"
        "\n"
        "   \t# indented\n"
        "\t; tab\n"
        "  \t \r\n"
        "1 2 3 4 5\n"
        "10 20 30 40 50 60\r\n"
        "\x1a"
        "11 12 13 14 15 16\n";
    EXPECT_EQ(Load(text), 0);
    EXPECT_EQ(NewLog(), "Error: Format error in wormhole file at line 7 -- wormhole ignored\n");
    ASSERT_EQ(WormholeCount(), 1);
    EXPECT_EQ(Stored(0), (Values{10, 20, 30, 40, 50, 60, 10, 20, 30, 40}));
}

TEST_F(WormholeTest, FilesWithoutWormholesLoad) {
    // A file with nothing to load counts as success, as does one whose first byte is the 0x1A end
    // mark.
    for (const char* text : {"", "\n", "# only\n;comments\n\n \t#\n",
                             "\x1a"
                             "garbage"}) {
        EXPECT_EQ(Load(text), 1);
        EXPECT_EQ(WormholeCount(), 0);
    }
    EXPECT_EQ(NewLog(), "");
}

TEST_F(WormholeTest, LongLinesAreReadInPiecesThatCountAsLines) {
    std::string text = std::string(506, ' ') + "1 2 3 4 5 6 7 8\n"      // pieces: lines 1 and 2
                       + std::string(510, '#') + "\n"                   // lines 3 and 4
                       + "x\n"                                          // line 5
                       + "1 2 3 4 5 6" + std::string(2989, ' ') + "\n"  // lines 6 to 11
                       + "bad\n";                                       // line 12
    EXPECT_EQ(Load(text), 0);
    EXPECT_EQ(NewLog(),
              "Error: Format error in wormhole file at line 1 -- wormhole ignored\n"
              "Error: Format error in wormhole file at line 5 -- wormhole ignored\n"
              "Error: Format error in wormhole file at line 12 -- wormhole ignored\n");
    ASSERT_EQ(WormholeCount(), 2);
    EXPECT_EQ(Stored(0), (Values{3, 4, 5, 6, 7, 8, 3, 4, 5, 6}));
    EXPECT_EQ(Stored(1), (Values{1, 2, 3, 4, 5, 6, 1, 2, 3, 4}));
}

TEST_F(WormholeTest, AtMostOneHundredWormholesAppendedToTheTable) {
    uint16_t kept = AddWormhole(-7);
    std::string text;
    for (int i = 0; i < 100; ++i) text += std::to_string(i) + " 1 2 3 4 5\n";
    EXPECT_EQ(Load(text), 0);
    EXPECT_EQ(NewLog(), "Error: Too many wormholes at line 100 -- wormhole ignored\n");
    ASSERT_EQ(WormholeCount(), 100);
    EXPECT_EQ(WormholeMass(kept), -7);
    EXPECT_EQ(WormholeX1(1), 0);
    // File entries start at slot 1, so slot 99 holds the one written with 98.
    EXPECT_EQ(WormholeX1(99), 98);

    // A full table still reports a bad line as bad, and a good one as too many.
    EXPECT_EQ(Load("1 1 1 1 1 1\n0 0 0 0 0 1\n"), 0);
    EXPECT_EQ(NewLog(),
              "Error: Too many wormholes at line 1 -- wormhole ignored\n"
              "Error: Wormhole parameter error at line 2 -- wormhole ignored\n");
}

TEST_F(WormholeTest, HundredAndFirstLineIsTooMany) {
    std::string text;
    // The mass carries the line number, so slot 99 must show 100.
    for (int i = 1; i <= 101; ++i) text += "1 1 1 1 " + std::to_string(i) + " 1\n";
    EXPECT_EQ(Load(text), 0);
    EXPECT_EQ(NewLog(), "Error: Too many wormholes at line 101 -- wormhole ignored\n");
    ASSERT_EQ(WormholeCount(), 100);
    EXPECT_EQ(WormholeMass(99), 100);
}

TEST_F(WormholeTest, WormholesOffReadNothing) {
    HostConfig->AllowWormholes = 0;
    // Both lines would be refused if the file were read, so a result of 1 and an empty log show
    // that it was not.
    EXPECT_EQ(Load("bad\nworse\n"), 1);
    EXPECT_EQ(WormholeCount(), 0);
    EXPECT_EQ(NewLog(), "");
}

TEST_F(WormholeTest, MissingFileIsWarnedOnlyWhenAsked) {
    // A missing file is no error: the result is 1 with or without the warning.
    EXPECT_EQ(LoadWormholes(), 1);
    EXPECT_EQ(NewLog(), "");
    WarnMissingOptionalFiles = 1;
    EXPECT_EQ(LoadWormholes(), 1);
    EXPECT_EQ(NewLog(), "Warning: Wormholes are enabled but no wormhole input file found\n");
    EXPECT_EQ(WormholeCount(), 0);
}

TEST_F(WormholeTest, NameInCapitalsIsFound) {
    // The loader asks for the name in small letters, which would not match on a file system that
    // tells case apart, unless the search ignores case.
    game.WriteText("WORMHOLE.TXT", "1 2 3 4 5 6\n");
    EXPECT_EQ(LoadWormholes(), 1);
    EXPECT_EQ(WormholeCount(), 1);
}

TEST_F(WormholeTest, ReadErrorIsFatal) {
    // Read normally, the commas would give a format error. Only the read error may appear, so the
    // run must end before any line is judged.
    game.WriteText("wormhole.txt", "1000, 1000, 2000, 2000\r\n");
    ChildResult r = RunIsolated([] {
        // Set inside the isolated body, so the simulated failure does not reach the rest of the
        // test.
        SetReadFailureForTesting(1);
        LoadWormholes();
    });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "Error: Error in reading 'wormhole.txt'\r\n\r\n");
}

TEST_F(WormholeTest, StabilityClassesHaveInclusiveUpperBounds) {
    struct Case {
        float stability;
        int cls;
    };
    uint16_t i = AddWormhole(1);
    // The classes end at 5, 15, 30, 50, 80 and 100, and each bound belongs to the lower class: 15
    // is class 1 and 15.01 is class 2.
    for (Case c :
         {Case{0, 0}, Case{5, 0}, Case{5.1f, 1}, Case{15, 1}, Case{15.01f, 2}, Case{30, 2},
          Case{30.5f, 3}, Case{50, 3}, Case{50.5f, 4}, Case{80, 4}, Case{80.1f, 5}, Case{100, 5}}) {
        SetWormholeStability(i, c.stability);
        EXPECT_EQ(WormholeStabilityClass(i), c.cls) << c.stability;
    }
}

TEST_F(WormholeTest, SettersStoreWhatTheGettersReturn) {
    uint16_t i = AddWormhole(3);
    const std::array<void (*)(uint16_t, uint16_t), 8> setters = {
        SetWormholeX1, SetWormholeY1, SetWormholeX2, SetWormholeY2,
        SetWormholeX3, SetWormholeY3, SetWormholeX4, SetWormholeY4};
    // Each setter gets its own value, 11 to 17, so a mixed-up pair would show. The last one gets
    // 10000, the highest coordinate allowed.
    for (size_t k = 0; k < setters.size(); ++k)
        setters[k](i, static_cast<uint16_t>(k == 7 ? 10000 : k + 11));
    SetWormholeStability(i, 42.5f);
    EXPECT_EQ(Stored(i), (Values{11, 12, 13, 14, 3, 42.5, 15, 16, 17, 10000}));
}

TEST_F(WormholeTest, NewWormholeReusesTheLowestClearedSlot) {
    for (int k = 0; k < 7; ++k) AddWormhole(static_cast<int16_t>(k + 1));
    // Cleared in the order 5, 3, so that the lowest slot is told apart from the first one cleared.
    ClearWormhole(5);
    ClearWormhole(3);
    EXPECT_EQ(NewWormhole(), 3);
    // The count covers cleared slots as well, so reusing one does not raise it. It grows only when
    // no free slot is left below it.
    EXPECT_EQ(WormholeCount(), 7);
    // Without a mass, slot 3 would still be free and the next call would return it again.
    SetWormholeMass(3, 9);
    EXPECT_EQ(NewWormhole(), 5);
    SetWormholeMass(5, 9);
    EXPECT_EQ(NewWormhole(), 7);
    EXPECT_EQ(WormholeCount(), 8);
}

TEST_F(WormholeTest, FullTableIsToldApartFromSlotZero) {
    EXPECT_EQ(IsWormholeTableFull(), 0);
    for (int k = 0; k < 100; ++k) AddWormhole(static_cast<int16_t>(k + 1));
    EXPECT_EQ(IsWormholeTableFull(), 1);
    // 0 is both a valid slot and the answer for a full table, so a caller must ask
    // IsWormholeTableFull to know which it got.
    EXPECT_EQ(NewWormhole(), 0);
    EXPECT_EQ(WormholeCount(), 100);
    EXPECT_EQ(WormholeMass(0), 1);  // slot 0 was not handed out
    ClearWormhole(40);
    EXPECT_EQ(IsWormholeTableFull(), 0);
    EXPECT_EQ(NewWormhole(), 40);
}

TEST_F(WormholeTest, MisuseEndsTheRun) {
    // Leaves slot 0 in use, slot 1 below the count but free, and slot 2 beyond the count.
    AddWormhole(5);
    AddWormhole(6);
    ClearWormhole(1);  // used but free
    const std::function<void(uint16_t)> getters[] = {
        [](uint16_t i) { WormholeX1(i); },
        [](uint16_t i) { WormholeY4(i); },
        [](uint16_t i) { WormholeMass(i); },
        [](uint16_t i) { WormholeStability(i); },
        [](uint16_t i) { WormholeStabilityClass(i); },
    };
    for (const auto& get : getters) {
        // Getters must refuse both kinds of bad slot, the free one and the one past the count.
        ExpectAssert([&] { get(1); });
        ExpectAssert([&] { get(2); });
    }
    // A setter does not look at the mass, only at the count and the value.
    SetWormholeX1(1, 10000);
    SetWormholeStability(1, 0);
    ExpectAssert([] { SetWormholeX1(2, 0); });
    ExpectAssert([] { SetWormholeY2(0, 10001); });
    ExpectAssert([] { SetWormholeY4(0, 65535); });
    ExpectAssert([] { SetWormholeMass(0, 0); });
    ExpectAssert([] { SetWormholeMass(2, 1); });
    ExpectAssert([] { SetWormholeStability(0, 100.5f); });
    ExpectAssert([] { SetWormholeStability(0, -0.1f); });
    // NaN compares false with both bounds, so a check that only looks for values too low or too
    // high would let it through.
    ExpectAssert([] { SetWormholeStability(0, std::nanf("")); });
    ExpectAssert([] { ClearWormhole(2); });
    ExpectAssert([] {
        // The shutdown leaves no configuration to read, and loading then asserts.
        KitShutdown();
        LoadWormholes();
    });
}

// Its one slot per start: tests/robust/cleanups_test.cpp.
TEST_F(WormholeTest, CountingMakesNoTableAndAShutDownKitCountsNone) {
    // Making the table registers a cleanup, so an unchanged number shows that asking for the count
    // did not create one.
    const int before = RegisteredCleanupCount();
    EXPECT_EQ(WormholeCount(), 0);
    EXPECT_EQ(RegisteredCleanupCount(), before);
    Load("1 2 3 4 5 6\n");
    NewWormhole();
    KitShutdown();
    EXPECT_EQ(WormholeCount(), 0);
    KitStartup();
    // A restart brings a fresh configuration, so the switch from SetUp has to be set again.
    HostConfig->AllowWormholes = 1;
    Load("1 2 3 4 5 6\n");
    // Only the new wormhole is counted; the entries from before the shutdown are gone.
    EXPECT_EQ(WormholeCount(), 1);
}

// The message is held as a std::string, so it stays readable after the callback has returned,
// whatever happens to the loader's buffer.
struct Refused {
    unsigned line;
    std::string message;
};

// The context must be the address of a std::vector<Refused>, as the cast does not check it.
void Note(void* context, unsigned line, const char* message) {
    static_cast<std::vector<Refused>*>(context)->push_back({line, message});
}

// The reporting mode hands each refused line over as well as reporting it;
// the next plain load hands nothing to anybody.
TEST_F(WormholeTest, TheReportingModeHandsOverEveryRefusedLine) {
    game.WriteText("wormhole.txt", "1 1 1 1 1\n# fine\n1 1 1 1 1 1\n1 1 1 1 0 1\n");
    std::vector<Refused> refused;
    EXPECT_EQ(LoadWormholesReporting(Note, &refused), 0);
    EXPECT_EQ(NewLog(),
              "Error: Format error in wormhole file at line 1 -- wormhole ignored\n"
              "Error: Wormhole parameter error at line 4 -- wormhole ignored\n");
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0].line, 1u);
    // The callback gets the bare message, without the "Error: " in front and the line end that the
    // log has.
    EXPECT_EQ(refused[0].message, "Format error in wormhole file at line 1 -- wormhole ignored");
    EXPECT_EQ(refused[1].line, 4u);
    EXPECT_EQ(refused[1].message, "Wormhole parameter error at line 4 -- wormhole ignored");
    EXPECT_EQ(WormholeCount(), 1);
    // Emptied so that anything the plain load of the same file handed over would show.
    refused.clear();
    EXPECT_EQ(LoadWormholes(), 0);
    EXPECT_TRUE(refused.empty());
}

}  // namespace
