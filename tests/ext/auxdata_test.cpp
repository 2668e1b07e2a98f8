#include "kit/ext/auxdata.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kit/config/pconfig.h"
#include "kit/data/gen.h"
#include "kit/data/hostio.h"
#include "kit/data/planet.h"
#include "kit/data/ship.h"
#include "kit/data/starbase.h"
#include "kit/ext/hullfunc.h"
#include "tests/support/auxfile.h"
#include "tests/support/datacheck.h"
#include "tests/support/isolate.h"
#include "tests/support/kittest.h"

using namespace hostkit;
using namespace auxfile;

namespace {

// What a load leaves behind, as one comparable value. versionKnown is the return value of
// AuxDataVersion, which is 0 after a load that found no file. Ship 42 samples the controller block
// and the owner block, the last two in the file, so a cut file shows how far reading got.
struct Snapshot {
    int result;
    std::string log;
    int versionKnown;
    uint16_t major, minor;
    uint16_t count;
    uint16_t controller42, owner42;
    bool operator==(const Snapshot&) const = default;
};

// Lets a failed comparison print both snapshots in readable form; it has to stay in the namespace
// of Snapshot to be found by the test library.
std::ostream& operator<<(std::ostream& os, const Snapshot& s) {
    return os << "result " << s.result << " log [" << s.log << "] version " << s.versionKnown << " "
              << s.major << "." << s.minor << " count " << s.count << " remote " << s.controller42
              << "/" << s.owner42;
}

// Two calls with the same arguments give equal entries, so a test can store one and change a
// single field of the other to see what counts as a different order.
BuildQueueEntry EntryFor(uint16_t planet, uint32_t owner, uint32_t points, uint16_t variant = 0) {
    BuildQueueEntry e{};
    e.PlanetId = planet;
    for (uint16_t k = 0; k < 6; ++k) e.Order[k] = static_cast<uint16_t>(k + 1);
    e.Order[3] = static_cast<uint16_t>(e.Order[3] + variant);
    e.OrderExtra = 7;
    e.Owner = owner;
    e.Points = points;
    e.Extra[0] = static_cast<uint8_t>(variant);
    return e;
}

// BuildQueueEntryAt returns the planet of the entry it copies out. The loop stops at the count
// because slots behind the queue can be read too and may hold leftover entries from the file.
std::vector<uint16_t> QueuePlanets() {
    std::vector<uint16_t> planets;
    BuildQueueEntry e;
    for (uint16_t i = 0; i < BuildQueueCount(); ++i) planets.push_back(BuildQueueEntryAt(i, &e));
    return planets;
}

class AuxDataTest : public LoggedKitTest {
protected:
    void SetUp() override {
        LoggedKitTest::SetUp();
        // A file is accepted only if its time stamp and turn number match the current turn, so the
        // header is written and loaded before a test loads anything.
        TurnHeader turn{};
        memcpy(turn.Timestamp, kTimestamp, 18);
        turn.TurnNumber = kTurn;
        RecordFile(game.File("nextturn.hst")).Record(TurnHeaderLayout, turn);
        LoadTurnHeader();
    }
    // A fresh kit, as if the process had just started.
    static void Restart() {
        KitShutdown();
        KitStartup();
    }
    Snapshot Load() {
        // Starts from zeros, so a field the calls below do not fill reads as 0.
        Snapshot s{};
        s.result = LoadAuxData();
        // Taken straight after the load, so the text holds the messages of the load and none from
        // the getters that follow.
        s.log = NewLog();
        s.versionKnown = AuxDataVersion(&s.major, &s.minor);
        s.count = BuildQueueCount();
        s.controller42 = RemoteController(42);
        s.owner42 = RemoteOwner(42);
        return s;
    }
    // Planet n owned by `owner` with a starbase of that owner.
    static void OwnedBase(uint16_t n, uint32_t owner = 4) {
        PlanetRecord p{};
        p.Number = n;
        p.Owner = owner;
        PutPlanetRecord(n, &p);
        StarbaseRecord b{};
        b.Planet = n;
        // With owner 0 the base still gets an owner, 1, which gives a planet that has a starbase
        // but belongs to nobody.
        b.Owner = owner == 0 ? 1 : owner;
        PutStarbaseRecord(n, &b);
    }
    static void PutShip(uint16_t ship, uint32_t owner, uint16_t hull = 1, uint32_t mission = 0) {
        ShipRecord s{};
        s.ShipNumber = ship;
        s.Owner = owner;
        s.Hull = hull;
        s.Mission = mission;
        PutShipRecord(ship, &s);
    }
};

// ---- Loading ---------------------------------------------------------------

TEST_F(AuxDataTest, EveryBlockIsReadFromItsOffset) {
    AuxImage image;
    image.Alliance(2, 5, 0x0121);
    image.Alliance(12, 12, 0x8001);
    image.Status(17, 0x8000);
    image.Status(500, 0x8123);
    image.Entry(0, 7, 0x12345678);
    image.Entry(1, 3, 9);
    image.Entry(3, 9, 5);  // behind the first unused entry
    image.Entry(499, 11, 1);
    image.Remote(42, 3, 6);
    image.Remote(500, 0x8000, 0);
    Bytes file = image.bytes;
    file.insert(file.end(), 10, 0xEE);  // bytes behind the last block are not read
    game.WriteBytes("auxdata.hst", file);

    Snapshot s = Load();
    EXPECT_EQ(s, (Snapshot{1, "", 1, 3, 11, 2, 3, 6}));
    // AllianceBit returns the bit in its place, not 0 or 1: 0x0121 has bits 0, 5 and 8 set, which
    // read as 1, 32 and 256. The word for 5 towards 2 is a separate one and stays 0.
    EXPECT_EQ(AllianceBit(2, 5, 0), 1);
    EXPECT_EQ(AllianceBit(2, 5, 5), 32);
    EXPECT_EQ(AllianceBit(2, 5, 8), 256);
    EXPECT_EQ(AllianceBit(5, 2, 0), 0);
    EXPECT_EQ(AllianceBit(12, 12, 15), 0x8000);
    EXPECT_EQ(IsShipCloaked(17), 1);
    EXPECT_EQ(IsShipCloaked(16), 0);
    EXPECT_EQ(IsShipCloaked(500), 1);
    // 0x8000 in the controller word is the ban, and a ship with it does not count as controlled.
    EXPECT_EQ(IsRemoteControlForbidden(500), 1);
    EXPECT_EQ(IsRemoteControlled(500), 0);

    BuildQueueEntry e{};
    ASSERT_EQ(FirstBuildQueueEntry(&e), 7);
    // The 26 bytes of the first entry must come back unchanged when the record is encoded again;
    // the checks below then pin single fields to their values.
    EXPECT_EQ(EncodeRecord(BuildQueueEntryLayout, e),
              Bytes(image.bytes.begin() + kQueueAt, image.bytes.begin() + kQueueAt + 26));
    EXPECT_EQ(e.Order[5], 75);
    EXPECT_EQ(e.OrderExtra, 0xBEEFu);
    EXPECT_EQ(e.Owner, 4u);
    EXPECT_EQ(e.Points, 0x12345678u);
    EXPECT_EQ(e.Extra[3], 0xA3);
    // Entries behind the queue are kept but are not part of it.
    EXPECT_EQ(BuildQueueEntryAt(2, &e), 0);
    EXPECT_EQ(BuildQueueEntryAt(3, &e), 9);
    EXPECT_EQ(BuildQueueEntryAt(499, &e), 11);
    // Planet 9 sits at index 3, behind the empty slot that ends the queue, so removing it leaves
    // the queue as it was.
    RemoveBuildQueueEntry(9);
    EXPECT_EQ(QueuePlanets(), (std::vector<uint16_t>{7, 3}));
}

TEST_F(AuxDataTest, AFileIsAcceptedOnlyWhenCompleteOfVersion3AndOfThisTurn) {
    const std::string unable = "Error: Unable to read from file 'auxdata.hst'\n";
    struct Case {
        const char* what;
        std::function<void(AuxImage&)> change;
        long size;  // -1: whole image; -2: no file
        Snapshot expected;
    };
    // The version is checked first, then the turn, then the blocks are read. A refused version is
    // still reported by AuxDataVersion, while half a version reads as 0.0. The stale message names
    // the turn number in the file, so with only the time stamp changed it still says 17. A missing
    // file is no error: the result is 1 and nothing is logged. Cutting 57 bytes into the queue
    // leaves two whole entries and a count of 2.
    const std::vector<Case> cases = {
        {"complete", [](AuxImage&) {}, -1, {1, "", 1, 3, 11, 2, 3, 6}},
        {"any minor version",
         [](AuxImage& i) { i.bytes[1] = 255; },
         -1,
         {1, "", 1, 3, 255, 2, 3, 6}},
        {"no file", [](AuxImage&) {}, -2, {1, "", 0, 0, 0, 0, 0, 0}},
        {"version 2.5",
         [](AuxImage& i) { i.bytes[0] = 2, i.bytes[1] = 5; },
         -1,
         {0, "Error: Game data files are incompatible -- they are version 2.5.\n\n" + unable, 1, 2,
          5, 0, 0, 0}},
        {"version 4.0",
         [](AuxImage& i) { i.bytes[0] = 4, i.bytes[1] = 0; },
         -1,
         {0, "Error: Game data files are incompatible -- they are version 4.0.\n\n" + unable, 1, 4,
          0, 0, 0, 0}},
        {"one time-stamp byte differs",
         [](AuxImage& i) { i.bytes[kTurnAt + 17] ^= 1; },
         -1,
         {0,
          "Error: AUXDATA.HST file is from turn 17. It is stale and must be deleted.\n\n" + unable,
          1, 3, 11, 0, 0, 0}},
        {"other turn number",
         [](AuxImage& i) { i.Put16(kTurnNumberAt, 300); },
         -1,
         {0,
          "Error: AUXDATA.HST file is from turn 300. It is stale and must be deleted.\n\n" + unable,
          1, 3, 11, 0, 0, 0}},
        {"empty", [](AuxImage&) {}, 0, {0, unable, 1, 0, 0, 0, 0, 0}},
        {"version only half there", [](AuxImage&) {}, 1, {0, unable, 1, 0, 0, 0, 0, 0}},
        {"turn number cut", [](AuxImage&) {}, 21, {0, unable, 1, 3, 11, 0, 0, 0}},
        {"cut in the third queue entry",
         [](AuxImage&) {},
         long{kQueueAt + 2 * 26 + 5},
         {0, unable, 1, 3, 11, 2, 0, 0}},
        // The blocks before the incomplete one keep what was read.
        {"one byte short", [](AuxImage&) {}, long{kFileEnd - 1}, {0, unable, 1, 3, 11, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a restart the version, queue and remote words of the previous case would still
        // be there after a load that stops early.
        Restart();
        // Discards what has been logged so far, so the snapshot sees only its own load.
        NewLog();
        AuxImage image;
        image.Entry(0, 7);
        image.Entry(1, 3);
        // Planet 0 marks an unused slot and ends the queue, so the count is 2 although slot 3 is
        // filled.
        image.Entry(2, 0);
        image.Entry(3, 9);
        image.Remote(42, 3, 6);
        c.change(image);
        // The case without a file would otherwise find the one from the case before it.
        std::remove(game.File("auxdata.hst").c_str());
        if (c.size != -2) game.WriteBytes("auxdata.hst", image.bytes);
        if (c.size >= 0) game.Resize("auxdata.hst", static_cast<size_t>(c.size));
        EXPECT_EQ(Load(), c.expected);
    }
}

TEST_F(AuxDataTest, AMissingFileIsAnnouncedOnlyWhenAskedFor) {
    // With the switch on, the load still succeeds and differs only in the warning it logs.
    WarnMissingOptionalFiles = 1;
    EXPECT_EQ(LoadAuxData(), 1);
    EXPECT_EQ(NewLog(), "Warning: Can't find file 'auxdata.hst'\n");
    EXPECT_EQ(AuxDataAbsent, 1);
}

TEST_F(AuxDataTest, AFullQueueHoldsAll500EntriesAndTakesNoMore) {
    AuxImage image;
    // Planets 1 to 250 each appear twice, which the loader accepts. Planet 251 stays free for the
    // entry that no longer fits.
    for (uint16_t i = 0; i < 500; ++i) image.Entry(i, static_cast<uint16_t>(i % 250 + 1));
    game.WriteBytes("auxdata.hst", image.bytes);
    ASSERT_EQ(LoadAuxData(), 1);
    EXPECT_EQ(BuildQueueCount(), 500);
    // Entries from the file need no starbase, but PutBuildQueueEntry demands an owned one.
    OwnedBase(1);
    BuildQueueEntry update = EntryFor(1, 4, 0);
    PutBuildQueueEntry(&update);  // an update still fits
    EXPECT_EQ(BuildQueueCount(), 500);
    // The base is there, so the full queue is the only reason left for the call to stop.
    OwnedBase(251);
    EXPECT_EQ(FailedCheck([] {
                  BuildQueueEntry more = EntryFor(251, 4, 0);
                  PutBuildQueueEntry(&more);
              }),
              "auxdata.cpp: Aux.QueueCount < BuildQueueSize");
}

// ---- Cloak state -----------------------------------------------------------

TEST_F(AuxDataTest, TheCloakBitIsReadFromVersion311OnAndDerivedBefore) {
    HostConfig->PlayerRace[4] = 2;
    HostConfig->PlayerRace[5] = 3;
    LoadHullFunctions();  // the defaults: hull 21 cloaks, hull 29 cloaks better, hull 1 not at all
    // Derived, a ship cloaks if its hull can and its mission is 10, or 9 when its owner is of race
    // 3. So ship 2 cloaks on mission 9 under player 5, ship 3 does not under player 4, and ships 4
    // and 6 fail on their hull.
    PutShip(1, 1, 21, 10);
    PutShip(2, 5, 21, 9);
    PutShip(3, 4, 21, 9);
    PutShip(4, 1, 1, 10);
    PutShip(5, 1, 29, 10);
    PutShip(6, 5, 1, 9);
    PutShip(7, 5, 21, 10);
    PutShip(8, 1, 21, 0);
    const std::vector<int> derived = {1, 1, 0, 0, 1, 0, 1, 0};
    // Only ship 4 has the top bit in the file, although its hull cannot cloak, so this list cannot
    // come from the derived rule. Ship 1 has the 15 lower bits set and still reads 0.
    const std::vector<int> stored = {0, 0, 0, 1, 0, 0, 0, 0};
    struct Case {
        const char* what;
        int minor;  // -1: no file loaded; -2: no file found
        const std::vector<int>& expected;
    };
    // The minor version counts as a plain unsigned number: 200 is above 11 and 10 is below it.
    // With no version from a file the state is derived.
    for (const Case& c :
         {Case{"3.11", 11, stored}, Case{"3.200", 200, stored}, Case{"3.10", 10, derived},
          Case{"3.0", 0, derived}, Case{"not loaded", -1, derived}, Case{"absent", -2, derived}}) {
        SCOPED_TRACE(c.what);
        // Any use starts the module if it is not running. FreeAuxData stops the run when there is
        // nothing to free, so this call has to come first.
        BuildQueueCount();
        FreeAuxData();  // the next use starts the module afresh
        std::remove(game.File("auxdata.hst").c_str());
        if (c.minor >= 0) {
            AuxImage image;
            image.bytes[1] = static_cast<uint8_t>(c.minor);
            image.Status(4, 0x8000);
            image.Status(1, 0x7FFF);  // bits that are not the cloak bit
            game.WriteBytes("auxdata.hst", image.bytes);
        }
        // For -1 the load is skipped altogether, while for -2 it runs and finds no file.
        if (c.minor != -1) {
            ASSERT_EQ(LoadAuxData(), 1);
        }
        std::vector<int> found;
        for (uint16_t ship = 1; ship <= 8; ++ship) found.push_back(IsShipCloaked(ship));
        EXPECT_EQ(found, c.expected);
    }
    // Derived, the ship must be in use; stored, the number must lie in the block.
    EXPECT_EQ(FailedCheck([] { IsShipCloaked(9); }), kShipInUseCheck);
    // The plain image is of version 3.11, so the stored block answers. Ship 500 has no record and
    // may still be asked about; 501 lies behind the block.
    game.WriteBytes("auxdata.hst", AuxImage().bytes);
    EXPECT_EQ(FailedCheck([] {
                  LoadAuxData();
                  IsShipCloaked(500);
                  IsShipCloaked(501);
              }),
              "auxdata.cpp: ship <= MaxShips");
}

// ---- Build queue -----------------------------------------------------------

TEST_F(AuxDataTest, AChangedOrderCostsTheStoredOwnersPenalty) {
    // Says in what the second entry for the planet differs from the stored one.
    enum Given { SAME, OTHER_ORDER, OTHER_SEVENTH, OTHER_OWNER };
    struct Case {
        uint32_t storedOwner;
        Given given;
        int32_t penalty;  // of the stored owner; owner 5 pays 99, all others 77
        uint32_t points;
    };
    // A changed order, seventh value or owner costs the stored owner's penalty: 100 - 30 = 70, and
    // 100 - 99 = 1 for owner 5. A penalty above the points gives 0 instead of wrapping round, and
    // one of zero or less takes nothing. Stored owners outside 1 to 11 pay nothing. With
    // OTHER_OWNER the new owner 5 would pay 99, but 70 shows that owner 4 is charged.
    const Case cases[] = {
        {4, SAME, 30, 100},         {4, OTHER_ORDER, 30, 70},
        {4, OTHER_SEVENTH, 30, 70}, {4, OTHER_OWNER, 30, 70},
        {5, OTHER_ORDER, 99, 1},    {4, OTHER_ORDER, 100, 0},
        {4, OTHER_ORDER, 150, 0},   {4, OTHER_ORDER, 0, 100},
        {4, OTHER_ORDER, -5, 100},  {4, OTHER_ORDER, -2147483647, 100},
        {11, OTHER_ORDER, 77, 23},  {0, OTHER_ORDER, 30, 100},
        {12, OTHER_ORDER, 30, 100}, {0xFFFFFFFF, OTHER_ORDER, 30, 100},
    };
    OwnedBase(8);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.storedOwner << " " << c.given << " " << c.penalty);
        // All entries are set again in each case, because the case's own penalty overwrites one of
        // them. Reading the wrong player's entry would then leave 23 or 1 points.
        for (int p = 1; p <= 11; ++p) HostConfig->SBQBuildChangePenalty[p] = 77;
        HostConfig->SBQBuildChangePenalty[5] = 99;
        // Keeps owners such as 0xFFFFFFFF from being used as an index.
        if (c.storedOwner >= 1 && c.storedOwner <= 11)
            HostConfig->SBQBuildChangePenalty[c.storedOwner] = c.penalty;
        // Takes out the entry of the previous case, so that the next put adds a new one with its
        // full 100 points and charges nothing.
        RemoveBuildQueueEntry(8);
        BuildQueueEntry stored = EntryFor(8, c.storedOwner, 100);
        PutBuildQueueEntry(&stored);
        BuildQueueEntry given = EntryFor(8, c.storedOwner, 5, 0);
        // Marks the second entry outside the order itself, to show which of the two entries is
        // kept.
        given.Extra[1] = 0x55;
        if (c.given == OTHER_ORDER) given.Order[3] = 99;
        if (c.given == OTHER_SEVENTH) given.OrderExtra = 8;
        if (c.given == OTHER_OWNER) given.Owner = 5;
        PutBuildQueueEntry(&given);

        ASSERT_EQ(BuildQueueCount(), 1);
        BuildQueueEntry now{};
        FirstBuildQueueEntry(&now);
        EXPECT_EQ(now.Points, c.points);
        // If the order is the same, the stored entry stays whole and the 0x55 must not appear.
        // Otherwise the given entry replaces it, except that its own 5 points are ignored and the
        // reduced points of the stored entry are carried over.
        const BuildQueueEntry& expected = c.given == SAME ? stored : given;
        BuildQueueEntry withPoints = expected;
        withPoints.Points = c.points;
        EXPECT_EQ(EncodeRecord(BuildQueueEntryLayout, now),
                  EncodeRecord(BuildQueueEntryLayout, withPoints));
    }
}

TEST_F(AuxDataTest, EntriesAreAddedRemovedAndSortedByPoints) {
    for (uint16_t n = 1; n <= 5; ++n) OwnedBase(n);
    BuildQueueEntry e{};
    EXPECT_EQ(FirstBuildQueueEntry(&e), 0);
    SortBuildQueue();  // an empty queue is left alone
    EXPECT_EQ(BuildQueueCount(), 0);

    for (auto [planet, points] : {std::pair{1, 5}, {2, 40}, {3, 12}}) {
        BuildQueueEntry add =
            EntryFor(static_cast<uint16_t>(planet), 4, static_cast<uint32_t>(points));
        PutBuildQueueEntry(&add);
    }
    // New entries go to the end whatever their points; only SortBuildQueue reorders them.
    EXPECT_EQ(QueuePlanets(), (std::vector<uint16_t>{1, 2, 3}));
    SortBuildQueue();
    EXPECT_EQ(QueuePlanets(), (std::vector<uint16_t>{2, 3, 1}));
    EXPECT_EQ(FirstBuildQueueEntry(&e), 2);
    EXPECT_EQ(e.Points, 40u);

    RemoveBuildQueueEntry(3);  // the middle one
    EXPECT_EQ(QueuePlanets(), (std::vector<uint16_t>{2, 1}));
    // Removal closes the gap and clears the slot that falls free. Slots behind the count can be
    // read, so the old entry would otherwise show there.
    EXPECT_EQ(BuildQueueEntryAt(2, &e), 0);
    RemoveBuildQueueEntry(3);  // not queued
    // 0 is the mark of an unused slot, so asking to remove it must not touch the queue.
    RemoveBuildQueueEntry(0);
    EXPECT_EQ(QueuePlanets(), (std::vector<uint16_t>{2, 1}));
    // Planet 1 has moved up one slot and must have brought its points along.
    BuildQueueEntryAt(1, &e);
    EXPECT_EQ(e.Points, 5u);

    // Equal points keep their order.
    for (auto [planet, points] : {std::pair{3, 40}, {4, 5}, {5, 40}}) {
        BuildQueueEntry add =
            EntryFor(static_cast<uint16_t>(planet), 4, static_cast<uint32_t>(points));
        PutBuildQueueEntry(&add);
    }
    // The queue is 2, 1, 3, 4, 5 with points 40, 5, 40, 5, 40. Sorting puts the three with 40
    // first, in the order 2, 3, 5, and then 1 and 4.
    SortBuildQueue();
    EXPECT_EQ(QueuePlanets(), (std::vector<uint16_t>{2, 3, 5, 1, 4}));
    RemoveBuildQueueEntry(4);  // the last one
    EXPECT_EQ(QueuePlanets(), (std::vector<uint16_t>{2, 3, 5, 1}));
    EXPECT_EQ(BuildQueueEntryAt(4, &e), 0);
}

// ---- Alliances -------------------------------------------------------------

TEST_F(AuxDataTest, LevelsCountUnconditionallyOrWhenOfferedBack) {
    struct Case {
        uint16_t ab, ba, level;
        int has, conditional;
    };
    // Bit n of the word offers level n, and bit n + 8 makes the offer conditional. 0x0101 thus
    // offers level 0 only if the other side has bit 0 set: 0x0001 satisfies it, 0xFFFE does not.
    // The condition bit alone, as in 0x0100, offers nothing. At level 7 the bits are 7 and 15, so
    // 0x8080 is met by 0x0080 but not by 0x7F7F.
    const Case cases[] = {
        {0x0101, 0x0000, 0, 0, 1},
        {0x0101, 0x0001, 0, 1, 1},
        {0x0101, 0xFFFE, 0, 0, 1},
        {0x0001, 0x0000, 0, 1, 0},
        {0x0000, 0x0001, 0, 0, 0},
        {0x0100, 0x0001, 0, 0, 0},
        {0x8080, 0x0080, 7, 1, 1},
        {0x8080, 0x7F7F, 7, 0, 1},
        {0x0040, 0x0000, 6, 1, 0},
        {0x0020, 0x0000, 5, 1, 0},
        // Levels whose bits leave the word: the missing bits read as clear.
        {0x0100, 0x0000, 8, 1, 0},
        {0x8000, 0x0000, 15, 1, 0},
        {0xFFFF, 0xFFFF, 16, 0, 0},
        {0xFFFF, 0xFFFF, 65535, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.ab << " " << c.ba << " " << c.level);
        // RemoveAlly clears the whole word, so nothing of the previous case remains in either
        // direction.
        RemoveAlly(3, 9);
        RemoveAlly(9, 3);
        // The bits must go up from 0. Setting level n with mode 1 also clears bit n + 8, so going
        // down would lose bit 8 of 0x0101 as soon as bit 0 is set.
        for (uint16_t bit = 0; bit < 16; ++bit) {
            if (c.ab & (1u << bit)) SetAllianceLevel(3, 9, bit, 1);
            if (c.ba & (1u << bit)) SetAllianceLevel(9, 3, bit, 1);
        }
        // Confirms that the setup produced the wanted word: 0x8181 is made of bits 0, 7, 8 and 15,
        // the ones read here.
        ASSERT_EQ(AllianceBit(3, 9, 0) | AllianceBit(3, 9, 8) | AllianceBit(3, 9, 15) |
                      AllianceBit(3, 9, 7),
                  c.ab & 0x8181);
        EXPECT_EQ(HasAllianceLevel(3, 9, c.level), c.has);
        EXPECT_EQ(IsAllianceLevelConditional(3, 9, c.level), c.conditional);
    }
}

TEST_F(AuxDataTest, SettingALevelChangesItsTwoBitsOnly) {
    struct Case {
        uint16_t before, level, mode, after;
    };
    // Mode 0 clears both bits of a level, 1 sets the offer and clears its condition, 2 sets both.
    // For level 7 these are 0x0080 and 0x8000, so mode 2 turns 0x1234 into 0x92B4. From level 8 on
    // the condition bit falls outside the word, so level 9 changes 0x0200 alone, and levels past
    // 15 change nothing.
    const Case cases[] = {
        {0xFFFF, 0, 0, 0xFEFE},     {0x0100, 0, 1, 0x0001},  {0x0000, 3, 2, 0x0808},
        {0x0808, 3, 1, 0x0008},     {0x0008, 3, 0, 0x0000},  {0x1234, 7, 2, 0x92B4},
        {0xFFFF, 9, 0, 0xFDFF},     {0x0000, 12, 2, 0x1000}, {0x1234, 40, 1, 0x1234},
        {0x1234, 65535, 2, 0x1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << std::hex << c.before << " " << c.level << " " << c.mode);
        // Words are built bit by bit through the setter itself, from 0.
        RemoveAlly(12, 0);
        for (uint16_t bit = 0; bit < 16; ++bit)
            if (c.before & (1u << bit)) SetAllianceLevel(12, 0, bit, 1);
        SetAllianceLevel(12, 0, c.level, c.mode);
        uint16_t word = 0;
        for (uint16_t bit = 0; bit < 16; ++bit)
            word = static_cast<uint16_t>(word | AllianceBit(12, 0, bit));
        EXPECT_EQ(word, c.after);
        EXPECT_EQ(AllianceBit(12, 0, 16), 0);
        EXPECT_EQ(AllianceBit(0, 12, 0), 0);  // the matrix is not symmetric
    }
    // A mode that is none of off, on and conditional.
    EXPECT_EQ(FailedCheck([] { SetAllianceLevel(1, 2, 0, 3); }),
              "auxdata.cpp: in SetAllianceLevel");
}

TEST_F(AuxDataTest, AlliesAreOneWayAndMutualOnlyAmongPlayersTakingPart) {
    SetAllianceLevel(1, 2, 0, 2);
    SetAllianceLevel(1, 2, 4, 1);
    AddAlly(1, 2);
    EXPECT_EQ(AllianceBit(1, 2, 5), 0x0020);  // the offers are dropped
    EXPECT_EQ(HasAllianceLevel(1, 2, 0) + HasAllianceLevel(1, 2, 4), 0);
    // The result is the ally bit in its place, 1 << 5, so it is to be tested against zero and not
    // against 1.
    EXPECT_EQ(IsAlly(1, 2), 32);
    EXPECT_EQ(IsAlly(2, 1), 0);
    RemoveAlly(1, 2);
    EXPECT_EQ(IsAlly(1, 2), 0);

    for (uint16_t p : NumberList{1, 2, 3}) SetPlayerActive(p, 1);
    struct Case {
        uint16_t a, b;
        bool aAllies, bAllies;
        int mutual;
    };
    // 0 and 12 are valid places in the matrix, so AddAlly accepts them, but they are never mutual
    // allies, not even 12 with itself.
    const Case cases[] = {
        {1, 2, true, true, 1},  {2, 1, true, true, 1},  {1, 2, true, false, 0},
        {1, 2, false, true, 0}, {1, 4, true, true, 0},  // player 4 does not take part
        {0, 1, true, true, 0},  {12, 1, true, true, 0}, {12, 12, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " " << c.b << " " << c.aAllies << c.bAllies);
        // Both directions are cleared first, since an alliance added by an earlier case would
        // otherwise still count.
        RemoveAlly(c.a, c.b);
        RemoveAlly(c.b, c.a);
        if (c.aAllies) AddAlly(c.a, c.b);
        if (c.bAllies) AddAlly(c.b, c.a);
        EXPECT_EQ(AreMutualAllies(c.a, c.b), c.mutual);
    }
    // 13 is the first number outside the matrix. The bad number comes first in some calls and
    // second in others, so both are checked.
    for (const std::function<void()>& body : std::vector<std::function<void()>>{
             [] { IsAlly(13, 0); }, [] { AddAlly(0, 13); }, [] { RemoveAlly(65535, 1); },
             [] { HasAllianceLevel(1, 13, 0); }, [] { SetAllianceLevel(13, 1, 0, 1); },
             [] { AllianceBit(1, 13, 0); }, [] { AreMutualAllies(13, 1); },
             [] { IsAllianceLevelConditional(13, 1, 0); }})
        EXPECT_EQ(FailedCheck(body), "auxdata.cpp: a <= kMaxPlayer && b <= kMaxPlayer");
}

// ---- Remote control --------------------------------------------------------

TEST_F(AuxDataTest, AShipGoesUnderRemoteControlOnlyBetweenAlliesThatAllowIt) {
    struct Case {
        const char* what;
        std::function<void()> change;
        uint16_t player;
        int result;
        uint16_t remoteOwner;  // recorded afterwards
    };
    const std::vector<Case> cases = {
        {"allied, level 0 offered", [] {}, 6, 1, 2},
        {"conditional offer returned",
         [] { SetAllianceLevel(2, 6, 0, 2), SetAllianceLevel(6, 2, 0, 1); }, 6, 1, 2},
        {"conditional offer not returned", [] { SetAllianceLevel(2, 6, 0, 2); }, 6, 0, 0},
        {"own ship", [] {}, 2, 0, 0},
        {"forbidden", [] { ForbidRemoteControl(10, 2); }, 6, 0, 0},
        {"no level 0 offer", [] { SetAllianceLevel(2, 6, 0, 0); }, 6, 0, 0},
        {"owner not allied", [] { SetAllianceLevel(2, 6, AllyBit, 0); }, 6, 0, 0},
        {"player not allied", [] { RemoveAlly(6, 2); }, 6, 0, 0},
        {"player not taking part", [] { SetPlayerActive(6, 0); }, 6, 0, 0},
        {"owner not taking part", [] { SetPlayerActive(2, 0); }, 6, 0, 0},
        {"player 12", [] { SetAllianceLevel(2, 12, 0, 1), AddAlly(12, 2); }, 12, 0, 0},
        {"owner outside the players", [] { SetShipOwner(10, 200); }, 6, 0, 0},
        {"recorded real owner counts, not the ship's owner",
         [] {
             SetRemoteController(10, 6);
             SetShipOwner(10, 6);
             ReleaseRemoteControl(10, 6);
         },
         6, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        PutShip(10, 2);
        SetPlayerActive(2, 1);
        SetPlayerActive(6, 1);
        AddAlly(2, 6);
        SetAllianceLevel(2, 6, 0, 1);
        AddAlly(6, 2);
        c.change();
        EXPECT_EQ(SetRemoteController(10, c.player), c.result);
        EXPECT_EQ(RemoteController(10), c.result ? c.player : 0);
        EXPECT_EQ(RemoteOwner(10), c.remoteOwner);
    }
}

TEST_F(AuxDataTest, TheRealOwnerForbidsAllowsAndControllersRelease) {
    PutShip(10, 2);
    SetPlayerActive(2, 1);
    SetPlayerActive(6, 1);
    AddAlly(2, 6);
    SetAllianceLevel(2, 6, 0, 1);
    AddAlly(6, 2);
    ASSERT_EQ(SetRemoteController(10, 6), 1);
    SetShipOwner(10, 6);  // the host hands the ship to its controller
    EXPECT_EQ(IsRemoteControlled(10), 1);

    // The ship's record now names 6 as owner, but the right to forbid stays with the recorded
    // owner, 2.
    EXPECT_EQ(ForbidRemoteControl(10, 6), 0);  // not the real owner
    EXPECT_EQ(ForbidRemoteControl(10, 2), 1);
    EXPECT_EQ(IsRemoteControlled(10), 0);
    EXPECT_EQ(IsRemoteControlForbidden(10), 1);
    // The ban takes the place of the controller, and a banned ship reports controller 0.
    EXPECT_EQ(RemoteController(10), 0);
    // The recorded owner outlives the ban; otherwise 2 could not lift it below while the ship's
    // record names 6.
    EXPECT_EQ(RemoteOwner(10), 2);
    EXPECT_EQ(SetRemoteController(10, 6), 0);
    EXPECT_EQ(ReleaseRemoteControl(10, 0), 0);  // nobody controls it: the ban stays
    EXPECT_EQ(IsRemoteControlForbidden(10), 1);
    EXPECT_EQ(AllowRemoteControl(10, 6), 0);
    EXPECT_EQ(AllowRemoteControl(10, 2), 1);
    EXPECT_EQ(IsRemoteControlForbidden(10), 0);
    EXPECT_EQ(SetRemoteController(10, 6), 1);

    EXPECT_EQ(ReleaseRemoteControl(10, 5), 0);
    EXPECT_EQ(ReleaseRemoteControl(10, 6), 1);
    EXPECT_EQ(IsRemoteControlled(10), 0);
    // Returns the ship number and forgets both controller and recorded owner.
    EXPECT_EQ(ResetRemoteControl(10), 10);
    EXPECT_EQ(RemoteOwner(10), 0);
    EXPECT_EQ(AllowRemoteControl(10, 6), 1);  // now the ship's own owner is the real one

    // Ships not in use: the tests that check the number answer 0.
    for (uint16_t ship : NumberList{0, 11, 501, 65535}) {
        EXPECT_EQ(ReleaseRemoteControl(ship, 6), 0);
        EXPECT_EQ(AllowRemoteControl(ship, 6), 0);
    }
    // A number in range but without a ship stops the run here, whereas releasing and allowing
    // above only answer 0.
    EXPECT_EQ(FailedCheck([] { SetRemoteController(11, 6); }), "auxdata.cpp: IsShipInUse(ship)");
    EXPECT_EQ(FailedCheck([] { ForbidRemoteControl(11, 6); }), kShipInUseCheck);
    // These calls check the number against the size of the blocks. ForbidRemoteControl does so
    // before it asks whether the ship is in use, as 501 stops at a different check than 11 did.
    for (const std::function<void()>& body : std::vector<std::function<void()>>{
             [] { RemoteController(501); }, [] { RemoteOwner(501); },
             [] { IsRemoteControlled(501); }, [] { IsRemoteControlForbidden(501); },
             [] { ResetRemoteControl(501); }, [] { ForbidRemoteControl(501, 2); }})
        EXPECT_EQ(FailedCheck(body), "auxdata.cpp: ship <= MaxShips");
    // Ship 0 is a slot of the blocks.
    EXPECT_EQ(ResetRemoteControl(0), 0);
    EXPECT_EQ(RemoteController(0), 0);
}

// ---- Faults and lifetime ---------------------------------------------------

TEST_F(AuxDataTest, WrongUseEndsTheRun) {
    OwnedBase(1);
    OwnedBase(2, 0);  // a starbase on a planet nobody owns
    // Planet 3 has no starbase at all, while planet 2 has one but no owner; both must stop at the
    // same check.
    BuildQueueEntry e = EntryFor(3, 4, 0);
    struct Case {
        std::function<void()> body;
        const char* check;
    };
    const Case cases[] = {
        {[] { PutBuildQueueEntry(nullptr); }, "auxdata.cpp: entry"},
        {[&] { PutBuildQueueEntry(&e); }, "auxdata.cpp: HasOwnedStarbase(entry->PlanetId)"},
        {[] {
             BuildQueueEntry unowned = EntryFor(2, 4, 0);
             PutBuildQueueEntry(&unowned);
         },
         "auxdata.cpp: HasOwnedStarbase(entry->PlanetId)"},
        {[] { FirstBuildQueueEntry(nullptr); }, "auxdata.cpp: dest"},
        {[] {
             BuildQueueEntry out;
             BuildQueueEntryAt(500, &out);
         },
         "auxdata.cpp: index < BuildQueueSize"},
        {[] { BuildQueueEntryAt(0, nullptr); }, "auxdata.cpp: dest"},
        {[] {
             uint16_t m;
             AuxDataVersion(nullptr, &m);
         },
         "auxdata.cpp: major && minor"},
        {[] {
             uint16_t m;
             AuxDataVersion(&m, nullptr);
         },
         "auxdata.cpp: major && minor"},
        {[] {
             // Starts the module, so that the explicit start after it finds the blocks already
             // there.
             BuildQueueCount();
             InitAuxData();
         },
         "auxdata.cpp: !Aux.RemoteControlWords && !Aux.RemoteOwnerWords"},
        {[] {
             // Gives the first free something to release, so that the second one is the call that
             // stops.
             BuildQueueCount();
             FreeAuxData();
             FreeAuxData();
         },
         "auxdata.cpp: Aux.RemoteControlWords && Aux.RemoteOwnerWords"},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(FailedCheck(cases[i].body), cases[i].check) << "case " << i;
}

// Its one slot per start: tests/robust/cleanups_test.cpp.
TEST_F(AuxDataTest, AFreshStartForgetsTheFile) {
    AuxImage image;
    image.Entry(0, 5);
    image.Alliance(1, 1, 0x20);
    game.WriteBytes("auxdata.hst", image.bytes);
    ASSERT_EQ(LoadAuxData(), 1);
    EXPECT_EQ(IsAlly(1, 1), 32);
    Restart();
    // Values other than 0, to show that the call really writes 0.0 when nothing has been loaded.
    uint16_t major = 9, minor = 9;
    EXPECT_EQ(AuxDataVersion(&major, &minor), 1);
    EXPECT_EQ(major * 100 + minor, 0);
    EXPECT_EQ(BuildQueueCount(), 0);
    EXPECT_EQ(IsAlly(1, 1), 0);
    // Loading without a file marks it as absent, which makes AuxDataVersion answer 0. The restart
    // has to drop that mark as well.
    std::remove(game.File("auxdata.hst").c_str());
    LoadAuxData();
    Restart();
    EXPECT_EQ(AuxDataVersion(&major, &minor), 1);  // no longer absent
}

}  // namespace
