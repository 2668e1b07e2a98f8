/*
 * Exercises the ship table from outside: its loading from ship.hst, its per-field accessors, slot
 * creation and deletion, and cargo access by type number. Tests either write a record file and
 * load it, or place records straight into slots with PutShipRecord, then read back through getters
 * or through the live record that ShipRecordOf returns. The table is shared by these calls, and a
 * slot counts as in use only while its record has a nonzero owner. Calls expected to stop the
 * program run under FailedCheck or RunIsolated, whose captured text is compared exactly.
 */
#include "kit/data/ship.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "kit/core/testhook.h"
#include "tests/support/datacheck.h"
#include "tests/support/isolate.h"
#include "tests/support/kittest.h"

using namespace hostkit;

namespace {

constexpr size_t kRecordSize = 107;
// A 16-bit leading word comes first, then 500 records without gaps, which makes 2 + 500 * 107 =
// 53502 bytes. The length tests derive their cut points from this.
constexpr size_t kFileSize = 2 + 500 * kRecordSize;

std::string CantRead(int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += "Error: Can't read file 'ship.hst'\r\n";
    return s;
}

// Everything but the owner stays zero. A nonzero owner is enough to put a slot in use, so this is
// the smallest record that counts as a ship.
ShipRecord Owned(uint32_t owner) {
    ShipRecord r{};
    r.Owner = owner;
    return r;
}

// Every field set to a value of its own.
ShipRecord Full(uint16_t number) {
    ShipRecord r{};
    r.ShipNumber = number;
    r.Owner = 11;
    // The code and the name are fixed-width fields of 3 and 20 characters without a terminator, so
    // the copies take exactly that many bytes and the name literal carries its own padding blanks.
    memcpy(r.FriendlyCode, "xyz", 3);
    r.Warp = 9;
    r.WaypointDx = -300;
    r.WaypointDy = 250;
    r.X = 2100;
    r.Y = 2900;
    r.Engine = 7;
    r.Hull = 104;
    r.BeamType = 10;
    r.BeamCount = 18;
    r.BayCount = 14;
    r.TorpedoType = 9;
    r.Ammo = 320;
    r.LauncherCount = 8;
    r.Mission = 65535;
    r.Enemy = 6;
    r.TowTarget = 499;
    r.Damage = 150;
    r.Crew = 2287;
    r.Colonists = 1000;
    memcpy(r.Name, "Full Record Ship    ", 20);
    r.Neutronium = 1;
    r.Tritanium = 2;
    r.Duranium = 3;
    r.Molybdenum = 4;
    r.Supplies = 5;
    for (int i = 0; i < 6; ++i) r.Unload[i] = static_cast<uint16_t>(40 + i);
    r.UnloadPlanet = 321;
    for (int i = 0; i < 6; ++i) r.Transfer[i] = static_cast<uint16_t>(60 + i);
    r.TransferShip = 12;
    r.InterceptTarget = 13;
    r.Money = 60000;
    return r;
}

// The ship module's own checks (kShipNumberCheck and kShipInUseCheck are shared).
const std::string kShipValueCheck = "ship.cpp: value >= low && value <= high";
// The expected text is the source file name followed by the condition as written there. Rewording
// a condition in ship.cpp therefore breaks these comparisons even when the accepted range stays
// the same.
const std::string kShipCodeCheck = "ship.cpp: code != nullptr && strlen(code) <= 3";
const std::string kShipAxisCheck = "ship.cpp: axis <= 1";

class ShipTest : public KitTest {
protected:
    // ship.hst with the given records in their positions, all others blank.
    void WriteShips(const std::map<uint16_t, ShipRecord>& ships, uint16_t word = 0x1234) {
        RecordFile f(game.File("ship.hst"));
        f.Word16(word);
        // A record's number is given only by its place in the file, so blank records must be
        // written too. Record 3, for example, starts at byte 2 + 2 * 107 = 216.
        for (uint16_t k = 1; k <= 500; ++k) {
            auto it = ships.find(k);
            f.Record(ShipRecordLayout, it == ships.end() ? ShipRecord{} : it->second);
        }
    }
    void WriteAllOwned() {
        std::map<uint16_t, ShipRecord> ships;
        for (uint16_t k = 1; k <= 500; ++k) {
            ships[k] = Owned(1);
            // The hull marks each record with its own position, so a test can tell whether it
            // reached the matching slot. Values run to 500, beyond the 105 that SetShipHull
            // accepts, which works because loading keeps the hull as read.
            ships[k].Hull = k;
        }
        WriteShips(ships);
    }
    static int CountInUse() {
        int n = 0;
        for (uint16_t k = 1; k <= 500; ++k) n += IsShipInUse(k);
        return n;
    }
};

// Five records are written but four ships result, because record 5 is full except for its owner,
// which is 0. Position decides the slot: record 3 claims number 7 and still lands in slot 3 with
// that number kept. Loading applies no setter ranges, so hull 300 and owner 65535 survive.
TEST_F(ShipTest, LoadPlacesRecordsByPositionAndKeepsOddValues) {
    ShipRecord odd = Owned(12);
    odd.ShipNumber = 7;
    odd.Hull = 300;
    ShipRecord unowned = Full(5);
    unowned.Owner = 0;
    WriteShips({{1, Owned(1)}, {3, odd}, {4, Owned(65535)}, {5, unowned}, {500, Full(500)}});
    uint16_t word = 0;
    EXPECT_EQ(LoadShips(&word), 1);
    EXPECT_EQ(word, 0x1234);
    EXPECT_EQ(CountInUse(), 4);
    EXPECT_FALSE(IsShipInUse(2));
    EXPECT_FALSE(IsShipInUse(5));
    EXPECT_EQ(ShipRecordOf(3)->ShipNumber, 7);
    EXPECT_EQ(ShipOwner(3), 12u);
    EXPECT_EQ(ShipHull(3), 300);
    EXPECT_EQ(ShipHull(1), 0);
    EXPECT_EQ(ShipOwner(4), 65535u);
    // Comparing encoded bytes covers every field of the layout in one step, including those
    // without an assertion of their own.
    EXPECT_EQ(EncodeRecord(ShipRecordLayout, *ShipRecordOf(500)),
              EncodeRecord(ShipRecordLayout, Full(500)));
}

TEST_F(ShipTest, FileLengths) {
    struct Case {
        size_t size;
        int result;
        int messages;
        // Checked twice, as the number of ships in use and as the highest slot whose hull matches
        // its number. For the cut inside record 10 both must be 9: complete records before the cut
        // are kept although the load returns 0.
        int stored;
    };
    // A failed leading word does not end the load, but the first failed record does. Sizes 0 and 1
    // thus give two messages, one for the word and one for record 1, while size 2 gives one. Bytes
    // after record 500 are ignored without a message.
    const Case cases[] = {
        {0, 0, 2, 0},
        {1, 0, 2, 0},
        {2, 0, 1, 0},
        {2 + 9 * kRecordSize + 50, 0, 1, 9},  // cut inside record 10
        {kFileSize - 1, 0, 1, 499},
        {kFileSize, 1, 0, 500},
        {kFileSize + 300, 1, 0, 500},
    };
    for (const Case& c : cases) {
        // The file is written anew for each case because the resize below alters it.
        WriteAllOwned();
        game.Resize("ship.hst", c.size);
        ChildResult r = RunIsolated([] {
            uint16_t word = 0;
            int result = LoadShips(&word);
            int highest = 0;
            for (uint16_t k = 1; k <= 500; ++k)
                if (IsShipInUse(k) && ShipHull(k) == k) highest = k;
            printf("[%d %d %d]", result, CountInUse(), highest);
        });
        std::string n = std::to_string(c.stored);
        EXPECT_EQ(r.out,
                  CantRead(c.messages) + "[" + std::to_string(c.result) + " " + n + " " + n + "]")
            << "size " << c.size;
    }
}

// The file is moved rather than deleted, so a search that fell back to the root directory would
// find it and the load would succeed. The message shows the name in upper case although the file
// was written in lower case.
TEST_F(ShipTest, MissingFileIsFatalAndTheRootIsNotSearched) {
    WriteAllOwned();
    std::rename(game.File("ship.hst").c_str(), root.File("ship.hst").c_str());
    ChildResult r = RunIsolated([] {
        uint16_t word;
        LoadShips(&word);
    });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "Error: unable to open '" + game.path() + "/SHIP.HST' for reading\r\n");
}

TEST_F(ShipTest, LeadingWordPlaceIsRequired) {
    // A complete file is in place, so the null pointer is the only possible cause of the failure.
    WriteAllOwned();
    EXPECT_EQ(FailedCheck([] { LoadShips(nullptr); }), "ship.cpp: leadingWord != nullptr");
}

TEST_F(ShipTest, SecondLoadReplacesTheFirst) {
    uint16_t word = 0;
    WriteShips({{1, Owned(1)}, {2, Owned(2)}});
    ASSERT_EQ(LoadShips(&word), 1);
    // The second file has a blank record in position 1. Slot 1 must end up free, which shows that
    // a load drops earlier ships instead of merging the new records over them.
    WriteShips({{2, Owned(3)}}, 9);
    ASSERT_EQ(LoadShips(&word), 1);
    EXPECT_EQ(word, 9);
    EXPECT_FALSE(IsShipInUse(1));
    EXPECT_EQ(ShipOwner(2), 3u);
}

// Each call breaks one check fewer than the one before, which reveals the order. Ship 0 with
// damage 151 reports the value, ship 0 with damage 1 the number, and ship 2 with damage 1 the
// unused slot. Code length and axis are likewise checked ahead of the ship number.
TEST_F(ShipTest, ChecksValueThenNumberThenSlot) {
    ShipRecord one = Owned(1);
    PutShipRecord(1, &one);
    EXPECT_EQ(FailedCheck([] { SetShipDamage(0, 151); }), kShipValueCheck);
    EXPECT_EQ(FailedCheck([] { SetShipDamage(0, 1); }), kShipNumberCheck);
    EXPECT_EQ(FailedCheck([] { SetShipDamage(2, 1); }), kShipInUseCheck);
    EXPECT_EQ(FailedCheck([] { ShipOwner(0); }), kShipNumberCheck);
    EXPECT_EQ(FailedCheck([] { ShipOwner(501); }), kShipNumberCheck);
    EXPECT_EQ(FailedCheck([] { ShipOwner(2); }), kShipInUseCheck);
    EXPECT_EQ(FailedCheck([] { SetShipName(2, "x"); }), kShipInUseCheck);
    EXPECT_EQ(FailedCheck([] { SetShipFriendlyCode(0, "abcd"); }), kShipCodeCheck);
    EXPECT_EQ(FailedCheck([] { ShipWaypoint(0, 2); }), kShipAxisCheck);
    // IsShipInUse answers false for numbers outside 1 to 500 instead of failing, so it can be
    // asked about any 16-bit number.
    for (uint16_t n : NumberList{0, 1, 2, 500, 501, 65535}) EXPECT_EQ(IsShipInUse(n), n == 1) << n;
}

TEST_F(ShipTest, SetterRanges) {
    struct Case {
        const char* name;
        std::function<void(uint32_t)> set;
        std::function<uint32_t()> get;
        uint32_t low, high;
        // False for fields that take any value of their type. The bounds are then only sample
        // values: 70000 does not fit 16 bits and so proves 32-bit storage, while 65535 + 1 would
        // wrap to 0 in the cast and could not test a limit.
        bool ranged;
    };
    const Case cases[] = {
        {"warp", [](uint32_t v) { SetShipWarp(1, uint16_t(v)); }, [] { return ShipWarp(1); }, 0, 9,
         true},
        {"engine", [](uint32_t v) { SetShipEngine(1, uint16_t(v)); }, [] { return ShipEngine(1); },
         1, 9, true},
        {"hull", [](uint32_t v) { SetShipHull(1, uint16_t(v)); }, [] { return ShipHull(1); }, 1,
         105, true},
        {"beam type", [](uint32_t v) { SetShipBeamType(1, uint16_t(v)); },
         [] { return ShipBeamType(1); }, 1, 10, true},
        {"beams", [](uint32_t v) { SetShipBeamCount(1, uint16_t(v)); },
         [] { return ShipBeamCount(1); }, 0, 20, true},
        {"torpedo type", [](uint32_t v) { SetShipTorpedoType(1, uint16_t(v)); },
         [] { return ShipTorpedoType(1); }, 0, 10, true},
        {"launchers", [](uint32_t v) { SetShipLauncherCount(1, uint16_t(v)); },
         [] { return ShipLauncherCount(1); }, 0, 20, true},
        {"bays", [](uint32_t v) { SetShipBayCount(1, uint16_t(v)); },
         [] { return ShipBayCount(1); }, 0, 20, true},
        {"tow", [](uint32_t v) { SetShipTowTarget(1, uint16_t(v)); },
         [] { return ShipTowTarget(1); }, 0, 500, true},
        {"intercept", [](uint32_t v) { SetShipInterceptTarget(1, uint16_t(v)); },
         [] { return ShipInterceptTarget(1); }, 0, 500, true},
        {"damage", [](uint32_t v) { SetShipDamage(1, uint16_t(v)); }, [] { return ShipDamage(1); },
         0, 150, true},
        {"unload planet", [](uint32_t v) { SetShipUnloadPlanet(1, uint16_t(v)); },
         [] { return ShipUnloadPlanet(1); }, 0, 500, true},
        {"transfer ship", [](uint32_t v) { SetShipTransferShip(1, uint16_t(v)); },
         [] { return ShipTransferShip(1); }, 0, 500, true},
        {"ammo", [](uint32_t v) { SetShipAmmo(1, uint16_t(v)); }, [] { return ShipAmmo(1); }, 0,
         65535, false},
        {"crew", [](uint32_t v) { SetShipCrew(1, uint16_t(v)); }, [] { return ShipCrew(1); }, 0,
         65535, false},
        {"mission", [](uint32_t v) { SetShipMission(1, v); }, [] { return ShipMission(1); }, 0,
         70000, false},
        {"enemy", [](uint32_t v) { SetShipEnemy(1, v); }, [] { return ShipEnemy(1); }, 0, 70000,
         false},
        {"owner", [](uint32_t v) { SetShipOwner(1, v); }, [] { return ShipOwner(1); }, 1, 70000,
         false},
    };
    ShipRecord one = Owned(1);
    // The beam count reads as 0 while the beam type is 0. Launchers depend on the torpedo type in
    // the same way, so the torpedo type row must stay ahead of the launchers row: it ends by
    // storing 10, which makes the launcher count readable.
    one.BeamType = 1;
    PutShipRecord(1, &one);
    for (const Case& c : cases) {
        for (uint32_t v : {c.low, c.high}) {
            c.set(v);
            EXPECT_EQ(c.get(), v) << c.name;
        }
        if (!c.ranged) continue;
        if (c.low > 0) {
            EXPECT_EQ(FailedCheck([&] { c.set(c.low - 1); }), kShipValueCheck) << c.name;
        }
        EXPECT_EQ(FailedCheck([&] { c.set(c.high + 1); }), kShipValueCheck) << c.name;
    }
    // Owner 0 is accepted but frees the slot. It comes after the loop because the setters there
    // need ship 1 in use.
    SetShipOwner(1, 0);
    EXPECT_FALSE(IsShipInUse(1));
}

TEST_F(ShipTest, BeamAndLauncherCountsNeedAType) {
    ShipRecord r = Owned(1);
    r.BeamCount = 4;
    r.LauncherCount = 3;
    PutShipRecord(1, &r);
    EXPECT_EQ(ShipBeamCount(1), 0);
    EXPECT_EQ(ShipLauncherCount(1), 0);
    // Writing the types through the live record makes the stored 4 and 3 appear, so the getters
    // had only hidden the counts and not cleared them.
    ShipRecordOf(1)->BeamType = 2;
    ShipRecordOf(1)->TorpedoType = 5;
    EXPECT_EQ(ShipBeamCount(1), 4);
    EXPECT_EQ(ShipLauncherCount(1), 3);
}

// The record holds offsets from the ship's position, and targets are computed modulo 65536. X 100
// with offset -150 gives -50, read as 65486. Setting target 30 stores 30 - 100 = -70. From X
// 65000, target 10 stores 10 - 65000 + 65536 = 546, and reading back wraps to 10 again.
TEST_F(ShipTest, WaypointsAreSixteenBitSumsAndDifferences) {
    ShipRecord r = Owned(1);
    r.X = 100;
    r.Y = 200;
    r.WaypointDx = -150;
    r.WaypointDy = 30;
    PutShipRecord(1, &r);
    EXPECT_EQ(ShipWaypointDx(1), -150);
    EXPECT_EQ(ShipWaypointX(1), 65486);
    EXPECT_EQ(ShipWaypointY(1), 230);
    EXPECT_EQ(ShipWaypoint(1, 0), 65486);
    EXPECT_EQ(ShipWaypoint(1, 1), 230);
    SetShipWaypointX(1, 30);
    EXPECT_EQ(ShipWaypointDx(1), -70);
    SetShipWaypoint(1, 1, 10);
    EXPECT_EQ(ShipWaypointDy(1), -190);
    SetShipWaypoint(1, 0, 130);
    EXPECT_EQ(ShipWaypointDx(1), 30);
    ShipRecordOf(1)->X = 65000;
    SetShipWaypointX(1, 10);
    EXPECT_EQ(ShipWaypointDx(1), 546);  // no map reduction
    EXPECT_EQ(ShipWaypointX(1), 10);
    EXPECT_EQ(FailedCheck([] { SetShipWaypoint(1, 2, 0); }), kShipAxisCheck);
}

TEST_F(ShipTest, NameAndFriendlyCodeArePadded) {
    ShipRecord r = Owned(1);
    PutShipRecord(1, &r);
    PutShipRecord(2, &r);
    // Twenty characters of name plus the terminator that the getter adds; the code buffer below
    // needs 3 + 1 in the same way.
    char buf[21];
    SetShipName(1, "Alpha");
    EXPECT_EQ(ShipName(1, buf), buf);
    EXPECT_EQ(std::string(buf), "Alpha" + std::string(15, ' '));
    SetShipName(1, "A name of twenty-five ch");
    // A name that is too long is cut to 20 characters without complaint, whereas a friendly code
    // of more than 3 characters fails its check.
    EXPECT_EQ(std::string(ShipName(1, buf)), "A name of twenty-fiv");
    SetShipName(2, "");
    EXPECT_EQ(std::string(ShipName(2, buf)), std::string(20, ' '));

    char code[4];
    SetShipFriendlyCode(1, "ab");
    EXPECT_EQ(std::string(ShipFriendlyCode(1, code)), "ab ");
    SetShipFriendlyCode(2, "xyz");
    EXPECT_EQ(std::string(ShipFriendlyCode(2, code)), "xyz");
    EXPECT_EQ(FailedCheck([] { SetShipFriendlyCode(1, "abcd"); }), kShipCodeCheck);
    // The condition tests the pointer before calling strlen, so a null code ends in the check
    // instead of being read.
    EXPECT_EQ(FailedCheck([] { SetShipFriendlyCode(1, nullptr); }), kShipCodeCheck);
    EXPECT_EQ(FailedCheck([] { SetShipName(1, nullptr); }), "ship.cpp: name != nullptr");

    // Without a destination the module's buffer is used, and the next call overwrites it.
    char* first = ShipName(1, nullptr);
    char* second = ShipName(2, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::string(first), std::string(20, ' '));
    char* c1 = ShipFriendlyCode(1, nullptr);
    // c1 was filled with ship 1's code, but this call reuses the same buffer, so c1 reads as ship
    // 2's code afterwards. A caller that needs two values at once must pass its own buffers.
    EXPECT_EQ(ShipFriendlyCode(2, nullptr), c1);
    EXPECT_EQ(std::string(c1), "xyz");
}

// Slot 1 holds leftovers under owner 0, so it is free and is picked first. The result must equal a
// zeroed record with only number and owner set, which proves that no old field leaks into a new
// ship.
TEST_F(ShipTest, CreateShipTakesTheLowestFreeSlotZeroFilled) {
    ShipRecord dirty = Full(1);
    dirty.Owner = 0;
    PutShipRecord(1, &dirty);
    ASSERT_EQ(CreateShip(7), 1);
    ShipRecord expected{};
    expected.ShipNumber = 1;
    expected.Owner = 7;
    EXPECT_EQ(EncodeRecord(ShipRecordLayout, *ShipRecordOf(1)),
              EncodeRecord(ShipRecordLayout, expected));
    // Fills the remaining slots in ascending order. After that CreateShip returns 0 for a full
    // table, and deleting ship 250 makes exactly that number the next one handed out.
    for (uint16_t k = 2; k <= 500; ++k) ASSERT_EQ(CreateShip(2), k);
    EXPECT_EQ(CreateShip(2), 0);
    DeleteShip(250);
    EXPECT_FALSE(IsShipInUse(250));
    EXPECT_EQ(CreateShip(3), 250);
    EXPECT_EQ(FailedCheck([] { DeleteShip(501); }), kShipNumberCheck);
    ClearShips();
    EXPECT_EQ(CountInUse(), 0);
}

TEST_F(ShipTest, PutShipRecordIgnoresUseAndOwnerZeroFreesTheSlot) {
    ShipRecord r = Full(5);
    PutShipRecord(5, &r);
    EXPECT_TRUE(IsShipInUse(5));
    r.Owner = 0;
    PutShipRecord(5, &r);
    EXPECT_FALSE(IsShipInUse(5));
    // The null record comes with a valid number and the bad number with a valid record, so each
    // failure has a single cause.
    EXPECT_EQ(FailedCheck([] { PutShipRecord(1, nullptr); }), "ship.cpp: record != nullptr");
    EXPECT_EQ(FailedCheck([&] { PutShipRecord(501, &r); }),
              "ship.cpp: ship >= 1 && ship <= MaxShips");
}

TEST_F(ShipTest, CargoByType) {
    ShipRecord r = Owned(1);
    r.Neutronium = 1;
    r.Tritanium = 2;
    r.Duranium = 3;
    r.Molybdenum = 4;
    r.Colonists = 5;
    r.Supplies = 6;
    r.Money = 7;
    for (int i = 0; i < 6; ++i) {
        r.Unload[i] = static_cast<uint16_t>(10 + i);
        r.Transfer[i] = static_cast<uint16_t>(20 + i);
    }
    PutShipRecord(1, &r);
    // Types 0 to 3 are the minerals in record order, 4 colonists, 5 supplies and 6 money. Unload
    // and transfer have six fields only, so type 6 reads as 0 there.
    for (uint16_t t = 0; t <= 6; ++t) {
        EXPECT_EQ(ShipCargo(1, t), t + 1) << t;
        EXPECT_EQ(ShipUnloadCargo(1, t), t < 6 ? 10 + t : 0) << t;
        EXPECT_EQ(ShipTransferCargo(1, t), t < 6 ? 20 + t : 0) << t;
    }
    for (uint16_t t = 0; t <= 6; ++t) {
        SetShipCargo(1, t, static_cast<uint16_t>(100 + t));
        SetShipUnloadCargo(1, t, static_cast<uint16_t>(200 + t));
        SetShipTransferCargo(1, t, static_cast<uint16_t>(300 + t));
    }
    const ShipRecord& s = *ShipRecordOf(1);
    // Reads the fields directly, because a setter and getter sharing the same wrong mapping would
    // still agree with each other.
    EXPECT_EQ(s.Neutronium, 100);
    EXPECT_EQ(s.Molybdenum, 103);
    EXPECT_EQ(s.Colonists, 104);
    EXPECT_EQ(s.Supplies, 105);
    EXPECT_EQ(s.Money, 106);
    EXPECT_EQ(s.Unload[5], 205);
    EXPECT_EQ(s.Transfer[0], 300);
    EXPECT_EQ(s.Transfer[5], 305);

    // Above the last type the setters change nothing; type 6 has no unload or
    // transfer field and needs no ship.
    Bytes before = EncodeRecord(ShipRecordLayout, s);
    ChildResult quiet = RunIsolated([] {
        SetShipCargo(1, 7, 1);
        SetShipUnloadCargo(1, 7, 1);
        SetShipTransferCargo(1, 9, 1);
        // Ship 0 is out of range and ship 2 is not in use, yet nothing fails: type 6 is answered
        // before the ship is looked at.
        SetShipUnloadCargo(0, 6, 1);
        SetShipTransferCargo(2, 6, 1);
        printf("[%u %u]", ShipUnloadCargo(0, 6), ShipTransferCargo(501, 6));
    });
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "[0 0]");
    // The isolated run showed that such calls stay quiet; they are repeated here so that the
    // record can be compared with its earlier bytes.
    SetShipCargo(1, 7, 1);
    SetShipUnloadCargo(1, 7, 1);
    SetShipTransferCargo(1, 6, 1);
    EXPECT_EQ(EncodeRecord(ShipRecordLayout, *ShipRecordOf(1)), before);

    EXPECT_EQ(FailedCheck([] { ShipCargo(1, 7); }), "ship.cpp: type <= CARGO_MONEY");
    // Type 6 does not satisfy this condition either, yet it returned 0 above, so it must be
    // handled ahead of the check. Unlike the setters, the getters fail for type 7.
    EXPECT_EQ(FailedCheck([] { ShipUnloadCargo(1, 7); }), "ship.cpp: type < CARGO_MONEY");
    EXPECT_EQ(FailedCheck([] { ShipTransferCargo(1, 7); }), "ship.cpp: type < CARGO_MONEY");
}

// One slot per start and a fresh table after shutdown: tests/robust/cleanups_test.cpp.
TEST_F(ShipTest, AnEmptyFileMakesNoTable) {
    // The file has its full length but no owned record. The cleanup count is taken after writing
    // it, so a change could only come from LoadShips.
    WriteShips({});
    const int before = RegisteredCleanupCount();
    uint16_t word;
    LoadShips(&word);
    EXPECT_EQ(RegisteredCleanupCount(), before);
}

}  // namespace
