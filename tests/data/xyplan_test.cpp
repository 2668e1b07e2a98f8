/*
 * Checks how the planet coordinate file is found, read and reported. The fixture writes 500
 * records into the game or root directory, a test loads them, and the getters are compared with
 * values derived from the planet number. Loads that print or end the run happen in a child
 * process, whose exit status and output are then compared.
 */
#include "kit/data/xyplan.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/isolate.h"
#include "tests/support/kittest.h"

using namespace hostkit;

namespace {

// 500 records of 6 bytes each.
constexpr size_t kFileSize = 3000;

class PlanetCoordinatesTest : public KitTest {
protected:
    // Planet k at (k, 2000 + k), reserved value 7 * k; planet 500 at (65535, 65535).
    void WriteCoordinates(const GameDir& dir, size_t extra = 0) {
        RecordFile f(dir.File("xyplan.dat"));
        for (uint16_t k = 1; k <= 500; ++k) {
            PlanetLocation loc{k, static_cast<uint16_t>(2000 + k), 7u * k};
            if (k == 500) loc = PlanetLocation{65535, 65535, 65535};
            f.Record(PlanetLocationLayout, loc);
        }
        f.Zeros(extra);
    }
};

TEST_F(PlanetCoordinatesTest, LoadsEveryRecordAndKeepsOddValues) {
    WriteCoordinates(root, 17);  // only in the root directory; bytes behind are ignored
    ASSERT_EQ(LoadPlanetCoordinates(), 1);
    EXPECT_EQ(PlanetX(1), 1);
    EXPECT_EQ(PlanetY(1), 2001);
    EXPECT_EQ(PlanetX(499), 499);
    EXPECT_EQ(PlanetY(499), 2499);
    EXPECT_EQ(PlanetX(500), 65535);
    EXPECT_EQ(PlanetY(500), 65535);
    // The table is indexed by planet number, so entry 3 holds 7 * 3 = 21.
    EXPECT_EQ(PlanetLocationTable()[3].Reserved, 21u);
    EXPECT_EQ(PlanetLocationTable()[500].Reserved, 65535u);
}

TEST_F(PlanetCoordinatesTest, GameDirectoryComesBeforeRoot) {
    WriteCoordinates(game);
    // A zero file of the right length would load as well, but give x 0 for planet 2.
    RecordFile(root.File("xyplan.dat")).Zeros(kFileSize);
    ASSERT_EQ(LoadPlanetCoordinates(), 1);
    EXPECT_EQ(PlanetX(2), 2);
}

TEST_F(PlanetCoordinatesTest, FileLengthsDecideTheResult) {
    struct Case {
        size_t size;
        int result;
        uint16_t lastX;  // x of planet 499, read before any failure
    };
    // Planet 499 ends at byte 499 * 6 = 2994, so 2999 bytes still deliver its x although the load
    // fails on record 500.
    for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 0}, Case{2999, 0, 499}, Case{3000, 1, 499},
                          Case{3001, 1, 499}}) {
        WriteCoordinates(game);
        game.Resize("xyplan.dat", c.size);
        ChildResult r = RunIsolated([] {
            // Loading and reading share the child, because what it loads does not reach the
            // parent.
            int result = LoadPlanetCoordinates();
            printf("%d %u\n", result, PlanetX(499));
        });
        std::string message = c.result ? "" : "Error: Can't read file 'xyplan.dat'\r\n";
        EXPECT_EQ(r.status, 0) << c.size;
        EXPECT_EQ(r.out, message + std::to_string(c.result) + " " + std::to_string(c.lastX) + "\n")
            << c.size;
    }
}

TEST_F(PlanetCoordinatesTest, MissingFileIsFatal) {
    ChildResult r = RunIsolated([] { LoadPlanetCoordinates(); });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "Error: unable to open '" + root.path() + "/XYPLAN.DAT' for reading\r\n");
}

TEST_F(PlanetCoordinatesTest, BeforeLoadingCoordinatesAreZero) {
    EXPECT_EQ(PlanetX(1), 0);
    EXPECT_EQ(PlanetY(500), 0);
}

TEST_F(PlanetCoordinatesTest, PlanetOutsideOneTo500Asserts) {
    for (uint16_t planet : NumberList{0, 501, 65535}) {
        for (auto get : {PlanetX, PlanetY}) {
            ChildResult r = RunIsolated([&] { get(planet); });
            EXPECT_EQ(r.status, 255);
            // Only the start is compared, so the source line number may change.
            EXPECT_EQ(r.out.rfind("Error: Assertion failed! File: xyplan.cpp  Line: ", 0), 0u)
                << r.out;
        }
    }
}

}  // namespace
