// Every module with a block takes one cleanup slot per kit start, however
// often it is used, and its shutdown leaves the next start with nothing of
// the last: one table, one row per module.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "kit/config/pconfig.h"
#include "kit/core/lifecycle.h"
#include "kit/core/testhook.h"
#include "kit/data/beamspec.h"
#include "kit/data/engspec.h"
#include "kit/data/gen.h"
#include "kit/data/hullspec.h"
#include "kit/data/mines.h"
#include "kit/data/racename.h"
#include "kit/data/ship.h"
#include "kit/data/torpspec.h"
#include "kit/data/xyplan.h"
#include "kit/ext/auxdata.h"
#include "kit/ext/enum.h"
#include "kit/ext/hullfunc.h"
#include "kit/ext/mapgeom.h"
#include "kit/ext/worm.h"
#include "tests/support/kittest.h"
#include "tools/samplegame.h"

using namespace hostkit;

namespace {

// Sums the answer for each id from 1 to 500, so a ship left over from the last start shows up
// whichever id it had.
long ShipsInUse() {
    long n = 0;
    for (uint16_t k = 1; k <= 500; ++k) n += IsShipInUse(k);
    return n;
}

// The members are plain function pointers, so a row's lambdas can't capture: what use leaves
// behind reaches probe only through the kit's own state.
struct ModuleCase {
    const char* name;
    void (*prepare)();  // the modules this one leans on, used first
    void (*use)();      // loads, reads and writes: the module's block exists after it
    // May be null, as in the enum row; both checks of it are then skipped and only the slot count
    // is tested.
    long (*probe)();    // non-zero after the use; 0 in a fresh start, before any load
};

// Lets the test call prepare without a null check.
void Nothing() {}

const ModuleCase kModules[] = {
    {"xyplan", Nothing, [] { LoadPlanetCoordinates(); }, [] { return long{PlanetX(5)}; }},
    {"beamspec", Nothing, [] { LoadBeamSpecs(); }, [] { return long{BeamCost(1)}; }},
    {"torpspec", Nothing, [] { LoadTorpedoSpecs(); }, [] { return long{TorpedoCost(1)}; }},
    {"engspec", Nothing, [] { LoadEngineSpecs(); }, [] { return long{EngineCost(1)}; }},
    {"racename", Nothing,
     [] {
         LoadRaceNames();
         // Set after the load, so the probe finds a non-empty adjective whatever the loaded names
         // are.
         SetRaceAdjective(1, "x");
     },
     [] { return static_cast<long>(strlen(RaceAdjective(1, nullptr))); }},
    {"mines", Nothing,
     [] {
         LoadMinefields();
         CreateMinefield(1, 1, 1, 1, 0);
         ClearMinefields();
         SetMinefieldUnits(1, 5);
     },
     [] { return long{MinefieldUnits(1)}; }},
    {"hullspec", Nothing,
     [] {
         LoadHullSpecs();
         // The probe adds one value from each of the two loads, so a leftover in either table
         // makes the sum non-zero after a restart.
         LoadTrueHulls();
     },
     [] { return long{HullCost(1)} + TrueHull(1, 1); }},
    {"ship", Nothing,
     [] {
         uint16_t word = 0;
         LoadShips(&word);
         CreateShip(4);
     },
     ShipsInUse},
    {"gen", Nothing,
     [] {
         IsPlayerActive(1);
         LoadGameHeader();
         SetPlayerPassword(2, "p");
         ResetPasswords();
         // Comes last so that the probe's answer for player 1 doesn't rest on what the header load
         // found.
         SetPlayerActive(1, 9);
     },
     [] { return long{IsPlayerActive(1)}; }},
    {"enum",
     [] {
         HostConfig->AllowWraparoundMap = 0;
         GetMapGeometry();
         // These calls make the ship and minefield modules take their slots before the test
         // counts; taken during use, they would push the count past before + 1.
         IsShipInUse(1);
         IsMinefieldPresent(1);
     },
     [] {
         ShipsAt(0, 0);
         MinefieldsAt(0, 0);
         ShipsWithin(0, 0, -1.0);
     },
     nullptr},
    {"hullfunc", Nothing, [] { LoadHullFunctions(); },
     [] { return long{HullFunctionMask(29, HF_ADVANCED_CLOAK)}; }},
    {"worm", [] { HostConfig->AllowWormholes = 1; },
     [] {
         LoadWormholes();
         NewWormhole();
     },
     [] { return long{WormholeCount()}; }},
    {"auxdata", Nothing,
     [] {
         LoadAuxData();
         IsAlly(1, 1);
     },
     [] {
         // Starting from 0 keeps the sum at 0 if the call writes nothing. Versions 1 and 5 would
         // give 105.
         uint16_t major = 0, minor = 0;
         AuxDataVersion(&major, &minor);
         return major * 100L + minor;
     }},
};

class ModuleCleanupTest : public KitTest, public ::testing::WithParamInterface<ModuleCase> {};

TEST_P(ModuleCleanupTest, OneSlotPerStartAndNothingLeftAfterShutdown) {
    const ModuleCase& m = GetParam();
    SampleGame g = MakeSampleGame(20);
    ASSERT_EQ(WriteSampleGame(game.path(), g), 1);
    GameDirectory = RootDirectory = game.c_str();
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "after a restart");
        if (start > 0) {
            // The restart comes before prepare, so what prepare sets, such as AllowWormholes, is
            // set anew in each start.
            KitShutdown();
            KitStartup();
            // Set again after the restart, before any load needs the directories.
            GameDirectory = RootDirectory = game.c_str();
        }
        m.prepare();
        // Asking a fresh start may make the block (and take the slot) already.
        const int before = RegisteredCleanupCount();
        if (start > 0 && m.probe) {
            EXPECT_EQ(m.probe(), 0);
        }
        m.use();
        // The second use must find the slot already taken: with 3 slots before, the count is 4
        // after both calls, not 5.
        m.use();
        EXPECT_EQ(RegisteredCleanupCount(), before + 1);
        if (m.probe) {
            EXPECT_NE(m.probe(), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, ModuleCleanupTest, ::testing::ValuesIn(kModules),
                         [](const ::testing::TestParamInfo<ModuleCase>& p) {
                             // Googletest accepts only unique names of letters, digits and
                             // underscores here, so a new row's name must keep to that.
                             return std::string(p.param.name);
                         });

}  // namespace
