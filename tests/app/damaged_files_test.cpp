// Damaged and hostile files never crash or hang navrank: every run ends with
// status 0 or 255 and nothing on standard error (where the sanitizers report).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/isolate.h"
#include "tools/samplegame.h"

using namespace hostkit;

namespace {

const char* const kFiles[] = {
    "beamspec.dat", "torpspec.dat", "race.nm",     "hullspec.dat", "engspec.dat", "truehull.dat",
    "xyplan.dat",   "planet.nm",    "pconfig.src", "nextturn.hst", "pdata.hst",   "ship.hst",
    "bdata.hst",    "mines.hst",    "gen.hst",     "wormhole.txt", "auxdata.hst", "hullfunc.txt"};

struct Random {
    uint64_t state;
    uint32_t Next(uint32_t bound) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33) % bound;
    }
};

// Three kinds of damage: bytes flipped in place, the file cut, or noise.
Bytes Damage(const Bytes& original, Random& rnd) {
    Bytes b = original;
    switch (rnd.Next(3)) {
        case 0:
            for (uint32_t i = 0, n = 1 + rnd.Next(40); i < n && !b.empty(); ++i)
                b[rnd.Next(static_cast<uint32_t>(b.size()))] = static_cast<uint8_t>(rnd.Next(256));
            break;
        case 1: b.resize(rnd.Next(static_cast<uint32_t>(b.size()) + 1)); break;
        default: {
            b.resize(rnd.Next(2 * static_cast<uint32_t>(original.size()) + 600));
            // Text-like noise: digits, separators, line ends, control bytes.
            const uint8_t alphabet[] = "0123456789 ,=#%\t\r\n\x1a-+xXyY.eE";
            for (auto& c : b)
                c = static_cast<uint8_t>(rnd.Next(4) ? alphabet[rnd.Next(sizeof alphabet - 1)]
                                                     : rnd.Next(256));
        }
    }
    return b;
}

TEST(DamagedFiles, EveryRunEndsWithAStatedStatus) {
    Random rnd{12345};
    for (uint32_t run = 0; run < 72; ++run) {
        GameDir dir;
        SampleGame g = MakeSampleGame(120, run);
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
        EXPECT_NE(r.out.find("loading data..."), std::string::npos) << file << " run " << run;
    }
}

}  // namespace
