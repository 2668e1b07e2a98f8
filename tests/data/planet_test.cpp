/*
 * Checks the planet table: loading pdata.hst, the accessors and their limits, the unit
 * conversions, and how presence depends on the map. Most tests put a planet in use with UsePlanet
 * or PutPlanetRecord, change it through setters or through the pointer from PlanetRecordOf, and
 * read it back. A slot is in use when its record has a nonzero Number; being present can also
 * depend on the planet's coordinates and the wraparound settings in HostConfig. Names and
 * coordinates come from tables of their own, which the tests fill directly. Faults end the
 * process, so they are provoked inside RunIsolated.
 */
#include "kit/data/planet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kit/config/pconfig.h"
#include "kit/data/planetnm.h"
#include "kit/data/xyplan.h"
#include "tests/support/isolate.h"
#include "tests/support/kittest.h"

using namespace hostkit;

namespace {

// A two-byte leading word and 500 records of 85 bytes, 42502 bytes in total.
constexpr size_t kFileSize = 2 + 500 * 85;

// A record with every field set to something distinct.
PlanetRecord Sample(uint16_t number) {
    PlanetRecord p{};
    p.Owner = 65535;
    p.Number = number;
    memcpy(p.FriendlyCode, "x9!", 3);
    p.Mines = 11;
    p.Factories = 12;
    p.Defense = 13;
    // Each value shows both its index and its record: for number 7, Cargo[0] is 100007 and
    // Cargo[6] is 700007. Swapped or shifted fields therefore cannot compare equal.
    for (uint32_t i = 0; i < 7; ++i) p.Cargo[i] = 100000u * (i + 1) + number;
    for (uint32_t i = 0; i < 4; ++i) p.Core[i] = 0xF0000000u + i;
    for (uint16_t i = 0; i < 4; ++i) p.Density[i] = static_cast<uint16_t>(20 + i);
    p.ColonistTax = 7;
    p.NativeTax = 8;
    p.ColonistHappiness = -250;
    p.NativeHappiness = 99;
    p.NativeGovernment = 5;
    p.NativeClans = 4321;
    p.NativeRace = 65535;
    p.TemperatureCode = -3;
    p.BuildBase = 1;
    return p;
}

// Stops before the line number, so moving code within the checked source does not break the tests.
std::string Assertion(const std::string& file) {
    return "Error: Assertion failed! File: " + file + "  Line: ";
}

class PlanetTest : public KitTest {
protected:
    // pdata.hst with the given records in their positions, all others zero.
    void WritePlanets(const std::map<uint16_t, PlanetRecord>& records, uint16_t leading = 0x1234,
                      size_t extra = 0) {
        RecordFile f(game.File("pdata.hst"));
        f.Word16(leading);
        for (uint16_t n = 1; n <= 500; ++n) {
            // Positions missing from the map get a zeroed record, whose Number 0 marks an unused
            // slot.
            auto it = records.find(n);
            f.Record(PlanetRecordLayout, it == records.end() ? PlanetRecord{} : it->second);
        }
        f.Zeros(extra);
    }
    // Puts planet n in use with the given record fields zero.
    static void UsePlanet(uint16_t n) {
        PlanetRecord p{};
        // The nonzero Number is what puts the slot in use; the accessors refuse the planet without
        // it.
        p.Number = n;
        PutPlanetRecord(n, &p);
    }
    static void ExpectAssert(const std::function<void()>& body,
                             const std::string& file = "planet.cpp") {
        ChildResult r = RunIsolated(body);
        EXPECT_EQ(r.status, 255);
        // rfind with position 0 can match only at the very start, so this tests that the output
        // begins with the assertion text, whatever line number follows.
        EXPECT_EQ(r.out.rfind(Assertion(file), 0), 0u) << r.out;
    }
};

// ---- Loading ---------------------------------------------------------------

TEST_F(PlanetTest, LoadStoresRecordsByPositionAndSkipsNumberZero) {
    // Its Number is 7 but it is written at position 3. The load must go by position: planet 3
    // becomes present and planet 7 does not.
    PlanetRecord seven = Sample(7);
    PlanetRecord empty = Sample(0);  // fields set, but no planet
    WritePlanets({{3, seven}, {4, empty}, {500, Sample(500)}}, 0xBEEF, 5);
    uint16_t leading = 0;
    ASSERT_EQ(LoadPlanets(&leading), 1);
    EXPECT_EQ(leading, 0xBEEF);
    // Comparing the encoded records covers the fields of the layout in one step and leaves padding
    // in the struct out of the comparison.
    EXPECT_EQ(EncodeRecord(PlanetRecordLayout, *PlanetRecordOf(3)),
              EncodeRecord(PlanetRecordLayout, seven));
    EXPECT_EQ(PlanetRecordOf(3)->Number, 7);
    EXPECT_EQ(PlanetOwner(3), 65535u);
    EXPECT_EQ(PlanetNativeRace(3), 65535u);
    EXPECT_EQ(PlanetColonistHappiness(3), -250);
    EXPECT_EQ(IsPlanetPresent(3), 1);
    EXPECT_EQ(IsPlanetPresent(4), 0);
    EXPECT_EQ(IsPlanetPresent(7), 0);
    EXPECT_EQ(IsPlanetPresent(500), 1);
}

TEST_F(PlanetTest, FileOfEmptyRecordsLeavesEverySlotUnused) {
    WritePlanets({});
    uint16_t leading = 0;
    ASSERT_EQ(LoadPlanets(&leading), 1);
    // 0 and 501 lie outside the table. IsPlanetPresent answers 0 for them, where the other
    // accessors end the program.
    for (uint16_t n = 0; n <= 501; ++n) EXPECT_EQ(IsPlanetPresent(n), 0) << n;
    ExpectAssert([] { PlanetOwner(1); });
}

TEST_F(PlanetTest, FileLengthsDecideTheResult) {
    const std::string message = "Error: Can't read file 'pdata.hst'\r\n";
    struct Case {
        size_t size;
        int messages;
        int result;
        unsigned leading;
        int lastPresent;  // highest present planet of 1..10, 500
    };
    // The leading word and the records are read separately, and each failure gives a message:
    // sizes 0 and 1 fail twice, size 2 only for the records. 2 + 85 * 9 + 40 cuts the tenth
    // record, so planet 9 is the last one present. With one byte missing at the end, record 500 is
    // lost and 10 is the highest of the listed planets.
    for (const Case& c :
         {Case{0, 2, 0, 0, 0}, Case{1, 2, 0, 0, 0}, Case{2, 1, 0, 0x1234, 0},
          Case{2 + 85 * 9 + 40, 1, 0, 0x1234, 9}, Case{kFileSize - 1, 1, 0, 0x1234, 10},
          Case{kFileSize, 0, 1, 0x1234, 500}, Case{kFileSize + 1, 0, 1, 0x1234, 500}}) {
        std::map<uint16_t, PlanetRecord> records;
        for (uint16_t n : NumberList{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 500}) records[n] = Sample(n);
        WritePlanets(records);
        game.Resize("pdata.hst", c.size);
        // Loading in the child keeps the planets of one size from showing up in the next case.
        ChildResult r = RunIsolated([] {
            // Starts with a value that is never expected, so the 0 for files under two bytes
            // proves that LoadPlanets sets it even when the read fails.
            uint16_t leading = 0xFFFF;
            int result = LoadPlanets(&leading);
            int last = 0;
            for (uint16_t n : NumberList{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 500})
                if (IsPlanetPresent(n)) last = n;
            printf("%d %x %d\n", result, leading, last);
        });
        std::string expected;
        for (int i = 0; i < c.messages; ++i) expected += message;
        char tail[64];
        snprintf(tail, sizeof tail, "%d %x %d\n", c.result, c.leading, c.lastPresent);
        EXPECT_EQ(r.status, 0) << c.size;
        EXPECT_EQ(r.out, expected + tail) << c.size;
    }
}

TEST_F(PlanetTest, LoadFaults) {
    ExpectAssert([] { LoadPlanets(nullptr); });
    ChildResult r = RunIsolated([] {
        uint16_t leading;
        LoadPlanets(&leading);
    });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "Error: unable to open '" + game.path() + "/PDATA.HST' for reading\r\n");
}

// ---- Checks ----------------------------------------------------------------

TEST_F(PlanetTest, AccessorsRequireANumberInRangeAndASlotInUse) {
    UsePlanet(1);
    UsePlanet(500);
    EXPECT_EQ(PlanetOwner(500), 0u);
    // Getters and setters are mixed because both must check the planet. The indexes 6 and 3 are
    // the highest valid ones, so the fault can come only from the planet number.
    std::vector<std::function<void(uint16_t)>> accessors = {
        [](uint16_t n) { PlanetOwner(n); },
        [](uint16_t n) { PlanetRecordOf(n); },
        [](uint16_t n) { PlanetTemperature(n); },
        [](uint16_t n) { PlanetCargo(n, 6); },
        [](uint16_t n) { PlanetCoreMinerals(n, 3); },
        [](uint16_t n) { PlanetFriendlyCode(n, nullptr); },
        [](uint16_t n) { SetPlanetOwner(n, 1); },
        [](uint16_t n) { SetPlanetNativePopulation(n, 1); },
    };
    for (auto& accessor : accessors)
        for (uint16_t n : NumberList{0, 2, 499, 501, 65535}) ExpectAssert([&] { accessor(n); });
}

TEST_F(PlanetTest, PutRecordChecksTheNumberAndTheRecordOnly) {
    PlanetRecord p = Sample(9);
    PutPlanetRecord(9, &p);
    EXPECT_EQ(PlanetMines(9), 11);
    p.Number = 0;
    PutPlanetRecord(9, &p);  // frees the slot
    EXPECT_EQ(IsPlanetPresent(9), 0);
    ExpectAssert([&] { PutPlanetRecord(0, &p); });
    ExpectAssert([&] { PutPlanetRecord(501, &p); });
    ExpectAssert([] { PutPlanetRecord(1, nullptr); });
}

TEST_F(PlanetTest, IndexesOutsideTheirTablesAreFaults) {
    UsePlanet(1);
    // Cargo has indexes 0 to 6, core minerals and density 0 to 3. The planet is in use, so it is
    // the index that faults.
    ExpectAssert([] { PlanetCargo(1, 7); });
    ExpectAssert([] { SetPlanetCargo(1, 7, 0); });
    ExpectAssert([] { SetPlanetCoreMinerals(1, 4, 0); });
    ExpectAssert([] { SetPlanetDensity(1, 4, 50); });
    // Above 3 a getter gives 0 before it looks at the planet.
    EXPECT_EQ(PlanetCoreMinerals(0, 4), 0u);
    EXPECT_EQ(PlanetDensity(0, 4), 0);
    EXPECT_EQ(PlanetDensity(2, 65535), 0);
}

TEST_F(PlanetTest, SetterLimits) {
    UsePlanet(1);
    struct Case {
        std::function<void()> call;
        bool accepted;
    };
    // Pairs on either side of each limit: density takes 1 to 100, the taxes take up to 100, and a
    // friendly code takes at most three characters. Density 0 is refused.
    std::vector<Case> cases = {
        {[] { SetPlanetDensity(1, 0, 0); }, false},
        {[] { SetPlanetDensity(1, 0, 1); }, true},
        {[] { SetPlanetDensity(1, 3, 100); }, true},
        {[] { SetPlanetDensity(1, 3, 101); }, false},
        {[] { SetPlanetColonistTax(1, 100); }, true},
        {[] { SetPlanetColonistTax(1, 101); }, false},
        {[] { SetPlanetNativeTax(1, 100); }, true},
        {[] { SetPlanetNativeTax(1, 65535); }, false},
        {[] { SetPlanetFriendlyCode(1, "abc"); }, true},
        {[] { SetPlanetFriendlyCode(1, "abcd"); }, false},
        {[] { SetPlanetFriendlyCode(1, nullptr); }, false},
    };
    for (const Case& c : cases) {
        // A refused call ends its process with status 255; status 0 means that the call returned.
        ChildResult r = RunIsolated(c.call);
        EXPECT_EQ(r.status, c.accepted ? 0 : 255) << r.out;
    }
    // The calls above ran inside RunIsolated, so storing is checked with calls made in this
    // process.
    SetPlanetDensity(1, 2, 100);
    SetPlanetColonistTax(1, 55);
    EXPECT_EQ(PlanetDensity(1, 2), 100);
    EXPECT_EQ(PlanetColonistTax(1), 55);
}

// ---- Arithmetic ------------------------------------------------------------

TEST_F(PlanetTest, ColonistsAndNativesAreCountedInHundredsOfClans) {
    UsePlanet(1);
    struct Case {
        uint32_t clans, people;
    };
    // The product is kept in 32 bits: 42949672 clans still fit as 4294967200 people, but 42949673
    // give 4294967300, which wraps to 4.
    for (Case c : {Case{25, 2500}, Case{0, 0}, Case{42949672, 4294967200u}, Case{42949673, 4}}) {
        // Set through the record, because the setters take people and would divide by 100.
        PlanetRecordOf(1)->Cargo[4] = c.clans;
        PlanetRecordOf(1)->NativeClans = c.clans;
        EXPECT_EQ(PlanetCargo(1, 4), c.people) << c.clans;
        EXPECT_EQ(PlanetNativePopulation(1), c.people) << c.clans;
    }
    struct Store {
        uint32_t people, clans;
    };
    // Storing divides by 100 and drops the rest: 2599 people become 25 clans and 99 become none.
    // Reading back can therefore give less than was set.
    for (Store s : {Store{2599, 25}, Store{99, 0}, Store{100, 1}, Store{4294967295u, 42949672}}) {
        SetPlanetCargo(1, 4, s.people);
        SetPlanetNativePopulation(1, s.people);
        EXPECT_EQ(PlanetRecordOf(1)->Cargo[4], s.clans) << s.people;
        EXPECT_EQ(PlanetRecordOf(1)->NativeClans, s.clans) << s.people;
    }
    // Other cargo is stored and served as it stands.
    for (uint16_t i : NumberList{0, 1, 2, 3, 5, 6}) {
        SetPlanetCargo(1, i, 2599u + i);
        EXPECT_EQ(PlanetCargo(1, i), 2599u + i);
    }
}

TEST_F(PlanetTest, HasNativesNeedsARaceAndAPopulation) {
    UsePlanet(1);
    struct Case {
        uint32_t race, clans;
        int has;
    };
    // 2^30 clans make 100 x 2^30, which is 0 in 32 bits.
    for (Case c : {Case{0, 5, 0}, Case{3, 0, 0}, Case{3, 1, 1}, Case{65535, 7, 1},
                   Case{3, 1u << 30, 0}, Case{3, (1u << 30) + 1, 1}}) {
        SetPlanetNativeRace(1, c.race);
        PlanetRecordOf(1)->NativeClans = c.clans;
        EXPECT_EQ(PlanetHasNatives(1), c.has) << c.race << " " << c.clans;
    }
}

TEST_F(PlanetTest, HappinessIsLimitedToMinus300Through100) {
    UsePlanet(1);
    struct Case {
        int16_t in, stored;
    };
    // Values beyond the limits are stored as the nearest limit and do not fault: 101 becomes 100
    // and -301 becomes -300. The 16-bit extremes show that the comparison is signed.
    for (Case c : {Case{150, 100}, Case{101, 100}, Case{100, 100}, Case{0, 0}, Case{-300, -300},
                   Case{-301, -300}, Case{-500, -300}, Case{32767, 100}, Case{-32768, -300}}) {
        SetPlanetColonistHappiness(1, c.in);
        SetPlanetNativeHappiness(1, c.in);
        EXPECT_EQ(PlanetColonistHappiness(1), c.stored) << c.in;
        EXPECT_EQ(PlanetNativeHappiness(1), c.stored) << c.in;
    }
}

TEST_F(PlanetTest, TemperatureAndClimate) {
    UsePlanet(1);
    struct Case {
        int16_t code;
        uint16_t t;
        const char* text;
    };
    // The temperature is 100 minus the code, taken as an unsigned 16-bit number: code 86 gives 14,
    // and code 101 gives -1, which reads as 65535. The climate text changes at 15, 40, 65 and 85
    // degrees. Wrapped temperatures are large numbers and so fall into the desert range.
    for (Case c : {Case{100, 0, "Arctic World"}, Case{86, 14, "Arctic World"},
                   Case{85, 15, "Temperate - cool"}, Case{61, 39, "Temperate - cool"},
                   Case{60, 40, "Temperate - warm"}, Case{36, 64, "Temperate - warm"},
                   Case{35, 65, "Tropical World"}, Case{16, 84, "Tropical World"},
                   Case{15, 85, "Desert World"}, Case{0, 100, "Desert World"},
                   Case{101, 65535, "Desert World"}, Case{-32768, 32868, "Desert World"},
                   Case{32767, 32869, "Desert World"}}) {
        PlanetRecordOf(1)->TemperatureCode = c.code;
        EXPECT_EQ(PlanetTemperature(1), c.t) << c.code;
        EXPECT_STREQ(PlanetClimateText(1), c.text) << c.code;
    }
    // The setter stores 100 - t without a limit. For 65535 that is -65435, which becomes code 101
    // in 16 bits, and reading turns it back into 65535.
    for (uint16_t t : NumberList{0, 14, 100, 65535}) {
        SetPlanetTemperature(1, t);
        EXPECT_EQ(PlanetTemperature(1), t);
        EXPECT_EQ(PlanetRecordOf(1)->TemperatureCode, static_cast<int16_t>(100 - t));
    }
}

// ---- Texts -----------------------------------------------------------------

TEST_F(PlanetTest, FriendlyCodeIsPaddedAndTerminated) {
    UsePlanet(1);
    SetPlanetFriendlyCode(1, "ab");
    // The record holds three characters and no terminator, so the length has to be given here. The
    // getter adds the terminator, which is why dest has four bytes.
    EXPECT_EQ(std::string(PlanetRecordOf(1)->FriendlyCode, 3), "ab ");
    char dest[4] = {'z', 'z', 'z', 'z'};
    EXPECT_EQ(PlanetFriendlyCode(1, dest), dest);
    EXPECT_STREQ(dest, "ab ");
    SetPlanetFriendlyCode(1, "");
    // With a null destination the result lives in a shared buffer. The text has to be used or
    // copied before the next such call.
    char* own = PlanetFriendlyCode(1, nullptr);
    EXPECT_STREQ(own, "   ");
    SetPlanetFriendlyCode(1, "xyz");
    EXPECT_EQ(PlanetFriendlyCode(1, nullptr), own);  // the module's buffer, overwritten
    EXPECT_STREQ(own, "xyz");
}

TEST_F(PlanetTest, NameComesWholeWithTrailingSpacesKept) {
    // Rows are indexed by planet number and hold 20 characters without a terminator. In the third
    // name the literal's own terminator is the twentieth byte copied.
    PlanetNameField* names = PlanetNameTable();
    memcpy(names[1], "ABCDEFGHIJKLMNOPQRST", 20);
    memcpy(names[2], "Vega 4              ", 20);
    memcpy(names[3], "Ab\0cdefghijklmnopqr", 20);
    for (uint16_t n : NumberList{1, 2, 3}) UsePlanet(n);
    char dest[21];
    // The filler makes the terminator visible: byte 21 must turn from 'z' to zero after a name
    // that uses the full width.
    memset(dest, 'z', sizeof dest);
    EXPECT_EQ(PlanetName(1, dest), dest);
    EXPECT_EQ(std::string(dest, 21), std::string("ABCDEFGHIJKLMNOPQRST") + '\0');
    char* own = PlanetName(2, nullptr);
    EXPECT_EQ(std::string(own), "Vega 4              ");
    EXPECT_EQ(PlanetName(3, nullptr), own);
    // Copying stops at the zero byte inside the name and the rest is zeroed, so neither "cdef" nor
    // the remains of "Vega 4" from the call before appear.
    EXPECT_EQ(std::string(own, 21), std::string("Ab") + std::string(19, '\0'));
}

TEST_F(PlanetTest, NameRequiresAPresentPlanet) {
    // The name is in the table, but the planet is not in use, and PlanetName must fault on that.
    memcpy(PlanetNameTable()[4], "Named but not in use", 20);
    ExpectAssert([] { PlanetName(4, nullptr); });
    ExpectAssert([] { PlanetName(0, nullptr); });
    ExpectAssert([] { PlanetName(501, nullptr); });
    // Before the names are loaded the table exists, empty.
    UsePlanet(5);
    EXPECT_EQ(std::string(PlanetName(5, nullptr), 21), std::string(21, '\0'));
}

// ---- Presence and the map --------------------------------------------------

TEST_F(PlanetTest, PresenceFollowsTheWrappingMap) {
    HostConfig->AllowWraparoundMap = 1;
    // With wrapping on, presence requires a position inside this rectangle, edges included: (1000,
    // 3000) is present, (999, 2000) and (2000, 3001) are not.
    uint16_t rect[4] = {1000, 1000, 3000, 3000};
    memcpy(HostConfig->WraparoundRectangle, rect, sizeof rect);
    PlanetLocation* where = PlanetLocationTable();
    struct Case {
        uint16_t x, y;
        int present;
    };
    const std::vector<Case> cases = {{2000, 2000, 1}, {1000, 3000, 1},  {999, 2000, 0},
                                     {2000, 3001, 0}, {65535, 2000, 0}, {0, 0, 0}};
    for (uint16_t i = 0; i < cases.size(); ++i) {
        where[i + 1].X = cases[i].x;
        where[i + 1].Y = cases[i].y;
        UsePlanet(i + 1);
    }
    for (uint16_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(IsPlanetPresent(i + 1), cases[i].present) << i;
    // Planet 3 lies at (999, 2000), one step outside. PlanetName asks for presence and faults,
    // while PlanetOwner below asks just for a slot in use.
    ExpectAssert([] { PlanetName(3, nullptr); });
    // A planet outside the map is still in use for the other accessors.
    EXPECT_EQ(PlanetOwner(3), 0u);
}

TEST_F(PlanetTest, WithoutWrappingEveryPlanetInUseIsPresent) {
    // This test leaves wrapping off, so neither the far corner of planet 1 nor the unset position
    // of planet 2 matters.
    PlanetLocation* where = PlanetLocationTable();
    where[1] = PlanetLocation{65535, 65535, 0};
    UsePlanet(1);
    UsePlanet(2);
    EXPECT_EQ(IsPlanetPresent(1), 1);
    EXPECT_EQ(IsPlanetPresent(2), 1);
}

TEST_F(PlanetTest, InitPlanetsPutsPlanetsWithCoordinatesInUse) {
    PlanetRecord old = Sample(3);
    PutPlanetRecord(3, &old);
    // The record's Number 3 does not match slot 1, and PutPlanetRecord takes it anyway.
    PutPlanetRecord(1, &old);
    // One nonzero coordinate is enough to count as a position, hence (5, 0) and (0, 7). Planet 1
    // stays at (0, 0) and must lose the record it was given.
    PlanetLocation* where = PlanetLocationTable();
    where[2] = PlanetLocation{5, 0, 0};
    where[3] = PlanetLocation{0, 7, 0};
    where[500] = PlanetLocation{65535, 65535, 0};
    InitPlanets();
    EXPECT_EQ(IsPlanetPresent(1), 0);  // at (0, 0)
    for (uint16_t n : NumberList{2, 3, 500}) {
        ASSERT_EQ(IsPlanetPresent(n), 1) << n;
        // Just the Number may be set afterwards. For planet 3 this proves that the old sample
        // values were wiped.
        PlanetRecord expected{};
        expected.Number = n;
        EXPECT_EQ(EncodeRecord(PlanetRecordLayout, *PlanetRecordOf(n)),
                  EncodeRecord(PlanetRecordLayout, expected));
    }
    EXPECT_EQ(IsPlanetPresent(4), 0);
}

TEST_F(PlanetTest, SettersStoreTheirFields) {
    UsePlanet(8);
    // 70000 does not fit in 16 bits, so it comes back whole only if the owner is kept wider in
    // memory.
    SetPlanetOwner(8, 70000);
    SetPlanetMines(8, 65535);
    SetPlanetFactories(8, 2);
    SetPlanetDefense(8, 3);
    SetPlanetCoreMinerals(8, 3, 0xFFFFFFFFu);
    SetPlanetNativeGovernment(8, 9);
    SetPlanetBuildBase(8, 1);
    EXPECT_EQ(PlanetOwner(8), 70000u);
    EXPECT_EQ(PlanetMines(8), 65535);
    EXPECT_EQ(PlanetFactories(8), 2);
    EXPECT_EQ(PlanetDefense(8), 3);
    EXPECT_EQ(PlanetCoreMinerals(8, 3), 0xFFFFFFFFu);
    EXPECT_EQ(PlanetNativeGovernment(8), 9u);
    EXPECT_EQ(PlanetBuildBase(8), 1u);
}

}  // namespace
