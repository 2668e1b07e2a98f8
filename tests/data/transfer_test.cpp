/*
 * Checks that handing a planet to a new owner, and cancelling a starbase's build, change the
 * fields they should and leave the rest alone. The fixture stores four planets, three of them with
 * bases that are also queued for building. A test first encodes the record it expects, then makes
 * the call and compares the stored record byte for byte, so a stray change in an encoded field
 * shows up. Calls with unusable planet numbers are expected to stop at a named check.
 */
#include "kit/data/transfer.h"

#include <gtest/gtest.h>

#include <vector>

#include "kit/data/planet.h"
#include "kit/data/starbase.h"
#include "kit/ext/auxdata.h"
#include "tests/support/datacheck.h"
#include "tests/support/kittest.h"

using namespace hostkit;

namespace {

class TransferTest : public KitTest {
protected:
    // Planets 4, 5 and 6 owned by player 2, each with a starbase, a build
    // order and stored hulls, and each queued; planet 7 owned, without a base.
    void SetUp() override {
        KitTest::SetUp();
        Populate();
    }
    static void Populate() {
        for (uint16_t n : NumberList{4, 5, 6, 7}) {
            PlanetRecord p{};
            p.Number = n;
            p.Owner = 2;
            p.Mines = 33;
            p.Cargo[4] = 100;
            PutPlanetRecord(n, &p);
        }
        for (uint16_t n : NumberList{4, 5, 6}) {
            StarbaseRecord b{};
            b.Planet = n;
            b.Owner = 2;
            b.Defense = 50;
            for (uint16_t& h : b.HullStock) h = 3;
            // Nonzero values throughout, so that a cancel that wiped more of the order than
            // HullSlot would show.
            b.Build = BuildOrder{3, 5, 1, 2, 4, 6};
            b.BuildOrderExtra = 0xABCD;
            PutStarbaseRecord(n, &b);
            BuildQueueEntry e{};
            e.PlanetId = n;
            e.Owner = 2;
            e.Points = n;
            PutBuildQueueEntry(&e);
        }
    }
    static std::vector<uint16_t> Queue() {
        std::vector<uint16_t> planets;
        BuildQueueEntry e;
        for (uint16_t i = 0; i < BuildQueueCount(); ++i)
            planets.push_back(BuildQueueEntryAt(i, &e));
        return planets;
    }
    // Zeroing the owner in a copy makes the bytes before and after a transfer comparable.
    static Bytes PlanetWithoutOwner(uint16_t n) {
        PlanetRecord p = *PlanetRecordOf(n);
        p.Owner = 0;
        return EncodeRecord(PlanetRecordLayout, p);
    }
    // Builds the expected image from the record as stored now, so it has to run before the call
    // under test.
    static Bytes BaseWith(uint16_t n, uint32_t owner, bool hullsCleared) {
        StarbaseRecord b = *StarbaseRecordOf(n);
        b.Owner = owner;
        b.Build.HullSlot = 0;
        if (hullsCleared)
            for (uint16_t& h : b.HullStock) h = 0;
        return EncodeRecord(StarbaseRecordLayout, b);
    }
};

TEST_F(TransferTest, ANewOwnerTakesTheBaseWithoutItsOrderHullsOrQueueEntry) {
    struct Case {
        uint32_t owner;
        uint32_t baseOwner;
    };
    // Owner 0 leaves the base with owner 2, and a transfer to the same owner 2 still clears hulls
    // and order.
    for (const Case& c : {Case{4, 4}, Case{0, 2}, Case{2, 2}}) {
        SCOPED_TRACE(c.owner);
        Bytes planetRest = PlanetWithoutOwner(5);
        Bytes base = BaseWith(5, c.baseOwner, true);
        TransferPlanet(5, c.owner);
        EXPECT_EQ(PlanetOwner(5), c.owner);
        EXPECT_EQ(PlanetWithoutOwner(5), planetRest);
        EXPECT_EQ(EncodeRecord(StarbaseRecordLayout, *StarbaseRecordOf(5)), base);
        EXPECT_EQ(Queue(), (std::vector<uint16_t>{4, 6}));
        EXPECT_EQ(StarbaseOwner(4), 2u);
        // SetUp does not run between cases, so the restart drops the changed records and Populate
        // stores them anew.
        KitShutdown();
        KitStartup();
        Populate();
    }
}

TEST_F(TransferTest, APlanetWithoutABaseChangesOnlyItsOwner) {
    Bytes planetRest = PlanetWithoutOwner(7);
    TransferPlanet(7, 9);
    EXPECT_EQ(PlanetOwner(7), 9u);
    EXPECT_EQ(PlanetWithoutOwner(7), planetRest);
    EXPECT_EQ(Queue(), (std::vector<uint16_t>{4, 5, 6}));
}

TEST_F(TransferTest, CancellingKeepsTheRestOfTheBuildOrder) {
    Bytes base = BaseWith(6, 2, false);
    CancelStarbaseBuild(6);
    EXPECT_EQ(EncodeRecord(StarbaseRecordLayout, *StarbaseRecordOf(6)), base);
    EXPECT_EQ(StarbaseRecordOf(6)->Build.EngineType, 5);
    EXPECT_EQ(Queue(), (std::vector<uint16_t>{4, 5}));
    CancelStarbaseBuild(6);  // no longer queued
    EXPECT_EQ(Queue(), (std::vector<uint16_t>{4, 5}));
}

TEST_F(TransferTest, PlanetsAndBasesThatAreNotThereEndTheRun) {
    // 0 and 501 are out of range, 7 has no base and 8 has no record; all stop at the same check.
    for (uint16_t planet : NumberList{0, 7, 8, 501})
        EXPECT_EQ(FailedCheck([planet] { CancelStarbaseBuild(planet); }),
                  "transfer.cpp: HasStarbase(planet)")
            << planet;
    for (uint16_t planet : NumberList{0, 501})
        EXPECT_EQ(FailedCheck([planet] { TransferPlanet(planet, 1); }),
                  "planet.cpp: n >= 1 && n <= Count")
            << planet;
    // 8 is in range but was never stored, so its Number is still 0.
    EXPECT_EQ(FailedCheck([] { TransferPlanet(8, 1); }), "planet.cpp: record.Number != 0");
}

}  // namespace
