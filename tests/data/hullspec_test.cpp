/*
 * Checks the loading and the lookups of two tables: 105 hull records from hullspec.dat and the
 * hull numbers of 11 races by 20 positions from truehull.dat. The fixture writes files whose
 * values follow from hull, race and position, so a lookup that hits the wrong record or field
 * shows in the number it returns. Tests of cut files load in a child process, which prints how far
 * the data came through intact, while tests of rejected arguments compare the text of the failed
 * check.
 */
#include "kit/data/hullspec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/datacheck.h"
#include "tests/support/isolate.h"
#include "tests/support/kittest.h"

using namespace hostkit;

namespace {

// 6300 bytes for 105 records of 60, and 440 bytes for 11 rows of twenty 16-bit words.
constexpr size_t kHullFileSize = 105 * 60;
constexpr size_t kTrueHullFileSize = 11 * 40;

// Gives each hull its own name, picture and cost: hull 13 has picture 1013, cost 2013 and tech
// level 0. The name is padded to 30 because memcpy takes 30 characters whatever the number's
// length. Members not set here stay 0.
HullSpec Hull(uint16_t k) {
    HullSpec h{};
    std::string name = Padded("Hull " + std::to_string(k), 30);
    memcpy(h.Name, name.data(), 30);
    h.Picture = static_cast<uint16_t>(k + 1000);
    h.TechLevel = static_cast<uint16_t>(k % 13);  // 0 to 12
    h.Cost = static_cast<uint16_t>(k + 2000);
    return h;
}

class HullSpecTest : public KitTest {
protected:
    // The bias is added to each cost, so that two copies of the file in different directories can
    // be told apart after loading.
    void WriteHulls(const GameDir& dir, uint16_t costBias = 0) {
        RecordFile f(dir.File("hullspec.dat"));
        for (uint16_t k = 1; k <= 105; ++k) {
            HullSpec h = Hull(k);
            h.Cost = static_cast<uint16_t>(h.Cost + costBias);
            f.Record(HullSpecLayout, h);
        }
    }
    // Race r, position p holds r * 100 + p.
    void WriteTrueHulls() {
        RecordFile f(game.File("truehull.dat"));
        for (uint16_t r = 1; r <= 11; ++r)
            for (uint16_t p = 1; p <= 20; ++p) f.Word16(static_cast<uint16_t>(r * 100 + p));
    }
};

// Each member holds a different number, so a getter reading its neighbour's field fails. All 105
// records are alike, and hull 105 is asked for to reach the end of the table. The expected list
// skips 2, the reserved word, which has its own check at the end.
TEST_F(HullSpecTest, EachGetterReadsItsOwnField) {
    HullSpec g{};
    g.Picture = 1, g.Reserved = 2, g.Tritanium = 3, g.Duranium = 4, g.Molybdenum = 5,
    g.FuelCapacity = 6;
    g.Crew = 7, g.EngineCount = 8, g.Mass = 9, g.TechLevel = 10, g.CargoCapacity = 11,
    g.BayCount = 12;
    g.MaxLaunchers = 13, g.MaxBeams = 14, g.Cost = 15;
    {
        RecordFile f(game.File("hullspec.dat"));
        for (uint16_t k = 1; k <= 105; ++k) f.Record(HullSpecLayout, g);
    }
    ASSERT_EQ(LoadHullSpecs(), 1);
    uint16_t (*const getters[])(uint16_t) = {
        HullPicture,  HullTritanium,    HullDuranium, HullMolybdenum,  HullFuelCapacity,
        HullCrew,     HullEngineCount,  HullMass,     TechLevelOfHull, HullCargoCapacity,
        HullBayCount, HullMaxLaunchers, HullMaxBeams, HullCost};
    const uint16_t expected[] = {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    for (size_t i = 0; i < std::size(getters); ++i) EXPECT_EQ(getters[i](105), expected[i]) << i;
    EXPECT_EQ(HullReserved(105), 2);
}

TEST_F(HullSpecTest, LoadKeepsTechLevelsAsReadAndNamesWhole) {
    WriteHulls(game);
    ASSERT_EQ(LoadHullSpecs(), 1);
    // 13 % 13 is 0, and that 0 must come back unchanged rather than be raised to a lowest level of
    // 1.
    EXPECT_EQ(TechLevelOfHull(13), 0);
    EXPECT_EQ(TechLevelOfHull(12), 12);
    EXPECT_EQ(HullPicture(1), 1001);
    EXPECT_EQ(HullCost(105), 2105);
    // Room for 30 characters and the terminator, which the std::string comparison below depends
    // on.
    char buf[31];
    for (uint16_t k = 1; k <= 105; ++k) {
        EXPECT_EQ(HullName(k, buf), buf);
        ASSERT_EQ(std::string(buf), Padded("Hull " + std::to_string(k), 30)) << k;
    }
    // The module's buffer is shared by calls without a destination; callers may change it.
    char* first = HullName(1, nullptr);
    // Hull 2's name must come out with its capital H again, so each call has to refill the buffer
    // and not rely on what it held.
    first[0] = 'h';
    EXPECT_EQ(std::string(HullName(2, nullptr)), Padded("Hull 2", 30));
    EXPECT_EQ(HullName(3, nullptr), first);
}

TEST_F(HullSpecTest, HullSpecFileLengths) {
    struct Case {
        size_t size;
        int result;
        uint16_t lastComplete;
    };
    // A file of 60 bytes holds just hull 1. One byte short of full size, hull 105 lacks half of
    // its cost, so 104 is the last complete one. Extra bytes after the last record do no harm.
    const Case cases[] = {{0, 0, 0},
                          {60, 0, 1},
                          {kHullFileSize - 1, 0, 104},
                          {kHullFileSize, 1, 105},
                          {kHullFileSize + 40, 1, 105}};
    for (const Case& c : cases) {
        WriteHulls(game);
        game.Resize("hullspec.dat", c.size);
        // Every size gets a new child, so hulls loaded for one case can't be counted in the next.
        ChildResult r = RunIsolated([] {
            int result = LoadHullSpecs();
            // Ends as the highest hull whose cost and picture are both right. A hull that was not
            // read can't match, since the expected values start at 2001 and 1001.
            uint16_t last = 0;
            for (uint16_t k = 1; k <= 105; ++k)
                if (HullCost(k) == 2000 + k && HullPicture(k) == 1000 + k) last = k;
            printf("[%d %u]", result, last);
        });
        std::string message = c.result ? "" : "Error: Can't read HULLSPEC.DAT file\r\n";
        EXPECT_EQ(r.out, message + "[" + std::to_string(c.result) + " " +
                             std::to_string(c.lastComplete) + "]")
            << "size " << c.size;
    }
    // The hull being read when the file ended keeps what was read of it.
    WriteHulls(game);
    // Cost is the last word of the record, at bytes 58 and 59, and only its first byte is left.
    // The picture and tech level before it are kept, but the cost must be 0 and not half a number:
    // 2105 is 0x0839, so neither byte alone would give 0.
    game.Resize("hullspec.dat", kHullFileSize - 1);
    EXPECT_EQ(LoadHullSpecs(), 0);
    EXPECT_EQ(HullPicture(105), 1105);
    EXPECT_EQ(TechLevelOfHull(105), 105 % 13);
    EXPECT_EQ(HullCost(105), 0);
}

TEST_F(HullSpecTest, GameDirectoryWinsOverRoot) {
    // With the file only in the root directory, hull 1 costs 2000 + 1 + 1 = 2002, which shows the
    // fallback works. Once the game directory has its own copy, 2001 shows that one is preferred.
    WriteHulls(root, 1);
    ASSERT_EQ(LoadHullSpecs(), 1);
    EXPECT_EQ(HullCost(1), 2002);
    WriteHulls(game);
    ASSERT_EQ(LoadHullSpecs(), 1);
    EXPECT_EQ(HullCost(1), 2001);
}

TEST_F(HullSpecTest, MissingFilesAreFatal) {
    // A missing file ends the process with status 255, unlike a short one, which returns 0. The
    // child keeps that exit away from the test run. The path in the message is the one in the root
    // directory.
    ChildResult r = RunIsolated([] { LoadHullSpecs(); });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "Error: unable to open '" + root.path() + "/HULLSPEC.DAT' for reading\r\n");
    r = RunIsolated([] { LoadTrueHulls(); });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "Error: unable to open '" + root.path() + "/TRUEHULL.DAT' for reading\r\n");
}

TEST_F(HullSpecTest, HullNumbersAreChecked) {
    // Valid numbers are accepted before any load and read an empty table; only the range of the
    // number is checked.
    EXPECT_EQ(TechLevelOfHull(1), 0);  // before loading
    EXPECT_EQ(HullName(105, nullptr)[0], '\0');
    // The numbers just outside 1 to 105, and the largest a uint16_t can hold.
    for (uint16_t hull : NumberList{0, 106, 65535}) {
        EXPECT_EQ(FailedCheck([=] { TechLevelOfHull(hull); }), "hullspec.cpp: n >= 1 && n <= Count")
            << hull;
        EXPECT_EQ(FailedCheck([=] { HullName(hull, nullptr); }),
                  "hullspec.cpp: n >= 1 && n <= Count")
            << hull;
    }
}

TEST_F(HullSpecTest, TrueHulls) {
    WriteTrueHulls();
    ASSERT_EQ(LoadTrueHulls(), 1);
    EXPECT_EQ(TrueHull(1, 1), 101);
    EXPECT_EQ(TrueHull(11, 20), 1120);
    EXPECT_EQ(TrueHull(7, 13), 713);
    // Race 0 is a legal argument that gives 0 at each position, while position 0 is refused.
    for (uint16_t p = 1; p <= 20; ++p) EXPECT_EQ(TrueHull(0, p), 0);
    const std::string position = "hullspec.cpp: position >= 1 && position <= HullsPerRace";
    EXPECT_EQ(FailedCheck([] { TrueHull(1, 0); }), position);
    EXPECT_EQ(FailedCheck([] { TrueHull(1, 21); }), position);
    // Both arguments are out of range here, and the message shows that the position is checked
    // before the race.
    EXPECT_EQ(FailedCheck([] { TrueHull(12, 21); }), position);
    EXPECT_EQ(FailedCheck([] { TrueHull(12, 1); }), "hullspec.cpp: race <= MaxPlayers");
}

TEST_F(HullSpecTest, TrueHullFileLengths) {
    struct Case {
        size_t size;
        int result;
        uint16_t lastRow;
    };
    // A row takes 40 bytes. 38 bytes leave race 1 without position 20, so no row counts; 439 bytes
    // cut into the last word of race 11, so race 10 is the last whole one.
    const Case cases[] = {{0, 0, 0},
                          {38, 0, 0},
                          {kTrueHullFileSize - 1, 0, 10},
                          {kTrueHullFileSize, 1, 11},
                          {kTrueHullFileSize + 2, 1, 11}};
    for (const Case& c : cases) {
        WriteTrueHulls();
        game.Resize("truehull.dat", c.size);
        ChildResult r = RunIsolated([] {
            int result = LoadTrueHulls();
            uint16_t last = 0;
            for (uint16_t race = 1; race <= 11; ++race)
                if (TrueHull(race, 1) == race * 100 + 1 && TrueHull(race, 20) == race * 100 + 20)
                    last = race;
            printf("[%d %u]", result, last);
        });
        std::string message = c.result ? "" : "Error: Can't read file 'truehull.dat'\r\n";
        EXPECT_EQ(r.out,
                  message + "[" + std::to_string(c.result) + " " + std::to_string(c.lastRow) + "]")
            << "size " << c.size;
    }
}

}  // namespace
