/*
 * Tests how the kit turns hullfunc.txt into one 16-bit player mask for each pair of hull and
 * function, and how the ship queries read those masks. The fixture supplies hull names, and tests
 * write the text file, load it and look at the masks or at ships of chosen owners and hulls.
 * Masks, current hull and current function outlast a load, so order matters: a test clears the
 * table, restarts the kit or loads in a child process when it needs a known start. The child also
 * lets a test observe a malformed line ending the run. The last test covers the mode that reports
 * such lines and carries on.
 */
#include "kit/ext/hullfunc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kit/config/pconfig.h"
#include "kit/core/testhook.h"
#include "kit/data/hullspec.h"
#include "kit/data/ship.h"
#include "tests/support/datacheck.h"
#include "tests/support/isolate.h"
#include "tests/support/kittest.h"

using namespace hostkit;

namespace {

// In `mask`, bit n stands for player n: player 3 alone is 0x0008. A set of everyone is 0xFFFF,
// which includes bits that belong to no player number the file may name.
struct MaskOf {
    uint16_t hull;
    uint16_t function;
    uint16_t mask;
};

// Expected and found masks go through this same formatter, so comparing two strings compares whole
// lists. The longest line, 65535/65535=ffff with its newline, takes 18 bytes with the terminator
// and fits the buffer.
std::string Describe(const std::vector<MaskOf>& masks) {
    std::string text;
    char line[32];
    for (const MaskOf& m : masks) {
        snprintf(line, sizeof line, "%u/%u=%04x\n", unsigned{m.hull}, unsigned{m.function},
                 unsigned{m.mask});
        text += line;
    }
    return text;
}

std::string Malformed(unsigned line) {
    return "Error: Malformed assignment in HULLFUNC.TXT line " + std::to_string(line) + "\r\n";
}

// Gives each test a loaded hull table, which the reader needs for lines that name a hull by text
// instead of by number.
class HullFunctionTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // Names for the name lookups; every other hull's name stays blank.
        const std::map<uint16_t, std::string> names = {
            {1, "Scout Cutter"}, {2, "Large Hauler"}, {3, "Large Lancer"}, {5, "Warden Cruiser"}};
        RecordFile f(game.File("hullspec.dat"));
        // Records carry no number of their own here; the position in the file makes a record hull
        // k, so all 105 are written in order, including those with blank names.
        for (uint16_t k = 1; k <= 105; ++k) {
            HullSpec h{};
            auto it = names.find(k);
            // The name field is padded to its full 30 characters, so exactly 30 bytes are copied
            // and no terminator is stored.
            std::string name = Padded(it == names.end() ? "" : it->second, 30);
            memcpy(h.Name, name.data(), 30);
            f.Record(HullSpecLayout, h);
        }
        // The file is closed before it is loaded, so nothing written is still waiting in a buffer.
        f.Close();
        ASSERT_EQ(LoadHullSpecs(), 1);
    }
    static void PutShip(uint16_t ship, uint32_t owner, uint16_t hull) {
        ShipRecord s{};
        s.ShipNumber = ship;
        s.Owner = owner;
        s.Hull = hull;
        PutShipRecord(ship, &s);
    }
    // Loads `text` as hullfunc.txt in a child; its output, then the masks asked for.
    ChildResult LoadInChild(const std::string& text, const std::vector<MaskOf>& asked) {
        game.WriteText("hullfunc.txt", text);
        // A malformed file ends the process, and a good one changes the mask table; the child
        // keeps both away from the test itself. If loading ends the run, no masks are printed and
        // the output is the error message alone.
        return RunIsolated([&] {
            LoadHullFunctions();
            // The copy keeps the hull and function pairs, and each expected mask in it is
            // overwritten with the one found. The caller compares the output with Describe of its
            // own list.
            std::vector<MaskOf> found = asked;
            for (MaskOf& m : found) m.mask = HullFunctionMask(m.hull, m.function);
            fputs(Describe(found).c_str(), stdout);
        });
    }
};

// The built-in assignment, hull by hull.
const std::map<uint16_t, std::vector<uint16_t>> kDefaults = {
    {3, {HF_HEATS_TO_50, HF_SCANS_ALL_WORMHOLES}},
    {7, {HF_ANTI_CLOAK}},
    {8, {HF_COOLS_TO_50}},
    {9, {HF_BIOSCAN}},
    {21, {HF_CLOAK}},
    {22, {HF_CLOAK}},
    {25, {HF_CLOAK}},
    {26, {HF_CLOAK}},
    {27, {HF_CLOAK}},
    {28, {HF_CLOAK}},
    {29, {HF_ADVANCED_CLOAK}},
    {31, {HF_ADVANCED_CLOAK}},
    {32, {HF_CLOAK}},
    {33, {HF_CLOAK}},
    {36, {HF_CLOAK}},
    {38, {HF_CLOAK}},
    {39, {HF_GLORY_DEVICE_HIGH_DAMAGE}},
    {41, {HF_GLORY_DEVICE_LOW_DAMAGE}},
    {42, {HF_GAMBLING}},
    {43, {HF_CLOAK}},
    {44, {HF_GRAVITONIC, HF_CLOAK}},
    {45, {HF_GRAVITONIC, HF_CLOAK}},
    {46, {HF_GRAVITONIC, HF_CLOAK}},
    {47, {HF_CLOAK}},
    {51, {HF_HYPERDRIVE}},
    {56, {HF_CHUNNELING}},
    {64, {HF_HEATS_TO_100}},
    {69, {HF_IMPERIAL_ASSAULT}},
    {77, {HF_HYPERDRIVE}},
    {84, {HF_FULL_BIOSCAN}},
    {87, {HF_HYPERDRIVE}},
    {96, {HF_RAMSCOOP, HF_BIOSCAN}},
    {97, {HF_ADVANCED_REFINERY}},
    {104, {HF_REFINERY}},
    {105, {HF_ALCHEMY}},
};

// Visits every pair of hull and function, so a default that is missing and one too many both fail.
// A default gives the full mask, for whichever player owns the ship.
void ExpectExactlyTheDefaults() {
    int pairs = 0;
    for (uint16_t h = 1; h <= 105; ++h) {
        for (uint16_t f = 0; f < HullFunctionCount; ++f) {
            bool isDefault = false;
            auto it = kDefaults.find(h);
            if (it != kDefaults.end())
                for (uint16_t g : it->second) isDefault = isDefault || g == f;
            pairs += isDefault;
            EXPECT_EQ(HullFunctionMask(h, f), isDefault ? 0xFFFF : 0)
                << "hull " << h << " function " << f;
        }
    }
    // Ties the table above to the kit's own count. An entry in that table with a hull or function
    // outside the loops would go unvisited and leave the total short.
    EXPECT_EQ(pairs, DefaultHullFunctionCount);
}

TEST_F(HullFunctionTest, WithoutAFileEveryPlayerGetsTheDefaults) {
    LoadHullFunctions();
    ExpectExactlyTheDefaults();
    PutShip(1, 7, 29);
    PutShip(2, 1, 96);
    PutShip(3, 11, 44);
    // Hull 29 has the advanced cloak alone, yet ShipCanCloak answers yes for it too. The reverse
    // does not hold: hull 44 has the plain cloak and gets no for the advanced one.
    EXPECT_EQ(ShipHasAdvancedCloak(1), 1);
    EXPECT_EQ(ShipCanCloak(1), 1);
    EXPECT_EQ(ShipCanBioscan(1), 0);
    EXPECT_EQ(ShipHasRamscoop(2), 1);
    EXPECT_EQ(ShipCanBioscan(2), 1);
    EXPECT_EQ(ShipHasFullBioscan(2), 0);
    EXPECT_EQ(ShipHasGravitonic(3), 1);
    EXPECT_EQ(ShipCanCloak(3), 1);
    EXPECT_EQ(ShipHasAdvancedCloak(3), 0);
}

TEST_F(HullFunctionTest, TheFileIsFoundInTheRootDirectoryAndBeatsTheDefaults) {
    root.WriteText("hullfunc.txt", "Hull = 1\nFunction = 0\nPlayersAllowed = 3\n");
    LoadHullFunctions();
    EXPECT_EQ(HullFunctionMask(1, HF_ALCHEMY), 0x0008);
    EXPECT_EQ(HullFunctionMask(105, HF_ALCHEMY), 0);  // no defaults unless asked for
    game.WriteText("hullfunc.txt", "Hull = 2\nFunction = 0\nPlayersAllowed = 4\n");
    // Loading adds to the table instead of starting over, so hull 1 keeps its mask from the root
    // file while hull 2 gets 0x0010 from the game directory.
    LoadHullFunctions();
    EXPECT_EQ(HullFunctionMask(2, HF_ALCHEMY), 0x0010);
    EXPECT_EQ(HullFunctionMask(1, HF_ALCHEMY), 0x0008);  // what the table held stays
    // The defaults on top of a loaded table leave the other masks alone.
    game.WriteText("hullfunc.txt", "Hull = 29\nFunction = AdvancedCloak\nPlayersAllowed = 2\n");
    LoadHullFunctions();
    ApplyDefaultHullFunctions();
    EXPECT_EQ(HullFunctionMask(29, HF_ADVANCED_CLOAK), 0xFFFF);
    EXPECT_EQ(HullFunctionMask(1, HF_ALCHEMY), 0x0008);
}

// Each name the kit gives out is one its reader takes back for the same function.
TEST_F(HullFunctionTest, EveryFunctionNameReadsBackAsItsFunction) {
    std::string text;
    // Function f goes to hull f + 1, so each function has a hull to itself. A name read as some
    // other function then shows up twice, as a missing mask and as one in the wrong place.
    for (uint16_t f = 0; f < HullFunctionCount; ++f)
        text += "Hull = " + std::to_string(f + 1) + "\nFunction = " + HullFunctionName(f) +
                "\nPlayersAllowed = 1\n";
    game.WriteText("hullfunc.txt", text);
    LoadHullFunctions();
    for (uint16_t f = 0; f < HullFunctionCount; ++f)
        for (uint16_t g = 0; g < HullFunctionCount; ++g)
            EXPECT_EQ(HullFunctionMask(static_cast<uint16_t>(f + 1), g), f == g ? 0x0002 : 0)
                << HullFunctionName(f) << " / " << g;
}

// `masks` serves both as the list of pairs to ask for and as the expected answer. For a malformed
// file it stays empty, since the run ends before a mask can be printed.
struct LineCase {
    const char* text;
    unsigned malformedLine;  // 0: the file is accepted
    std::vector<MaskOf> masks;
};

// Shortened function and hull names take the first match in number order: "c" is function 4 rather
// than 12 or 16, and "large" is hull 2 until "LARGE L" narrows it to 3. Case does not matter, and
// digits at the start count as a number even with text behind them, as in "19x".
TEST_F(HullFunctionTest, EachAssignmentGivesItsMasksOrEndsTheRun) {
    // A race stands for the players who have it, so RacesAllowed = 2 gives bits 4 and 7, which is
    // 0x0090. Player 9 now has race 5, so naming race 9 finds nobody.
    HostConfig->PlayerRace[4] = 2;
    HostConfig->PlayerRace[7] = 2;
    HostConfig->PlayerRace[9] = 5;
    const std::string longTail(260, ' ');
    // The comment fills one piece of 254 characters exactly, and the newline left over reads as a
    // blank line.
    const std::string comment254 = "#" + std::string(253, 'x') + "\n";
    const std::string comment255 = "#" + std::string(254, 'x') + "\n";
    // The second piece holds nothing but spaces, so the line is accepted.
    const std::string longAssignment = "Hull = 3" + longTail + "\n";
    // The 8 characters of the assignment and 246 spaces fill the first piece, which leaves the x
    // alone in the second.
    const std::string cutAssignment = "Hull = 3" + std::string(246, ' ') + "x\n";
    const std::vector<LineCase> cases = {
        // What a file assigns, and nothing else.
        {"", 0, {{29, HF_ADVANCED_CLOAK, 0}, {3, HF_HEATS_TO_50, 0}}},
        {"Initialize = Defaults\nHull = 29\nFunction = AdvancedCloak\nPlayersAllowed = 2\n",
         0,
         {{29, HF_ADVANCED_CLOAK, 0x0004},
          {31, HF_ADVANCED_CLOAK, 0xFFFF},
          {3, HF_HEATS_TO_50, 0xFFFF}}},
        {"Hull = 1\nFunction = 0\nPlayersAllowed = +\nInitialize = Defaults\nInitialize = c\n",
         0,
         {{1, HF_ALCHEMY, 0}, {105, HF_ALCHEMY, 0}, {3, HF_HEATS_TO_50, 0}}},
        {"Hull = 1\nFunction = 0\nPlayersAllowed = +\nInitialize = d\n",
         0,
         {{1, HF_ALCHEMY, 0}, {105, HF_ALCHEMY, 0xFFFF}}},
        // Names and numbers of functions and hulls, keywords shortened.
        {"h = 1\nF = c\nP = 1\nfunc = cl\nPlayers = 2\nFUNCTION = glory\nPlayersAllowed = 3\n"
         "Function = 19x\nPlayersAllowed = 4\nFunction = advancedref\nPlayersAllowed = 5\n",
         0,
         {{1, HF_COOLS_TO_50, 0x0002},
          {1, HF_CLOAK, 0x0004},
          {1, HF_GLORY_DEVICE_LOW_DAMAGE, 0x0008},
          {1, HF_GLORY_DEVICE_HIGH_DAMAGE, 0x0010},
          {1, HF_ADVANCED_REFINERY, 0x0020}}},
        {"Function = 0\nHull = large\nP = 1\nHull = LARGE L\nP = 2\nHull = warden cruiser\nP = 3\n"
         "Hull = 0005\nP = 3 4\nHull = 105junk\nP = 6\n",
         0,
         {{2, HF_ALCHEMY, 0x0002},
          {3, HF_ALCHEMY, 0x0004},
          {5, HF_ALCHEMY, 0x0018},
          {105, HF_ALCHEMY, 0x0040}}},
        // Player sets.
        {"H=1\nF=0\nP = + -3\nF=1\nP = 1, 2,3\nF=2\nP = 5x\nF=3\nP = -\nF=4\nP = +x\nF=5\nP = 12\n"
         "F=6\nP = 1 -1\nF=7\nP = \t4\t,6\nF=8\nP = +7 -\nF=9\nP = -3 +\nF=10\nP = +1,,+11\n",
         0,
         {{1, 0, 0xFFF7},
          {1, 1, 0x000E},
          {1, 2, 0x0020},
          {1, 3, 0},
          {1, 4, 0xFFFF},
          {1, 5, 0x1000},
          {1, 6, 0},
          {1, 7, 0x0050},
          {1, 8, 0},
          {1, 9, 0xFFFF},
          {1, 10, 0x0802}}},
        {"H=1\nF=0\nRacesAllowed = 2\nF=1\nRaces = 9\nF=2\nR = + -2\nF=3\nR = 5 2 -5\n",
         0,
         {{1, 0, 0x0090}, {1, 1, 0}, {1, 2, 0xFF6F}, {1, 3, 0x0090}}},
        // Sections, comments and white space.
        {"%other\nnot an assignment\n%\nstill not one\n% HullFunc "
         "extra\nHull=3\nFunction=3\nPlayersAllowed=1\n",
         0,
         {{3, HF_HEATS_TO_50, 0x0002}}},
        {"  # comment\n\n \t \n#x\n\t Hull \t=\t 3 \t\nFunction=3\nPlayersAllowed=2 "
         "\t\r\n%x\nHull=0\n",
         0,
         {{3, HF_HEATS_TO_50, 0x0004}}},
        {"%hullfunc\nHull=3\n%HULLFUNCX\nHull=0\n", 0, {}},
        // A line is read in pieces of 254 characters; each piece counts as a line.
        {comment254.c_str(), 0, {}},
        {longAssignment.c_str(), 0, {}},
        {comment255.c_str(), 2, {}},
        {cutAssignment.c_str(), 2, {}},
        // Malformed lines.
        {"Hull = 0\n", 1, {}},
        {"Hull = 106\n", 1, {}},
        {"Hull = 65565\n", 1, {}},  // does not wrap round to hull 29
        {"Hull = 99999999999999999999\n", 1, {}},
        {"Hull = zzz\n", 1, {}},
        {"Hull = Warden Cruiser with more\n", 1, {}},
        {"Hull = 3\nFunction = 20\n", 2, {}},
        {"Hull = 3\nFunction = q\n", 2, {}},
        {"PlayersAllowed = 1\n", 1, {}},
        {"Hull = 3\nRacesAllowed = 1\n", 2, {}},
        {"Function = 3\nHull = 106\nPlayersAllowed = 1\n", 2, {}},
        {"H=3\nF=3\nPlayersAllowed = 0\n", 3, {}},
        {"H=3\nF=3\nPlayersAllowed = 13\n", 3, {}},
        {"H=3\nF=3\nPlayersAllowed = 1 x\n", 3, {}},
        {"H=3\nF=3\nRacesAllowed = 13\n", 3, {}},
        {"H=3\nF=3\nPlayersAllowed = 4294967297\n", 3, {}},
        {"# one\nHull\n", 2, {}},
        {"Hull =\n", 1, {}},
        {"Hull = \t \n", 1, {}},
        {" = 3\n", 1, {}},
        {"Bogus = 3\n", 1, {}},
        {"ull = 3\n", 1, {}},
        {"Initialize = Everything\n", 1, {}},
        {"%other\nno assignment\n%hullfunc\nno assignment\n", 4, {}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.text);
        ChildResult r = LoadInChild(c.text, c.masks);
        if (c.malformedLine == 0) {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, Describe(c.masks));
        } else {
            // The whole output is the message for the first bad line, with exit status 255; a mask
            // printed after it would fail the comparison.
            EXPECT_EQ(r.status, 255);
            EXPECT_EQ(r.out, Malformed(c.malformedLine));
        }
    }
}

TEST_F(HullFunctionTest, TheCurrentHullAndFunctionLastFromOneLoadToTheNext) {
    game.WriteText("hullfunc.txt", "Hull = 5\nFunction = 7\n");
    LoadHullFunctions();
    // The second file names neither hull nor function, so its one line lands on hull 5 and
    // function 7, carried over from the first: player 9 gives 0x0200.
    game.WriteText("hullfunc.txt", "PlayersAllowed = 9\n");
    LoadHullFunctions();
    EXPECT_EQ(HullFunctionMask(5, HF_GRAVITONIC), 0x0200);
    // A new kit start reads as a fresh process does.
    KitShutdown();
    KitStartup();
    ChildResult r = RunIsolated([] { LoadHullFunctions(); });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, Malformed(1));
}

TEST_F(HullFunctionTest, AReadErrorKeepsWhatWasRead) {
    // The file opens but its first read fails.
    game.WriteText("hullfunc.txt", "Hull = 29\r\nFunction = AdvancedCloak\r\n");
    ChildResult r = RunIsolated([] {
        LogFile = nullptr;
        SetReadFailureForTesting(1);
        LoadHullFunctions();
        // Hull 29 has this function by default, so 0000 shows that a failed read does not fall
        // back to the defaults. The status of 0 shows that it does not end the run either.
        printf("%04x\n", HullFunctionMask(29, HF_ADVANCED_CLOAK));
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Error: Can't read from hullfunc.txt\r\n0000\n");
}

using Query = int (*)(uint16_t);

// More than one entry in `functions` means that the query answers yes for either: ShipCanCloak
// accepts 15 and 16, ShipCanBioscan 14 and 17.
struct QueryCase {
    Query query;
    std::vector<uint16_t> functions;  // the functions it answers for
};

TEST_F(HullFunctionTest, EachQueryAsksItsOwnFunctions) {
    const std::vector<QueryCase> queries = {
        {ShipHasAlchemy, {0}},
        {ShipHasRefinery, {1}},
        {ShipHasAdvancedRefinery, {2}},
        {ShipHasHeatsTo50, {3}},
        {ShipHasCoolsTo50, {4}},
        {ShipHasHeatsTo100, {5}},
        {ShipHasHyperdrive, {6}},
        {ShipHasGravitonic, {7}},
        {ShipHasScansAllWormholes, {8}},
        {ShipHasGambling, {9}},
        {ShipHasAntiCloak, {10}},
        {ShipHasImperialAssault, {11}},
        {ShipHasChunneling, {12}},
        {ShipHasRamscoop, {13}},
        {ShipHasFullBioscan, {14}},
        {ShipHasAdvancedCloak, {15}},
        {ShipCanCloak, {15, 16}},
        {ShipCanBioscan, {14, 17}},
        {ShipHasGloryDeviceLowDamage, {18}},
        {ShipHasGloryDeviceHighDamage, {19}},
    };
    // Both ships have hull 50 and differ in their owner alone. With player 3 allowed, ship 2 must
    // get no from every query, which separates the player test from the hull test.
    PutShip(1, 3, 50);
    PutShip(2, 4, 50);
    for (uint16_t f = 0; f < HullFunctionCount; ++f) {
        SCOPED_TRACE(f);
        // The Initialize line empties the table first. Without it, the functions of earlier passes
        // would still be set and their queries would answer yes as well.
        game.WriteText("hullfunc.txt", "Initialize = Clear\nHull = 50\nFunction = " +
                                           std::to_string(f) + "\nPlayersAllowed = 3\n");
        LoadHullFunctions();
        for (size_t q = 0; q < queries.size(); ++q) {
            bool answers = false;
            for (uint16_t g : queries[q].functions) answers = answers || g == f;
            EXPECT_EQ(queries[q].query(1), answers ? 1 : 0) << "query " << q;
            EXPECT_EQ(queries[q].query(2), 0) << "query " << q;
        }
    }
}

TEST_F(HullFunctionTest, OwnersAndHullsOutsideTheTableAnswerNo) {
    game.WriteText("hullfunc.txt",
                   "Hull = 1\nFunction = Alchemy\nPlayersAllowed = +\nFunction = "
                   "Refinery\nPlayersAllowed = 1 2\n");
    LoadHullFunctions();
    struct Case {
        uint32_t owner;
        uint16_t hull;
        int alchemy, refinery;
    };
    // The + sets all 16 bits, so owner 15 gets a yes and 16 has no bit to look up. Owner 65537
    // must not be cut to 16 bits and taken for player 1.
    const Case cases[] = {
        {1, 1, 1, 1},         {2, 1, 1, 1}, {12, 1, 1, 0},  {15, 1, 1, 0},    {16, 1, 0, 0},
        {65536 + 1, 1, 0, 0}, {1, 0, 0, 0}, {1, 106, 0, 0}, {1, 65535, 0, 0}, {1, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.owner << " " << c.hull);
        PutShip(9, c.owner, c.hull);
        EXPECT_EQ(ShipHasAlchemy(9), c.alchemy);
        EXPECT_EQ(ShipHasRefinery(9), c.refinery);
    }
    EXPECT_EQ(FailedCheck([] { ShipCanCloak(10); }), kShipInUseCheck);
    // A hull outside 1 to 105 is an error when the mask is asked for directly, whereas a ship that
    // carries such a hull simply gets a no above.
    EXPECT_EQ(FailedCheck([] { HullFunctionMask(0, 0); }),
              "hullfunc.cpp: hull >= 1 && hull <= MaxHulls");
    EXPECT_EQ(FailedCheck([] { HullFunctionMask(106, 0); }),
              "hullfunc.cpp: hull >= 1 && hull <= MaxHulls");
    EXPECT_EQ(FailedCheck([] { HullFunctionMask(1, 20); }),
              "hullfunc.cpp: function < HullFunctionCount");
}

TEST_F(HullFunctionTest, TheGeneralQueryAnswersForEachFunctionAlone) {
    PutShip(1, 3, 50);
    PutShip(2, 4, 50);
    for (uint16_t f = 0; f < HullFunctionCount; ++f) {
        SCOPED_TRACE(f);
        game.WriteText("hullfunc.txt", "Initialize = Clear\nHull = 50\nFunction = " +
                                           std::to_string(f) + "\nPlayersAllowed = 3\n");
        LoadHullFunctions();
        // Unlike ShipCanCloak and ShipCanBioscan, this query joins no functions: 15 set does not
        // answer for 16, nor 14 for 17.
        for (uint16_t g = 0; g < HullFunctionCount; ++g) {
            EXPECT_EQ(ShipHasHullFunction(1, g), g == f ? 1 : 0) << "function " << g;
            EXPECT_EQ(ShipHasHullFunction(2, g), 0) << "function " << g;
        }
    }
    const std::string badFunction = "hullfunc.cpp: function < HullFunctionCount";
    EXPECT_EQ(FailedCheck([] { ShipHasHullFunction(1, HullFunctionCount); }), badFunction);
    EXPECT_EQ(FailedCheck([] { ShipHasHullFunction(10, 0); }), kShipInUseCheck);
    // The function first, as with every value before its object.
    EXPECT_EQ(FailedCheck([] { ShipHasHullFunction(10, HullFunctionCount); }), badFunction);
}

// The message is held as a string, a copy that stays valid however long the text passed to the
// callback lasts.
struct Refused {
    unsigned line;
    std::string message;
};

// `context` is the pointer given to LoadHullFunctionsReporting, handed back untyped. It must point
// to a vector of Refused, as the cast cannot check this.
void Note(void* context, unsigned line, const char* message) {
    static_cast<std::vector<Refused>*>(context)->push_back({line, message});
}

// The reporting mode: each malformed line reported as the fatal mode words
// it, handed over and skipped; the lines around it still count.
TEST_F(HullFunctionTest, TheReportingModeReportsEveryMalformedLineAndGoesOn) {
    game.WriteText("hullfunc.txt",
                   "PlayersAllowed = 1\n"  // no hull yet
                   "Hull = 1\nFunction = Cloak\nPlayersAllowed = 3\n"
                   "Hull = 106\n"  // the hull stays 1
                   "PlayersAllowed = 13\n"
                   "Function = Bioscan\nPlayersAllowed = 4\n"
                   "noequals\n");
    ChildResult r = RunIsolated([] {
        std::vector<Refused> refused;
        unsigned count = LoadHullFunctionsReporting(Note, &refused);
        printf("{%u", count);
        for (const Refused& x : refused) printf(" %u:%s", x.line, x.message.c_str());
        printf("} %04x %04x", unsigned{HullFunctionMask(1, HF_CLOAK)},
               unsigned{HullFunctionMask(1, HF_BIOSCAN)});
    });
    EXPECT_EQ(r.status, 0);
    // The kit prints its own messages as it meets the bad lines, each with a line end. The text in
    // braces repeats them as the callback received them, without the prefix or the line end, after
    // the count that the call returned.
    EXPECT_EQ(r.out, Malformed(1) + Malformed(5) + Malformed(6) + Malformed(9) +
                         "{4 1:Malformed assignment in HULLFUNC.TXT line 1 5:Malformed assignment "
                         "in HULLFUNC.TXT line 5 6:Malformed assignment in HULLFUNC.TXT line 6 "
                         "9:Malformed assignment in HULLFUNC.TXT line 9} 0008 0010");
    // Without a file: the defaults, nothing refused.
    std::remove(game.File("hullfunc.txt").c_str());
    std::vector<Refused> none;
    // The earlier load ran in a child, so the table in this process has not seen that file and the
    // defaults come from this call.
    EXPECT_EQ(LoadHullFunctionsReporting(Note, &none), 0u);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(HullFunctionMask(29, HF_ADVANCED_CLOAK), 0xFFFF);
}

}  // namespace
