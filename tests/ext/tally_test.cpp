// The ships left out of the tally at the edge of what is kept by name: the
// tally keeps the first ten, and navrank names ten and counts the rest.
#include "kit/ext/tally.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/data/hullspec.h"
#include "kit/data/ship.h"
#include "tests/support/isolate.h"
#include "tests/support/kittest.h"
#include "tools/samplegame.h"

using namespace hostkit;

namespace {

using TallyTest = KitTest;

TEST_F(TallyTest, TheFirstTenLeftOutAreKeptAndAllAreCounted) {
    ASSERT_TRUE(WriteSpecFiles(game.path(), MakeSmallGame()));
    for (unsigned leftOut : {9u, 10u, 11u}) {
        KitShutdown();
        KitStartup();
        ASSERT_EQ(LoadHullSpecs(), 1);
        // Counted ships between the left-out ones, so the slots are not simply 1 to n.
        for (uint16_t s = 1; s <= 2 * leftOut; ++s) {
            ShipRecord r{};
            r.ShipNumber = s;
            r.Owner = s % 2 ? 12 : 1;
            r.Hull = 1;
            PutShipRecord(s, &r);
        }
        ScoreTally tally = TallyShips(0);
        EXPECT_EQ(tally.LeftOut, leftOut);
        for (unsigned i = 0; i < kTallyLeftOutKept; ++i) {
            const TallyLeftOut& l = tally.LeftOutShips[i];
            if (i < leftOut) {
                EXPECT_EQ(l.Ship, 2 * i + 1) << leftOut << " " << i;
                EXPECT_EQ(l.Verdict, TALLY_BAD_OWNER);
                EXPECT_EQ(l.Value, 12u);
            } else {
                EXPECT_EQ(l.Ship, 0) << leftOut << " " << i;
            }
        }
    }
}

// navrank's lines at ten and eleven left-out ships.
TEST(NavrankLeftOut, TenAreNamedAndTheEleventhIsCounted) {
    for (unsigned leftOut : {10u, 11u}) {
        GameDir dir;
        SampleGame g = MakeSmallGame();
        for (uint16_t s = 1; s <= leftOut; ++s) g.Ships.push_back({s, 99, 1});
        ASSERT_TRUE(WriteSampleGame(dir.path(), g));
        GameDir cwd;
        ChildResult r = RunProgram({NavrankBinary(), "-t", dir.path()}, cwd.path());
        EXPECT_EQ(r.status, 0);
        std::string named;
        for (unsigned s = 1; s <= 10; ++s)
            named += "Warning: ship " + std::to_string(s) + " left out of the scores: owner 99\r\n";
        const std::string more = leftOut > 10 ? "Warning: " + std::to_string(leftOut - 10) +
                                                    " more ships left out of the scores\r\n"
                                              : "";
        EXPECT_NE(r.out.find("generating scores...\r\n" + named + more + "writing scores...\r\n"),
                  std::string::npos)
            << r.out;
    }
}

}  // namespace
