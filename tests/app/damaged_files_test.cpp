// Damaged and hostile files never crash or hang navrank: every run ends with
// status 0 or 255 and nothing on standard error (where the sanitizers report).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/damage.h"
#include "tests/support/fixture.h"
#include "tests/support/isolate.h"
#include "tools/samplegame.h"

using namespace hostkit;

namespace {

// The 72 runs below go through these 18 names four times, each time with a different sample game.
const char* const kFiles[] = {
    "beamspec.dat", "torpspec.dat", "race.nm",     "hullspec.dat", "engspec.dat", "truehull.dat",
    "xyplan.dat",   "planet.nm",    "pconfig.src", "nextturn.hst", "pdata.hst",   "ship.hst",
    "bdata.hst",    "mines.hst",    "gen.hst",     "wormhole.txt", "auxdata.hst", "hullfunc.txt"};

TEST(DamagedFiles, EveryRunEndsWithAStatedStatus) {
    // One generator with a fixed seed serves all runs, so to repeat a failing run, start the loop
    // from 0.
    Random rnd{12345};
    for (uint32_t run = 0; run < 72; ++run) {
        GameDir dir;
        SampleGame g = MakeSampleGame(120, run);
        // Every third run also turns on the wraparound map. The sample configuration must contain
        // this exact setting, because replace throws when find has no match.
        if (run % 3 == 0) {
            const std::string off = "AllowWraparoundMap = No";
            g.Pconfig.replace(
                g.Pconfig.find(off), off.size(),
                "AllowWraparoundMap = Yes\r\nWraparoundRectangle = 1000, 1000, 3000, 3000");
        }
        ASSERT_TRUE(WriteSampleGame(dir.path(), g));
        const std::string file = kFiles[run % (sizeof kFiles / sizeof kFiles[0])];
        dir.WriteBytes(file, Damage(dir.ReadBytes(file), rnd));
        ChildResult r = RunProgram({NavrankBinary(), dir.path(), dir.path()}, dir.path());
        EXPECT_TRUE(r.status == 0 || r.status == 255)
            << file << " run " << run << " status " << r.status;
        EXPECT_EQ(r.err, "") << file << " run " << run;
        // An early exit with status 255 would pass the checks above; this line shows that the
        // program got as far as reading the files.
        EXPECT_NE(r.out.find("loading data..."), std::string::npos) << file << " run " << run;
    }
}

}  // namespace
