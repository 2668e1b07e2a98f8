// A tool that scores many games in one process: after a restart the kit must
// answer for game B exactly as a fresh process that only ever loaded B, with
// nothing of game A showing through. And a tool can start without the banner.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kit/config/pconfig.h"
#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/limits.h"
#include "kit/data/beamspec.h"
#include "kit/data/engspec.h"
#include "kit/data/gen.h"
#include "kit/data/hostio.h"
#include "kit/data/hullspec.h"
#include "kit/data/loadseq.h"
#include "kit/data/mines.h"
#include "kit/data/planet.h"
#include "kit/data/racename.h"
#include "kit/data/ship.h"
#include "kit/data/starbase.h"
#include "kit/data/torpspec.h"
#include "kit/data/xyplan.h"
#include "kit/ext/auxdata.h"
#include "kit/ext/hullfunc.h"
#include "kit/ext/mapgeom.h"
#include "kit/ext/worm.h"
#include "tests/support/fixture.h"
#include "tests/support/isolate.h"
#include "tools/samplegame.h"

using namespace hostkit;

namespace {

// Writes two hex digits per byte, high half first, then one space to close the block: the bytes
// 0x0a 0xff become "0aff ". Zero bytes stay visible, and a mismatch can be read in the test
// output.
void AddBytes(std::string* out, const void* data, size_t size) {
    static const char kHex[] = "0123456789abcdef";
    // Unsigned bytes keep the shifted value within 0 to 15; a negative char would index outside
    // kHex.
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        *out += kHex[p[i] >> 4];
        *out += kHex[p[i] & 15];
    }
    *out += ' ';
}

// The trailing space keeps neighbours apart: 1 and 23 give "1 23 ", while 12 and 3 give "12 3 ".
void AddNumber(std::string* out, long value) { *out += std::to_string(value) + ' '; }

// Every answer the kit gives about a loaded game, as one text: the stored
// records byte for byte and what the accessors derive from them.
std::string Answers() {
    std::string a;
    AddNumber(&a, TurnHeaderMissing);
    AddNumber(&a, AuxDataAbsent);
    // The turn header is asked for only when it was loaded; the flag written above still records
    // its absence.
    if (!TurnHeaderMissing) AddBytes(&a, GetTurnHeader(), sizeof(TurnHeader));
    // Whole blocks are dumped so that a stale value shows even in a field that none of the
    // accessors below reads.
    AddBytes(&a, HostConfig, sizeof(HostConfigBlock));
    AddBytes(&a, GetGameHeader(), sizeof(GameHeader));
    AddBytes(&a, GetMapGeometry(), sizeof(MapGeometry));
    for (uint16_t v : NumberList{PlanetsLeadingWord, ShipsLeadingWord, StarbasesLeadingWord,
                                 StarbasesTrailingWord})
        AddNumber(&a, v);
    for (uint16_t s = 1; s <= MaxShips; ++s) {
        // The flag is written for empty slots too. A ship left over from an earlier game would
        // turn a 0 into a 1 here, even before its record is compared.
        AddNumber(&a, IsShipInUse(s));
        if (IsShipInUse(s)) {
            AddBytes(&a, ShipRecordOf(s), sizeof(ShipRecord));
            AddNumber(&a, RemoteController(s));
            AddNumber(&a, IsShipCloaked(s));
        }
    }
    for (uint16_t p = 1; p <= MaxPlanets; ++p) {
        // Coordinates are written for absent planets as well, since they are loaded from a file
        // separate from the planet records.
        AddNumber(&a, PlanetX(p));
        AddNumber(&a, PlanetY(p));
        AddNumber(&a, IsPlanetPresent(p));
        if (IsPlanetPresent(p)) {
            AddBytes(&a, PlanetRecordOf(p), sizeof(PlanetRecord));
            a += PlanetName(p, nullptr);
        }
        // Asked outside the planet check, so a leftover starbase shows even where no planet is
        // present.
        AddNumber(&a, HasStarbase(p));
        if (HasStarbase(p)) AddBytes(&a, StarbaseRecordOf(p), sizeof(StarbaseRecord));
    }
    for (uint16_t m = 1; m <= MaxMinefields; ++m) {
        AddNumber(&a, IsMinefieldPresent(m));
        if (IsMinefieldPresent(m)) AddBytes(&a, MinefieldRecordOf(m), sizeof(MinefieldRecord));
    }
    for (uint16_t h = 1; h <= MaxHulls; ++h) {
        a += HullName(h, nullptr);
        AddNumber(&a, TechLevelOfHull(h));
        AddNumber(&a, HullMass(h));
        // Function numbers start at 0, while hull numbers start at 1.
        for (uint16_t f = 0; f < HullFunctionCount; ++f) AddNumber(&a, HullFunctionMask(h, f));
    }
    // One buffer serves the three loops below; each name is copied into the text before the next
    // call can reuse the buffer.
    char name[40];
    for (uint16_t b = 1; b <= MaxBeamTypes; ++b)
        a += BeamName(b, name) + std::to_string(BeamCost(b));
    for (uint16_t t = 1; t <= MaxTorpedoTypes; ++t)
        a += TorpedoName(t, name) + std::to_string(TorpedoCost(t));
    for (uint16_t e = 1; e <= MaxEngines; ++e)
        a += EngineName(e, name) + std::to_string(EngineFuelUse(e, MaxWarp));
    for (uint16_t r = 1; r <= MaxPlayers; ++r) {
        a += std::string(RaceLongName(r, nullptr)) + RaceShortName(r, nullptr) +
             RaceAdjective(r, nullptr);
        AddNumber(&a, GetPlayerRace(r));
        AddNumber(&a, static_cast<long>(IsPlayerActive(r)));
        for (uint16_t pos = 1; pos <= HullsPerRace; ++pos) AddNumber(&a, TrueHull(r, pos));
        // Both orders of a pair are asked, so an alliance offered by one side alone is told apart
        // from a mutual one.
        for (uint16_t o = 1; o <= MaxPlayers; ++o) AddNumber(&a, IsAlly(r, o));
    }
    AddNumber(&a, WormholeCount());
    // Wormholes and build queue entries count from 0 up to the loaded count, unlike the ids above,
    // which run from 1 to a fixed maximum.
    for (uint16_t w = 0; w < WormholeCount(); ++w) {
        AddNumber(&a, WormholeX1(w));
        AddNumber(&a, WormholeY1(w));
        AddNumber(&a, WormholeMass(w));
    }
    AddNumber(&a, BuildQueueCount());
    for (uint16_t q = 0; q < BuildQueueCount(); ++q) {
        // Zeroed for each entry, so a field that BuildQueueEntryAt leaves unset cannot bring in
        // stack contents or the previous entry's value.
        BuildQueueEntry e{};
        BuildQueueEntryAt(q, &e);
        AddBytes(&a, &e, sizeof e);
    }
    return a;
}

// The directory globals borrow the string's characters, so the caller's string must outlive every
// use of them. Global data is loaded first, and game data is not attempted if that fails.
std::string LoadAndAnswer(const std::string& dir) {
    GameDirectory = dir.c_str();
    RootDirectory = dir.c_str();
    if (LoadGlobalData() != 1 || LoadGameData() != 1) return "load failed";
    return Answers();
}

// Game A and a game B unlike it in every file: other ships, map, wormholes,
// turn, hull functions.
struct TwoGames {
    GameDir a, b;
    TwoGames() {
        SampleGame ga = MakeSampleGame(400, 7);
        ga.Turn = 12;
        WriteSampleGame(a.path(), ga);
        SampleGame gb = MakeSampleGame(90, 99);
        gb.Turn = 3;
        const std::string off = "AllowWraparoundMap = No";
        // The text must be present: if find returned npos, replace would throw. The one line
        // becomes two, switching wraparound on and giving its rectangle, so the map geometry of B
        // differs from that of A.
        gb.Pconfig.replace(
            gb.Pconfig.find(off), off.size(),
            "AllowWraparoundMap = Yes\r\nWraparoundRectangle = 500, 500, 2500, 2500");
        // Assigned rather than appended, so B's hull function text consists of this one entry, and
        // a function kept from A would show in the masks.
        gb.HullFunctions = "Hull = 1\r\nFunction = Cloak\r\n";
        WriteSampleGame(b.path(), gb);
    }
};

TEST(TwoGames, GameBAfterGameAAnswersAsInAFreshProcess) {
    TwoGames games;
    const std::string a = games.a.path(), b = games.b.path();
    // The reference run loads only B, in a process of its own, so A cannot influence the expected
    // text.
    ChildResult fresh = RunInFreshProcess([b] {
        SuppressKitBanner();
        KitStartup();
        fputs(LoadAndAnswer(b).c_str(), stdout);
    });
    ChildResult both = RunInFreshProcess([a, b] {
        SuppressKitBanner();
        KitStartup();
        std::string first = LoadAndAnswer(a);
        // The shutdown has to come between the two loads: it is the step under test, which must
        // drop what A left before the kit starts again.
        KitShutdown();
        KitStartup();
        std::string second = LoadAndAnswer(b);
        // If both games gave the same text, the comparison below could not reveal leftovers. The
        // notice goes to standard error, which must be empty, so it fails the test without
        // disturbing the compared output.
        if (first == second) fputs("A and B gave the same answers\n", stderr);
        fputs(second.c_str(), stdout);
    });
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.err, "");
    EXPECT_NE(fresh.out.find(' '), std::string::npos);
    EXPECT_EQ(both.out, fresh.out);
}

// Loading the same game again without a restart gives what one load gives:
// no table keeps the first load's records beside the second's.
TEST(TwoGames, LoadingAGameTwiceInOneStartAnswersAsLoadingItOnce) {
    TwoGames games;
    const std::string a = games.a.path();
    ChildResult once = RunInFreshProcess([a] {
        SuppressKitBanner();
        KitStartup();
        fputs(LoadAndAnswer(a).c_str(), stdout);
    });
    ChildResult twice = RunInFreshProcess([a] {
        SuppressKitBanner();
        KitStartup();
        // These answers are discarded, but asking for them matters: whatever an accessor builds on
        // first use already exists when the second load begins.
        LoadAndAnswer(a);
        fputs(LoadAndAnswer(a).c_str(), stdout);
    });
    ASSERT_EQ(once.status, 0) << once.err;
    EXPECT_EQ(twice.status, 0) << twice.out;
    ASSERT_NE(once.out.find(' '), std::string::npos);
    EXPECT_EQ(twice.out, once.out);
}

TEST(TwoGames, AToolStartsWithoutTheBanner) {
    ChildResult quiet = RunInFreshProcess([] {
        SuppressKitBanner();
        KitStartup();
        KitShutdown();
        // The second start checks that one call to SuppressKitBanner still holds after a shutdown;
        // output from either start would break the empty-output check.
        KitStartup();
    });
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    // The counterpart runs in its own process, where nothing was suppressed, and shows that the
    // banner does reach standard output by default.
    ChildResult loud = RunInFreshProcess([] { KitStartup(); });
    EXPECT_NE(loud.out.find("Development Kit Version 3.2.3.2"), std::string::npos);
}

}  // namespace
