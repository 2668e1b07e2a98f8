/*
 * Exercises the starbase table: loading bdata.hst, presence, build orders, stocks, tech levels,
 * setter limits, creation and deletion. Records reach the table either from a written file or
 * through PutStarbaseRecord, and a slot holds a starbase only while its record's owner is nonzero.
 * Some calls also consult the planet table, so those tests first put planets in use, and a missing
 * planet shows up as an assertion from planet.cpp. Expected faults run isolated and are recognised
 * by exit status 255 and the printed message.
 */
#include "kit/data/starbase.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kit/data/planet.h"
#include "tests/support/isolate.h"
#include "tests/support/kittest.h"

using namespace hostkit;

namespace {

// The offset just after the last record, 2 + 500 * 156 = 78002. The trailing word occupies the
// next two bytes, so a complete file has 78004.
constexpr size_t kRecordsEnd = 2 + 500 * 156;

// A record with every field set to something distinct.
StarbaseRecord Sample(uint16_t planet, uint32_t owner) {
    StarbaseRecord b{};
    b.Planet = planet;
    b.Owner = owner;
    b.Defense = 200;
    b.Damage = 3;
    // Later tests count on these starting values: tech area 0 holds 5, and index 1 of the engine,
    // hull, beam, launcher and torpedo stocks holds 100, 200, 300, 400 and 500. Changing one here
    // means changing the expectations there.
    for (uint16_t i = 0; i < 4; ++i) b.Tech[i] = static_cast<uint16_t>(i + 5);
    for (uint16_t i = 0; i < 9; ++i) b.EngineStock[i] = static_cast<uint16_t>(100 + i);
    for (uint16_t i = 0; i < 20; ++i) b.HullStock[i] = static_cast<uint16_t>(200 + i);
    for (uint16_t i = 0; i < 10; ++i) {
        b.BeamStock[i] = static_cast<uint16_t>(300 + i);
        b.LauncherStock[i] = static_cast<uint16_t>(400 + i);
        b.TorpedoStock[i] = static_cast<uint16_t>(500 + i);
    }
    b.Fighters = 60;
    b.ShipyardShip = 77;
    b.ShipyardAction = 2;
    b.Mission = 65535;
    b.Build = BuildOrder{3, 5, 0, 0, 2, 4};
    b.BuildOrderExtra = 0xABCD;
    return b;
}

class StarbaseTest : public KitTest {
protected:
    // bdata.hst with the given records in their positions, all others zero.
    void WriteStarbases(const std::map<uint16_t, StarbaseRecord>& records,
                        uint16_t leading = 0x1234, bool trailer = true) {
        RecordFile f(game.File("bdata.hst"));
        f.Word16(leading);
        // The position in the file decides the starbase number, so absent ones are written as zero
        // records to keep the later ones in place.
        for (uint16_t n = 1; n <= 500; ++n) {
            auto it = records.find(n);
            f.Record(StarbaseRecordLayout, it == records.end() ? StarbaseRecord{} : it->second);
        }
        if (trailer) f.Word16(0x5678);
    }
    // Planet n in use with the given owner, and a starbase of owner 2 on it.
    static void UsePlanetWithBase(uint16_t n, uint32_t planetOwner = 2) {
        PlanetRecord p{};
        p.Number = n;
        // The planet's owner can differ from the base's owner, which lets a test tell which of the
        // two a function consults. A planet put in place with owner 0 still counts as in use.
        p.Owner = planetOwner;
        PutPlanetRecord(n, &p);
        StarbaseRecord b = Sample(n, 2);
        PutStarbaseRecord(n, &b);
    }
    // Only the start of the message is compared, up to the word before the line number, so edits
    // that shift lines in the source do not break the tests. The file name tells which module
    // detected the fault.
    static void ExpectAssert(const std::function<void()>& body,
                             const std::string& file = "starbase.cpp") {
        ChildResult r = RunIsolated(body);
        EXPECT_EQ(r.status, 255);
        // With start position 0, rfind can match only at the very beginning, which makes this a
        // prefix test.
        EXPECT_EQ(r.out.rfind("Error: Assertion failed! File: " + file + "  Line: ", 0), 0u)
            << r.out;
    }
};

// ---- Loading ---------------------------------------------------------------

TEST_F(StarbaseTest, LoadStoresOwnedRecordsAndBothWords) {
    StarbaseRecord odd = Sample(99, 65535);  // planet field not its position, owner as read
    WriteStarbases({{3, odd}, {4, Sample(4, 0)}, {500, Sample(500, 11)}}, 0xBEEF);
    uint16_t leading = 0, trailing = 0;
    ASSERT_EQ(LoadStarbases(&leading, &trailing), 1);
    EXPECT_EQ(leading, 0xBEEF);
    EXPECT_EQ(trailing, 0x5678);
    EXPECT_EQ(EncodeRecord(StarbaseRecordLayout, *StarbaseRecordOf(3)),
              EncodeRecord(StarbaseRecordLayout, odd));
    EXPECT_EQ(StarbaseOwner(3), 65535u);
    EXPECT_EQ(StarbaseMission(3), 65535u);
    EXPECT_EQ(StarbaseRecordOf(3)->BuildOrderExtra, 0xABCD);
    EXPECT_EQ(HasStarbase(3), 1);
    EXPECT_EQ(HasStarbase(4), 0);  // owner 0: the slot stays empty
    // Record 3 names planet 99, but position alone selects the slot, so 99 stays empty.
    EXPECT_EQ(HasStarbase(99), 0);
    EXPECT_EQ(StarbaseOwner(500), 11u);
    ExpectAssert([] { StarbaseOwner(4); });
}

// A short leading word or record prints a message and gives result 0, while complete records
// before the cut stay loaded. The trailing word is optional: with none or only one byte of it the
// load still returns 1 without a message and reports 0. Bytes after it are ignored.
TEST_F(StarbaseTest, FileLengthsDecideTheResult) {
    const std::string message = "Error: Can't read file 'bdata.hst'\r\n";
    struct Case {
        size_t size;
        int messages;
        int result;
        unsigned leading, trailing;
        // Only these eleven positions are given an owner. One byte short of the records' end,
        // record 500 is lost and the highest one found is 10, although 499 records were complete.
        int last;  // highest starbase of 1..10, 500
    };
    for (const Case& c :
         {Case{0, 2, 0, 0, 0, 0}, Case{1, 2, 0, 0, 0, 0}, Case{2, 1, 0, 0x1234, 0, 0},
          Case{2 + 156 * 9 + 100, 1, 0, 0x1234, 0, 9}, Case{kRecordsEnd - 1, 1, 0, 0x1234, 0, 10},
          Case{kRecordsEnd, 0, 1, 0x1234, 0, 500}, Case{kRecordsEnd + 1, 0, 1, 0x1234, 0, 500},
          Case{kRecordsEnd + 2, 0, 1, 0x1234, 0x5678, 500},
          Case{kRecordsEnd + 9, 0, 1, 0x1234, 0x5678, 500}}) {
        std::map<uint16_t, StarbaseRecord> records;
        for (uint16_t n : NumberList{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 500}) records[n] = Sample(n, 1);
        WriteStarbases(records);
        game.Resize("bdata.hst", c.size);
        ChildResult r = RunIsolated([] {
            // The nonzero start values prove that the load writes both words even when it cannot
            // read them, since the expected output then shows 0.
            uint16_t leading = 0xFFFF, trailing = 0xFFFF;
            int result = LoadStarbases(&leading, &trailing);
            int last = 0;
            for (uint16_t n : NumberList{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 500})
                if (HasStarbase(n)) last = n;
            printf("%d %x %x %d\n", result, leading, trailing, last);
        });
        std::string expected;
        for (int i = 0; i < c.messages; ++i) expected += message;
        char tail[64];
        snprintf(tail, sizeof tail, "%d %x %x %d\n", c.result, c.leading, c.trailing, c.last);
        EXPECT_EQ(r.status, 0) << c.size;
        EXPECT_EQ(r.out, expected + tail) << c.size;
    }
}

// No bdata.hst is written here. The null pointers still produce assertions and not the open error,
// so they are checked before the file is opened.
TEST_F(StarbaseTest, LoadFaults) {
    uint16_t word = 0;
    ExpectAssert([&] { LoadStarbases(nullptr, &word); });
    ExpectAssert([&] { LoadStarbases(&word, nullptr); });
    ChildResult r = RunIsolated([&] { LoadStarbases(&word, &word); });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "Error: unable to open '" + game.path() + "/BDATA.HST' for reading\r\n");
}

// ---- Presence --------------------------------------------------------------

TEST_F(StarbaseTest, PresenceNeedsARecordWithAnOwner) {
    UsePlanetWithBase(1);
    StarbaseRecord unowned = Sample(2, 0);
    PutStarbaseRecord(2, &unowned);
    // Covers numbers out of range on both sides, slot 2 with a record but no owner, and slot 3
    // with no record. HasStarbase returns 0 for each of them, while an ordinary getter asserts.
    for (uint16_t n : NumberList{0, 2, 3, 501, 65535}) {
        EXPECT_EQ(HasStarbase(n), 0) << n;
        ExpectAssert([&] { StarbaseDefense(n); });
    }
    EXPECT_EQ(HasStarbase(1), 1);
    SetStarbaseOwner(1, 0);
    EXPECT_EQ(HasStarbase(1), 0);
    ExpectAssert([] { PutStarbaseRecord(0, nullptr); });
    ExpectAssert([&] { PutStarbaseRecord(501, &unowned); });
    ExpectAssert([] { PutStarbaseRecord(5, nullptr); });
}

TEST_F(StarbaseTest, OwnedStarbaseAsksThePlanet) {
    // Both bases have owner 2, so the differing results can come only from the planets' owners, 0
    // and 7.
    UsePlanetWithBase(1, 0);
    UsePlanetWithBase(2, 7);
    EXPECT_EQ(HasOwnedStarbase(1), 0);
    EXPECT_EQ(HasOwnedStarbase(2), 1);
    EXPECT_EQ(HasOwnedStarbase(3), 0);  // no starbase: the planet is not asked
    StarbaseRecord b = Sample(4, 3);
    PutStarbaseRecord(4, &b);  // a starbase on a planet not in use
    // The base is found first and then its planet is queried. Planet 4 is not in use, so the
    // assertion comes from the planet module.
    ExpectAssert([] { HasOwnedStarbase(4); }, "planet.cpp");
}

// ---- Build order -----------------------------------------------------------

TEST_F(StarbaseTest, BuildOrderValidity) {
    // An order is valid when its first two values are nonzero and neither pair after them has a
    // count without a type. So 0, 2 in the third and fourth place is refused, while 65535, 0
    // passes: a type without a count is fine. No upper limits apply, and the setter stores invalid
    // orders too.
    UsePlanetWithBase(1);
    struct Case {
        BuildOrder order;
        int valid;
    };
    for (const Case& c :
         {Case{{3, 5, 0, 0, 2, 4}, 1}, Case{{3, 5, 0, 2, 2, 4}, 0}, Case{{3, 5, 4, 2, 0, 0}, 1},
          Case{{3, 5, 4, 2, 0, 1}, 0}, Case{{0, 5, 4, 2, 2, 4}, 0}, Case{{3, 0, 4, 2, 2, 4}, 0},
          Case{{1, 1, 0, 0, 0, 0}, 1}, Case{{65535, 65535, 65535, 0, 65535, 0}, 1}}) {
        SetStarbaseBuildOrder(1, &c.order);
        // Filled with 9 so that an invalid order can be seen to leave the caller's structure
        // untouched.
        BuildOrder out{9, 9, 9, 9, 9, 9};
        EXPECT_EQ(StarbaseBuildOrder(1, &out), c.valid);
        const BuildOrder& expected = c.valid ? c.order : BuildOrder{9, 9, 9, 9, 9, 9};
        EXPECT_EQ(out.HullSlot, expected.HullSlot);
        EXPECT_EQ(out.BeamCount, expected.BeamCount);
        EXPECT_EQ(out.LauncherCount, expected.LauncherCount);
    }
    EXPECT_EQ(StarbaseRecordOf(1)->BuildOrderExtra, 0xABCD);  // never touched
    ExpectAssert([] { StarbaseBuildOrder(1, nullptr); });
    ExpectAssert([] { SetStarbaseBuildOrder(1, nullptr); });
}

// ---- Stocks, tech and limits -----------------------------------------------

TEST_F(StarbaseTest, StockIndexesCountFromOne) {
    UsePlanetWithBase(1);
    using Get = uint16_t (*)(uint16_t, uint16_t);
    using Set = void (*)(uint16_t, uint16_t, uint16_t);
    struct Case {
        Get get;
        Set set;
        uint16_t last, base;  // highest index; stored value of index 1 in Sample
    };
    for (const Case& c : {Case{StarbaseHullStock, SetStarbaseHullStock, 20, 200},
                          Case{StarbaseEngineStock, SetStarbaseEngineStock, 9, 100},
                          Case{StarbaseBeamStock, SetStarbaseBeamStock, 10, 300},
                          Case{StarbaseLauncherStock, SetStarbaseLauncherStock, 10, 400},
                          Case{StarbaseTorpedoStock, SetStarbaseTorpedoStock, 10, 500}}) {
        EXPECT_EQ(c.get(1, 1), c.base);
        // Index 1 is the first array element, so the last hull slot reads 200 + 20 - 1 = 219.
        EXPECT_EQ(c.get(1, c.last), c.base + c.last - 1);
        c.set(1, c.last, 65535);
        EXPECT_EQ(c.get(1, c.last), 65535);
        // Index 0 is just as invalid as last + 1, for reading and for writing. The stored amount
        // has no such limit, as the 65535 above shows.
        for (uint16_t bad : {uint16_t{0}, static_cast<uint16_t>(c.last + 1), uint16_t{65535}}) {
            ExpectAssert([&] { c.get(1, bad); });
            ExpectAssert([&] { c.set(1, bad, 1); });
        }
    }
    ClearStarbaseHulls(1);
    for (uint16_t slot = 1; slot <= 20; ++slot) EXPECT_EQ(StarbaseHullStock(1, slot), 0);
    // Clearing hulls must leave the other stocks alone; the loop changed only engine index 9, so
    // index 1 still has its sample value.
    EXPECT_EQ(StarbaseEngineStock(1, 1), 100);
}

TEST_F(StarbaseTest, TechAreasAndLevels) {
    UsePlanetWithBase(1);
    // Unlike stock indexes, tech areas count from 0, so 3 is the last one and 4 asserts. Levels
    // from 0 to 10 are accepted.
    for (uint16_t area = 0; area < 4; ++area) EXPECT_EQ(StarbaseTech(1, area), area + 5);
    SetStarbaseTech(1, 3, 10);
    SetStarbaseTech(1, 0, 0);
    EXPECT_EQ(StarbaseTech(1, 3), 10);
    EXPECT_EQ(StarbaseTech(1, 0), 0);
    ExpectAssert([] { SetStarbaseTech(1, 0, 11); });
    ExpectAssert([] { StarbaseTech(1, 4); });
    ExpectAssert([] { SetStarbaseTech(1, 4, 1); });
}

TEST_F(StarbaseTest, SetterLimitsAreCheckedBeforeThePlanet) {
    UsePlanetWithBase(1);
    using Set = void (*)(uint16_t, uint16_t);
    struct Case {
        Set set;
        uint16_t largest;
        uint16_t (*get)(uint16_t);
    };
    for (const Case& c : {Case{SetStarbaseDefense, 200, StarbaseDefense},
                          Case{SetStarbaseDamage, 150, StarbaseDamage},
                          Case{SetStarbaseFighters, 60, StarbaseFighters},
                          Case{SetStarbaseShipyardShip, 500, StarbaseShipyardShip}}) {
        c.set(1, c.largest);
        EXPECT_EQ(c.get(1), c.largest);
        c.set(1, 0);
        EXPECT_EQ(c.get(1), 0);
        // The value's fault is reported whatever the planet.
        ChildResult onBase = RunIsolated([&] { c.set(1, static_cast<uint16_t>(c.largest + 1)); });
        ChildResult noBase = RunIsolated([&] { c.set(0, static_cast<uint16_t>(c.largest + 1)); });
        ChildResult planetOnly = RunIsolated([&] { c.set(0, c.largest); });
        EXPECT_EQ(onBase.status, 255);
        // Planet 0 is invalid as well, so equal output means the value check fired in both runs.
        // The whole message is compared because both checks are in the same source file and may
        // differ only in what follows its name.
        EXPECT_EQ(onBase.out, noBase.out);
        EXPECT_NE(onBase.out, planetOnly.out);
        EXPECT_EQ(planetOnly.status, 255);
    }
    // Neither value fits 16 bits: truncated, 70000 would read back as 4464 and 65536 as 0.
    SetStarbaseMission(1, 70000);
    SetStarbaseShipyardAction(1, 65536);
    EXPECT_EQ(StarbaseMission(1), 70000u);
    EXPECT_EQ(StarbaseShipyardAction(1), 65536u);
}

// ---- Creation and deletion -------------------------------------------------

TEST_F(StarbaseTest, CreateGivesANewBaseOfThePlanetOwner) {
    PlanetRecord p{};
    p.Number = 6;
    p.Owner = 4;
    PutPlanetRecord(6, &p);
    // The leftover record is full of nonzero stocks. Creation must replace it completely, leaving
    // only the planet number, the planet's owner and a level of 1 in each tech area.
    StarbaseRecord stale = Sample(6, 0);  // a record without owner: no starbase
    PutStarbaseRecord(6, &stale);
    CreateStarbase(6);
    StarbaseRecord expected{};
    expected.Planet = 6;
    expected.Owner = 4;
    for (uint16_t& level : expected.Tech) level = 1;
    EXPECT_EQ(EncodeRecord(StarbaseRecordLayout, *StarbaseRecordOf(6)),
              EncodeRecord(StarbaseRecordLayout, expected));
    // The slot now has an owner, so creating a second base on the same planet asserts.
    ExpectAssert([] { CreateStarbase(6); });
    ExpectAssert([] { CreateStarbase(0); });
    ExpectAssert([] { CreateStarbase(501); });
    ExpectAssert([] { CreateStarbase(7); }, "planet.cpp");  // planet not in use
}

TEST_F(StarbaseTest, DeleteAllEmptiesEveryPresentSlot) {
    for (uint16_t n : NumberList{1, 250, 500}) UsePlanetWithBase(n);
    DeleteAllStarbases();
    for (uint16_t n : NumberList{1, 250, 500}) EXPECT_EQ(HasStarbase(n), 0) << n;
    // The planets remain in use after the deletion, so a base can be created again at once. It
    // takes owner 2 from planet 250, and hull slot 1 reads 0 instead of the sample's 200, so
    // nothing of the deleted base returns.
    CreateStarbase(250);
    EXPECT_EQ(StarbaseOwner(250), 2u);
    EXPECT_EQ(StarbaseHullStock(250, 1), 0);
}

}  // namespace
