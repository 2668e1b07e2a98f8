/*
 * Checks that planet.nm is loaded into the name table unchanged. NameFile builds a complete file,
 * LoadPlanetNames reads it, and Field takes a planet's row out of PlanetNameTable for comparison.
 * The file is found both in the root and in the game directory.
 */
#include "kit/data/planetnm.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/isolate.h"
#include "tests/support/kittest.h"

using namespace hostkit;

namespace {

class PlanetNamesTest : public KitTest {
protected:
    // Name k is "Planet k", space-padded; name 500 fills all 20 characters.
    static std::string NameFile() {
        // 499 padded names and a full one, 20 bytes each, make 10000 bytes.
        std::string all;
        for (int k = 1; k <= 499; ++k)
            all += Padded("Planet " + std::to_string(k), PlanetNameLength);
        all += "ABCDEFGHIJKLMNOPQRST";
        return all;
    }
    static std::string Field(uint16_t planet) {
        // Rows have no terminator, so the length is passed explicitly.
        return std::string(PlanetNameTable()[planet], PlanetNameLength);
    }
};

TEST_F(PlanetNamesTest, LoadsAllNamesAsTheyStand) {
    root.WriteText("planet.nm", NameFile() + "behind the names");
    ASSERT_EQ(LoadPlanetNames(), 1);
    EXPECT_EQ(Field(1), Padded("Planet 1", 20));
    EXPECT_EQ(Field(499), Padded("Planet 499", 20));
    EXPECT_EQ(Field(500), "ABCDEFGHIJKLMNOPQRST");
    // Name k goes to row k, which leaves row 0 zeroed.
    EXPECT_EQ(Field(0), std::string(20, '\0'));
}

TEST_F(PlanetNamesTest, FileLengthsDecideTheResult) {
    struct Case {
        size_t size;
        int result;
        std::string last;  // the field of planet 500 afterwards
    };
    // At 9999 bytes the load fails, yet the 19 letters read of the last name stay in the table.
    for (const Case& c :
         {Case{0, 0, std::string(20, '\0')}, Case{19, 0, std::string(20, '\0')},
          Case{9999, 0, std::string("ABCDEFGHIJKLMNOPQRS") + '\0'},
          Case{10000, 1, "ABCDEFGHIJKLMNOPQRST"}, Case{10001, 1, "ABCDEFGHIJKLMNOPQRST"}}) {
        game.WriteText("planet.nm", NameFile() + "x");
        game.Resize("planet.nm", c.size);
        ChildResult r = RunIsolated([] {
            int result = LoadPlanetNames();
            printf("%d [%s]\n", result, Field(500).c_str());
        });
        std::string message = c.result ? "" : "Error: Can't read file 'planet.nm'\r\n";
        EXPECT_EQ(r.status, 0) << c.size;
        // The child prints with %s, which stops at a zero byte; c_str() cuts the expected text
        // likewise.
        EXPECT_EQ(r.out, message + std::to_string(c.result) + " [" + c.last.c_str() + "]\n")
            << c.size;
    }
}

TEST_F(PlanetNamesTest, MissingFileIsFatal) {
    ChildResult r = RunIsolated([] { LoadPlanetNames(); });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "Error: unable to open '" + root.path() + "/PLANET.NM' for reading\r\n");
}

}  // namespace
