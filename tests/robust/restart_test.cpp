// Cleanups take one slot per module however often the modules are freed, and
// a fatal end through the handler followed by a restart gives a kit like a
// fresh process's: no block, stream or slot left over, the same answers.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <string>

#include "app/score.h"
#include "kit/config/pconfig.h"
#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/message.h"
#include "kit/core/testhook.h"
#include "kit/data/gen.h"
#include "kit/data/hostio.h"
#include "kit/data/loadseq.h"
#include "kit/data/mines.h"
#include "kit/data/planet.h"
#include "kit/data/planetnm.h"
#include "kit/data/racename.h"
#include "kit/data/ship.h"
#include "kit/data/starbase.h"
#include "kit/data/xyplan.h"
#include "kit/ext/auxdata.h"
#include "kit/ext/enum.h"
#include "kit/ext/hullfunc.h"
#include "kit/ext/mapgeom.h"
#include "kit/ext/worm.h"
#include "tests/support/fixture.h"
#include "tests/support/isolate.h"
#include "tools/samplegame.h"

using namespace hostkit;

namespace {

SampleGame FullGame() {
    SampleGame g = MakeSampleGame(150);
    const std::string off = "AllowWraparoundMap = No";
    g.Pconfig.replace(g.Pconfig.find(off), off.size(),
                      "AllowWraparoundMap = Yes\r\nWraparoundRectangle = 1000, 1000, 3000, 3000");
    return g;
}

// What a tool could learn from a loaded game, as one text.
std::string Answers() {
    std::string a;
    auto add = [&a](const char* name, long value) {
        a += std::string(name) + "=" + std::to_string(value) + " ";
    };
    add("missing", TurnHeaderMissing);
    add("turn", GetTurnNumber());
    add("auxAbsent", AuxDataAbsent);
    add("queue", BuildQueueCount());
    add("worms", WormholeCount());
    add("planetsWord", PlanetsLeadingWord);
    const MapGeometry* m = GetMapGeometry();
    add("wrap", m->WrapEnabled);
    add("width", m->Width);
    add("remote", RemoteController(42));
    add("cloak", HullFunctionMask(29, HF_CLOAK));
    add("wormholesOn", HostConfig->AllowWormholes);
    const uint16_t* near = ShipsWithin(2000, 2000, 300);
    long n = 0;
    while (near[n]) ++n;
    add("near", n);
    ScoreTally t = TallyShips(1);
    for (uint16_t r = 1; r <= kScoreRaces; ++r) add("score", static_cast<long>(t.RaceScore[r]));
    a += RaceAdjective(3, nullptr);
    return a;
}

std::string GoodLoad(const std::string& dir) {
    GameDirectory = dir.c_str();
    RootDirectory = dir.c_str();
    if (LoadGlobalData() != 1 || LoadGameData() != 1) return "load failed";
    return Answers();
}

jmp_buf Jump;
int JumpStatus = 0;
void JumpHandler(int status) {
    JumpStatus = status;
    longjmp(Jump, 1);
}
struct FatalEnd {
    int status;
};
void ThrowHandler(int status) { throw FatalEnd{status}; }
void Nothing() {}

struct Games {
    GameDir good, noBeams, badHullFunctions, badConfig;
    Games() {
        SampleGame g = FullGame();
        WriteSampleGame(good.path(), g);
        WriteSampleGame(noBeams.path(), g);
        std::remove(noBeams.File("beamspec.dat").c_str());
        SampleGame h = g;
        h.HullFunctions += "Hull = 1\r\nFunction = NoSuchFunction\r\n";
        WriteSampleGame(badHullFunctions.path(), h);
        SampleGame c = g;
        c.Pconfig += "NoSuchParameter = 1\r\n";
        WriteSampleGame(badConfig.path(), c);
    }
};

void LoadAll(const GameDir& dir) {
    GameDirectory = dir.c_str();
    RootDirectory = dir.c_str();
    LoadGlobalData();
    LoadGameData();
}

void Use(const GameDir& dir) {
    GameDirectory = dir.c_str();
    RootDirectory = dir.c_str();
}

// Every trigger ends in a fatal end; the last step makes sure of it. Whole
// loads are few, so the loop stays quick under the sanitizers.
void Trigger(const Games& games, unsigned i) {
    switch (i % 10) {
        case 0: LoadAll(games.noBeams); break;  // a required file missing
        case 1:                                 // fatal with pconfig.src open
            Use(games.badConfig);
            LoadHostConfig();
            break;
        case 2:  // fatal with hullfunc.txt open
            Use(games.badHullFunctions);
            LoadHullFunctions();
            break;
        case 3:  // an accessor's assertion
            CreateShip(1);
            ShipOwner(501);
            break;
        case 4:  // the first out-of-memory, somewhere in a load
            SetAllocationFailureForTesting(1 + (i / 10) % 60);
            LoadAll(games.good);
            break;
        case 5:  // the second: no message buffer to report with (status 1)
            SetAllocationFailureForTesting(1);
            ReportInfo("never written");
            break;
        case 6:  // a read failing inside some loader
            SetReadFailureForTesting(1 + (i / 10) % 40);
            Use(games.good);
            LoadGlobalData();
            break;
        case 7:  // before any start: blocks made with nowhere to register
            KitShutdown();
            ShipOwner(1);
            break;
        case 8:  // a kit not started at all
            KitShutdown();
            AddCleanup(Nothing);
            break;
        default:  // a whole load now and then, then a fatal end with hullfunc.txt open
            if (i % 100 == 9)
                LoadAll(games.badHullFunctions);
            else
                LoadAll(games.noBeams);
            break;
    }
    SetReadFailureForTesting(0);
    KIT_ASSERT_FAIL();
}

TEST(Restart, TenThousandFatalEndsLeaveNothingBehind) {
    Games games;
    ChildResult fresh = RunIsolated([&] {
        SuppressKitBanner();
        KitStartup();
        printf("%s", GoodLoad(games.good.path()).c_str());
    });
    ASSERT_EQ(fresh.status, 0);
    ASSERT_NE(fresh.out, "load failed");

    ChildResult r = RunIsolated([&] {
        SuppressKitBanner();
        FILE* quiet = fopen("/dev/null", "w");
        SetMessageConsole(quiet);
        LogFile = nullptr;
        int descriptors = 0;
        unsigned long blocks = 0;
        unsigned ends = 0, badBlocks = 0, badDescriptors = 0, badStreams = 0, badSlots = 0,
                 byStatus1 = 0;
        for (unsigned i = 0; i < 10000; ++i) {
            KitShutdown();
            if (i == 1) {
                // The first restart after a fatal end sets the level.
                blocks = LiveBlockCountForTesting();
                descriptors = OpenDescriptorCount();
            }
            if (i > 1) {
                // The restart after a fatal end: nothing of the last start remains.
                badBlocks += LiveBlockCountForTesting() != blocks;
                badDescriptors += OpenDescriptorCount() != descriptors;
                badStreams += OpenGameFileCount() != 0;
            }
            KitStartup();
            badSlots += RegisteredCleanupCount() != 0;
            if (i % 2) {
                SetFatalHandler(JumpHandler);
                if (setjmp(Jump) == 0) Trigger(games, i);
                ends += 1;
                byStatus1 += JumpStatus == 1;
            } else {
                SetFatalHandler(ThrowHandler);
                try {
                    Trigger(games, i);
                } catch (const FatalEnd& e) {
                    ends += 1;
                    byStatus1 += e.status == 1;
                }
            }
            SetFatalHandler(nullptr);
        }
        KitShutdown();
        KitStartup();
        std::string answers = GoodLoad(games.good.path());
        KitShutdown();
        printf("ends %u both statuses %d blocks %u descriptors %u streams %u slots %u\n%s", ends,
               byStatus1 > 0 && byStatus1 < ends, badBlocks, badDescriptors, badStreams, badSlots,
               answers.c_str());
    });
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 2000);
    EXPECT_EQ(r.out,
              "ends 10000 both statuses 1 blocks 0 descriptors 0 streams 0 slots 0\n" + fresh.out);
}

// The public Free... functions and the next use of each module, 1,000 times:
// the registry keeps one slot per module.
TEST(Restart, FreeAndReuseKeepsOneSlotPerModule) {
    Games games;
    ChildResult r = RunIsolated([&] {
        SuppressKitBanner();
        KitStartup();
        LogFile = nullptr;
        FILE* quiet = fopen("/dev/null", "w");
        SetMessageConsole(quiet);
        int slots = -1, grew = 0;
        for (int round = 0; round < 1000; ++round) {
            if (round > 0) {
                FreeGameHeader();
                FreeMinefields();
                FreePlanets();
                FreePlanetNames();
                FreeStarbases();
                FreePlanetCoordinates();
                FreeAuxData();
                FreeQueryResultList();
                FreeHullFunctions();
                FreeWormholes();
                ResetMapGeometry();
            }
            // A whole load now and then; in between, each module's next use.
            if (round % 100 == 0) {
                LoadAll(games.good);
                Answers();
            } else {
                IsPlayerActive(1);
                IsMinefieldPresent(1);
                IsPlanetPresent(1);
                PlanetNameTable();
                HasStarbase(1);
                PlanetX(1);
                BuildQueueCount();
                ShipsAt(0, 0);
                HullFunctionMask(1, 0);
                IsWormholeTableFull();
                GetMapGeometry();
            }
            if (slots < 0) slots = RegisteredCleanupCount();
            grew += RegisteredCleanupCount() != slots;
        }
        printf("slots %d grew %d\n", slots, grew);
        KitShutdown();
    });
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "slots 18 grew 0\n");
}

}  // namespace
