// End-to-end runs of the built hostkit on game directories written here.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <string>
#include <vector>

#include "kit/core/lifecycle.h"
#include "kit/data/gen.h"
#include "kit/data/hostio.h"
#include "kit/data/mines.h"
#include "kit/data/ship.h"
#include "tests/support/damage.h"
#include "tests/support/fixture.h"
#include "tests/support/hostkitrun.h"
#include "tests/support/isolate.h"
#include "tools/samplegame.h"

using namespace hostkit;

namespace {

using Json = nlohmann::json;

// The order matters: the value table below refers to files by their index here, and dump answers
// with one array element for each file in the order of its arguments. Inserting a name in the
// middle shifts the table's indexes.
const char* const kAllFiles[] = {
    "ship.hst",    "pdata.hst",    "bdata.hst",   "mines.hst",    "gen.hst",      "nextturn.hst",
    "auxdata.hst", "hullspec.dat", "engspec.dat", "beamspec.dat", "torpspec.dat", "truehull.dat",
    "race.nm",     "xyplan.dat",   "planet.nm",   "pconfig.src",  "wormhole.txt", "hullfunc.txt"};

// The program's path goes in front of a copy of the arguments, so a caller can run the same list
// twice, as the test for equal output does.
ChildResult Hostkit(std::vector<std::string> args) {
    args.insert(args.begin(), HostkitBinary());
    return RunProgram(args);
}

// Parses standard output; a test failure (and null) when it is not JSON.
Json ParseOut(const ChildResult& r) {
    // The last argument turns exceptions off; text that is not JSON then gives a discarded value,
    // which the next line reports together with the output.
    Json j = Json::parse(r.out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << r.out;
    return j;
}

// Pads with spaces to the full width and writes no terminating zero, as the fixed-width fields of
// the records need. The text must not be longer than the width.
void Fill(char* field, size_t width, const char* text) {
    memset(field, ' ', width);
    memcpy(field, text, strlen(text));
}

// The sample game, with a ship and a game header whose every value is known.
void WriteKnownGame(const GameDir& dir) {
    ASSERT_TRUE(WriteSampleGame(dir.path(), MakeSampleGame(40)));
    // Starts with all fields at zero, so only the values set below differ from an empty slot.
    ShipRecord ship{};
    ship.ShipNumber = 7;
    ship.Owner = 3;
    Fill(ship.FriendlyCode, 3, "a1");
    ship.WaypointDx = -5;
    ship.X = 1500;
    ship.Hull = 12;
    ship.Engine = 9;
    // The name is split into two literals because a hex escape takes every hex digit that follows:
    // written as one, "\x80a" would be read as a single, longer escape.
    Fill(ship.Name, 20,
         "\x80"
         "a va \xE1");  // code page 437: C cedilla, sharp s
    ship.Unload[2] = 33;
    ship.Money = 999;
    RecordFile ships(dir.File("ship.hst"));
    // The file starts with one 16-bit word, and 500 slots of fixed size follow. The place of a
    // slot gives the ship's number, so unused slots are written as zeros rather than left out.
    ships.Word16(0);
    for (uint16_t s = 1; s <= 500; ++s) {
        if (s == 7)
            ships.Record(ShipRecordLayout, ship);
        else
            ships.Zeros(LayoutFileSize(ShipRecordLayout));
    }
    ships.Close();

    // Passwords through the kit's own scrambling.
    KitStartup();
    // All four players are active at first. Player 1 keeps the default password, player 2 gets one
    // of its own, and player 4 is made inactive before it gets one. The dump is then to name only
    // player 2 as having a password, and players 1 to 3 as active.
    for (uint16_t p = 1; p <= 4; ++p) SetPlayerActive(p, 1);
    SetPlayerPassword(1, DefaultPlayerPassword);
    SetPlayerPassword(2, "Sekrit7");
    SetPlayerPassword(3, "");
    SetPlayerActive(4, 0);
    SetPlayerPassword(4, "Hidden99");
    // Copies the header itself and not the pointer, so the values are still there after
    // KitShutdown.
    GameHeader header = *GetGameHeader();
    KitShutdown();
    RecordFile gen(dir.File("gen.hst"));
    gen.Record(GameHeaderLayout, header);
}

// One run dumps every file, and a table of JSON pointers picks out the values to compare. After
// that the test looks for passwords in the output, repeats the run to compare the bytes, and tries
// --all.
TEST(HostkitDump, EachFileShowsTheValuesWritten) {
    GameDir dir;
    WriteKnownGame(dir);
    std::vector<std::string> args = {"dump", dir.path()};
    for (const char* f : kAllFiles) args.push_back(f);
    ChildResult r = Hostkit(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    Json out = ParseOut(r);
    ASSERT_EQ(out.size(), std::size(kAllFiles));

    struct Case {
        size_t file;  // index into kAllFiles
        const char* pointer;
        Json expected;
    };
    // Record 0 of ship.hst is ship 7, since only slots in use are listed. Where all slots are
    // listed, the index is one less than the number: record 499 is planet 500. The header's date
    // and time stand without a gap in Timestamp, and timestamp_iso has the same moment with the
    // year first.
    const Case cases[] = {
        {0, "/records/0/number", 7},
        {0, "/records/0/in_use", true},
        {0, "/records/0/owner_race", "Calvessan"},
        {0, "/records/0/hull_name", "Courier 12"},
        {0, "/records/0/Owner", 3},
        {0, "/records/0/FriendlyCode", "a1"},
        {0, "/records/0/WaypointDx", -5},
        {0, "/records/0/Name",
         "\xC3\x87"
         "a va \xC3\x9F"},
        {0, "/records/0/Unload/2", 33},
        {0, "/records/0/Money", 999},
        {1, "/records/0/Owner", 1},
        {1, "/records/0/FriendlyCode", "abc"},
        {1, "/records/0/Cargo/3", 13},
        {1, "/records/0/Density/1", 30},
        {1, "/records/499/Number", 500},
        {2, "/records/10/Owner", 11},
        {2, "/records/0/Tech", Json::array({1, 1, 1, 1})},
        {2, "/records/0/Build/HullSlot", 0},
        {3, "/records/4/number", 5},
        {3, "/records/4/Units", 12500},
        {3, "/records/4/Type", 1},
        {4, "/records/0/PlayerActive/0", 1},
        {4, "/records/0/players_with_password", Json::array({2})},
        {4, "/records/0/active_players", Json::array({1, 2, 3})},
        {5, "/records/0/Timestamp", "12-18-202612:00:00"},
        {5, "/records/0/timestamp_iso", "2026-12-18T12:00:00"},
        {5, "/records/0/TurnNumber", 42},
        {6, "/records/0/MajorVersion", 3},
        {6, "/records/0/BuildQueue", Json::array()},
        {7, "/records/11/Name", "Courier 12"},
        {7, "/records/11/TechLevel", 2},
        {8, "/records/2/FuelUse/8", 2700},
        {9, "/records/9/Name", "Beam Mark 10"},
        {9, "/records/9/KillPower", 50},
        {10, "/records/0/LauncherCost", 20},
        {11, "/records/1/TrueHulls/0", 10},
        {11, "/records/1/TrueHulls/19", 0},
        {12, "/records/0/LongName", "The Aurelian Concord"},
        {12, "/records/10/Adjective", "Kethran"},
        {13, "/records/0/X", 1044},
        {13, "/records/0/Reserved", 1},
        {14, "/records/499/Name", "Planet 500"},
        {15, "/records/0",
         Json{{"number", 1}, {"name", "RecycleRate"}, {"value", 80}, {"set", true}}},
        {15, "/records/1",
         Json{{"number", 2}, {"name", "RandomMeteorRate"}, {"value", 2}, {"set", false}}},
        {16, "/records/0/number", 1},
        {16, "/records/1/Mass", -20},
        {16, "/records/1/Stability", 85.5},
        {16, "/records/1/X3", 1510},
    };
    for (const Case& c : cases) {
        const Json& file = out[c.file];
        EXPECT_EQ(file["file"], kAllFiles[c.file]);
        Json::json_pointer at(c.pointer);
        // Looks the pointer up before using it, so a missing field is reported with its file and
        // pointer.
        ASSERT_TRUE(file.contains(at)) << kAllFiles[c.file] << c.pointer;
        EXPECT_EQ(file[at], c.expected) << kAllFiles[c.file] << c.pointer;
    }
    EXPECT_EQ(out[0]["records"].size(), 1u);  // only slots in use
    // hull 12: the defaults give nothing, the file gives Cloak to players 3 and 7
    bool found = false;
    // Searches by hull number, so the test does not depend on where the hull stands in the list.
    // In the mask, bit n stands for player n: players 3 and 7 give 8 + 128 = 136.
    for (const Json& hull : out[17]["records"])
        if (hull["number"] == 12)
            found = hull["functions"] == Json::array({Json{{"number", 16},
                                                           {"name", "Cloak"},
                                                           {"mask", 1 << 3 | 1 << 7},
                                                           {"players", Json::array({3, 7})}}});
    EXPECT_TRUE(found);
    // Neither password may be readable in the dump, not even that of the inactive player 4.
    EXPECT_EQ(r.out.find("Sekrit7"), std::string::npos);
    EXPECT_EQ(r.out.find("Hidden99"), std::string::npos);

    // Same input, same bytes; --all shows every slot.
    EXPECT_EQ(Hostkit(args).out, r.out);
    // With --all the index follows the slot again, so ship 1 is at 0. An unused slot shows its
    // number and in_use, and none of its fields.
    ChildResult all = Hostkit({"dump", "--all", dir.path(), "ship.hst"});
    ASSERT_EQ(all.status, 0) << all.err;
    Json ships = ParseOut(all)[0]["records"];
    ASSERT_EQ(ships.size(), 500u);
    EXPECT_EQ(ships[0], Json({{"number", 1}, {"in_use", false}}));
}

// text is looked at first, so keep has no effect in rows that give a text. Without a text, a keep
// of 0 leaves an empty file, which is not the same case as a removed one.
struct Damage {
    const char* file;
    size_t keep;  // bytes kept; SIZE_MAX: file removed; else text replaces it
    const char* text;
    const char* message;  // part of the kit's message on standard error
};

// Goes through files cut short, emptied, removed or holding bad text. In each case the kit's own
// message must reach standard error, while standard output stays a complete JSON array.
TEST(HostkitDump, DamagedFilesGiveTheKitsMessageAndValidJson) {
    const Damage cases[] = {
        {"ship.hst", 1000, nullptr, "Can't read file 'ship.hst'"},
        {"pdata.hst", 1, nullptr, "Can't read file 'pdata.hst'"},
        {"bdata.hst", 0, nullptr, "Can't read file 'bdata.hst'"},
        {"mines.hst", 5999, nullptr, "Can't read file 'mines.hst'"},
        {"gen.hst", 100, nullptr, "Can't read file 'gen.hst'"},
        {"nextturn.hst", 10, nullptr, "Can't read file 'nextturn.hst'"},
        {"auxdata.hst", 16934, nullptr, "Unable to read from file 'auxdata.hst'"},
        {"hullspec.dat", 59, nullptr, "Can't read HULLSPEC.DAT file"},
        {"race.nm", 300, nullptr, "race.nm"},
        {"xyplan.dat", SIZE_MAX, nullptr, "for reading"},
        {"pconfig.src", 0, "% korvan\nNoSuchParameter = 1\n",
         "Parameter 'NoSuchParameter' is not recognized"},
        {"wormhole.txt", 0, "1 2 3\n", "Format error in wormhole file at line 1"},
        {"hullfunc.txt", 0, "%hullfunc\nHull = 999\n",
         "Malformed assignment in HULLFUNC.TXT line 2"},
    };
    // A new directory for each case, so the damage of one does not reach the next.
    for (const Damage& c : cases) {
        GameDir dir;
        ASSERT_TRUE(WriteSampleGame(dir.path(), MakeSampleGame(40)));
        if (c.text)
            dir.WriteText(c.file, c.text);
        else if (c.keep == SIZE_MAX)
            std::remove(dir.File(c.file).c_str());
        else
            dir.Resize(c.file, c.keep);
        // A good file behind the damaged one is still dumped.
        ChildResult r = Hostkit({"dump", dir.path(), c.file, "engspec.dat"});
        // One bad file is enough for status 1, even though the other one is dumped in full.
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.file << ": " << r.err;
        Json out = ParseOut(r);
        ASSERT_EQ(out.size(), 2u) << c.file;
        // The damaged file keeps its place in the array, with an error instead of records, so the
        // second element is still engspec.dat.
        EXPECT_TRUE(out[0].contains("error")) << c.file;
        EXPECT_FALSE(out[0].contains("records")) << c.file;
        EXPECT_EQ(out[1]["records"].size(), 9u) << c.file;
    }
}

TEST(HostkitDump, RandomDamageNeverGivesInvalidJson) {
    // The fixed start value makes the same damage on each run of the test, so a failure can be
    // repeated from the file and run number in its message.
    Random rnd{777};
    GameDir dir;
    ASSERT_TRUE(WriteSampleGame(dir.path(), MakeSampleGame(60)));
    // 36 runs over 18 names damage each file twice.
    for (size_t run = 0; run < 36; ++run) {
        const char* file = kAllFiles[run % std::size(kAllFiles)];
        Bytes original = dir.ReadBytes(file);
        Bytes b = original;
        // The check for an empty file comes before the index is drawn, as there would be no byte
        // to pick. A byte may by chance get the value it already had.
        for (uint32_t i = 0, n = 1 + rnd.Next(30); i < n && !b.empty(); ++i)
            b[rnd.Next(static_cast<uint32_t>(b.size()))] = static_cast<uint8_t>(rnd.Next(256));
        // Cuts the file in some of the runs only. The + 1 lets the drawn length be anything from 0
        // to the full size.
        if (rnd.Next(2)) b.resize(rnd.Next(static_cast<uint32_t>(b.size()) + 1));
        dir.WriteBytes(file, b);
        ChildResult r = Hostkit({"dump", "--all", dir.path(), file});
        // Random bytes may still make a file that loads, so both 0 and 1 are right; any other
        // status fails.
        EXPECT_TRUE(r.status == 0 || r.status == 1) << file << " run " << run << ": " << r.err;
        Json out = ParseOut(r);
        EXPECT_TRUE(out.is_array() && out.size() == 1) << file;
        // Puts the file back, so the next run again has a single damaged file in an otherwise good
        // game.
        dir.WriteBytes(file, original);
    }
}

TEST(HostkitCheck, AValidGameHasNothingToSay) {
    GameDir dir;
    ASSERT_TRUE(WriteSampleGame(dir.path(), MakeSampleGame(300)));
    ChildResult r = Hostkit({"check", dir.path()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    // In JSON, nothing to say is an empty array and not empty output, so a reader can parse it in
    // either case.
    ChildResult j = Hostkit({"check", "--json", dir.path()});
    EXPECT_EQ(j.status, 0);
    EXPECT_EQ(ParseOut(j), Json::array());
}

// The game is split over two directories, with the specification files in the root and the host
// files in the game directory. Faults of different kinds are planted in both, then the text and
// the JSON form of the same check are compared.
TEST(HostkitCheck, EveryFaultOfADamagedGameIsListed) {
    GameDir game;
    GameDir root;
    SampleGame g = MakeSampleGame(30);
    g.HullTech[5] = 11;
    // The values are ship number, owner and hull. Each of the three ships has one fault, so each
    // gives its own reason for being left out.
    g.Ships.push_back({401, 12, 1});   // owner outside the table
    g.Ships.push_back({402, 2, 300});  // hull outside the table
    g.Ships.push_back({403, 2, 5});    // hull of tech level 11
    // The map reaches from 1000 to 3000 both ways, so the minefield's x of 5000 is outside while
    // its y of 1500 is inside.
    g.Pconfig =
        "% korvan\r\nAllowWraparoundMap = Yes\r\nWraparoundRectangle = 1000, 1000, 3000, 3000\r\n"
        "AllowWormholes = Yes\r\n";
    ASSERT_TRUE(WriteSpecFiles(root.path(), g));
    ASSERT_TRUE(WriteHostFiles(game.path(), g));
    // A minefield outside the map and with no owner; gen.hst gone (fatal);
    // auxdata.hst of another turn; a wormhole line that makes no sense.
    {
        RecordFile mines(game.File("mines.hst"));
        // Owner is not set and stays 0, which is outside 1 to 11. This one record therefore gives
        // two warnings.
        MinefieldRecord m{};
        m.X = 5000;
        m.Y = 1500;
        m.Units = 100;
        mines.Record(MinefieldRecordLayout, m);
        // Fills the other 499 of the 500 slots, so the file has its full length and only the
        // record's contents are at fault.
        mines.Zeros(499 * LayoutFileSize(MinefieldRecordLayout));
    }
    std::remove(game.File("gen.hst").c_str());
    Bytes aux = game.ReadBytes("auxdata.hst");
    // Changes the turn stored in the file to 41, which no longer matches the game's own turn, so
    // the file counts as stale.
    aux[20] = 41;
    game.WriteBytes("auxdata.hst", aux);
    game.WriteText("wormhole.txt", "1 2 3\n");

    ChildResult r = Hostkit({"check", game.path(), root.path()});
    EXPECT_EQ(r.status, 1) << r.err;
    // The problems found are the command's result and go to standard output; standard error stays
    // empty even with status 1.
    EXPECT_EQ(r.err, "");
    // auxdata.hst's messages are one error: the loader's two lines together.
    const char* const expected[] = {
        "hullspec.dat: warning: hull 5: tech level 11 outside 1 to 10 [hull-tech-level]\n",
        "gen.hst: error: unable to open '",
        "/GEN.HST' for reading [missing-file]\n",
        "wormhole.txt: error: Format error in wormhole file at line 1 -- wormhole ignored "
        "[bad-line]\n",
        "auxdata.hst: error: AUXDATA.HST file is from turn 41. It is stale and must be deleted.; "
        "Unable to read from file 'auxdata.hst' [load-failed]\n",
        "ship.hst: warning: ship 401 left out of the scores: owner 12 [left-out]\n",
        "ship.hst: warning: ship 402 left out of the scores: hull 300 [left-out]\n",
        "ship.hst: warning: ship 403 left out of the scores: hull tech level 11 [left-out]\n",
        "mines.hst: warning: minefield 1: owner 0 outside 1 to 11 [minefield-owner]\n",
        "mines.hst: warning: minefield 1: position (5000, 1500) outside the map "
        "[minefield-position]\n",
    };
    // Looks for each text anywhere in the output, so this loop does not check the order. The
    // message for gen.hst is split in two because the directory between the parts differs from run
    // to run.
    for (const char* line : expected)
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;

    ChildResult j = Hostkit({"check", "--json", game.path(), root.path()});
    EXPECT_EQ(j.status, 1);
    Json problems = ParseOut(j);
    size_t lines = 0;
    // The text form has one line for each problem, so the number of newlines must equal the length
    // of the JSON array.
    for (char ch : r.out) lines += ch == '\n';
    ASSERT_EQ(problems.size(), lines);
    for (const Json& p : problems) {
        // The five keys are there for each problem; one that concerns no numbered thing has a null
        // object instead of leaving the key out.
        ASSERT_EQ(p.size(), 5u) << p;
        EXPECT_TRUE(p["severity"] == "error" || p["severity"] == "warning") << p;
        EXPECT_TRUE(p["file"].is_string() && p["code"].is_string() && p["message"].is_string());
        EXPECT_TRUE(p["object"].is_null() ||
                    (p["object"].size() == 2u && p["object"]["number"].is_number_unsigned()))
            << p;
    }
    // In load order, then the cross-checks.
    EXPECT_EQ(problems[0]["code"], "missing-file");
    EXPECT_EQ(problems[0]["object"], nullptr);
    bool hull = false;
    for (const Json& p : problems)
        hull |=
            p["code"] == "hull-tech-level" && p["object"] == Json{{"kind", "hull"}, {"number", 5}};
    EXPECT_TRUE(hull);

    // Warnings alone keep the status at 0, unless --strict.
    game.WriteBytes("gen.hst", Bytes(288, 0));
    // With these two removed and gen.hst readable again, only warnings about the hull, ships and
    // minefield are left. Status 0 shows that a missing auxdata.hst or wormhole.txt is no error.
    std::remove(game.File("auxdata.hst").c_str());
    std::remove(game.File("wormhole.txt").c_str());
    EXPECT_EQ(Hostkit({"check", game.path(), root.path()}).status, 0);
    EXPECT_EQ(Hostkit({"check", "--strict", game.path(), root.path()}).status, 1);
}

// The README's line: navrank runs exactly when check finds no error.
TEST(HostkitCheck, CheckAndNavrankRunsNavrankOnGamesItScores) {
    // Runs the line once with a game that only has a warning and once with ship.hst cut to 100
    // bytes, so both sides of the && are seen.
    for (bool broken : {false, true}) {
        GameDir dir;
        SampleGame g = MakeSampleGame(30);
        g.Ships.push_back({401, 12, 1});  // a warning only
        ASSERT_TRUE(WriteSampleGame(dir.path(), g));
        if (broken) dir.Resize("ship.hst", 100);
        // The shell starts navrank only if check ends with 0. Single quotes keep a path with
        // spaces in one piece; a path with a single quote in it would break the line.
        const std::string line = "'" + HostkitBinary() + "' check '" + dir.path() + "' '" +
                                 dir.path() + "' && '" + NavrankBinary() + "' '" + dir.path() +
                                 "' '" + dir.path() + "'";
        ChildResult r = RunProgram({"/bin/sh", "-c", line});
        EXPECT_EQ(r.status, broken ? 1 : 0) << r.out;
        const char* said = broken ? "ship.hst: error: Can't read file 'ship.hst' [load-failed]"
                                  : "left out of the scores: owner 12 [left-out]";
        EXPECT_NE(r.out.find(said), std::string::npos) << r.out;
        // This text comes from navrank, so finding it shows that the second command ran, and its
        // absence that check stopped the line.
        EXPECT_EQ(r.out.find("writing scores...") != std::string::npos, !broken) << r.out;
    }
}

TEST(HostkitCommandLine, ErrorsGoToStandardErrorWithStatusTwo) {
    GameDir dir;
    // Covers no command, an unknown command or option, missing arguments, a file name that dump
    // does not know, and one directory too many for check.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"frob"},
        {"--bogus"},
        {"dump"},
        {"dump", dir.path()},
        {"dump", dir.path(), "notes.txt"},
        {"dump", "--what", dir.path(), "ship.hst"},
        {"check"},
        {"check", dir.path(), dir.path(), dir.path()},
    };
    for (const auto& args : bad) {
        ChildResult r = Hostkit(args);
        // Joins the arguments into one text, so a failure names the command line it belongs to.
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_NE(r.err, "") << shown;
    }
    // Help that was asked for is a normal result: it goes to standard output with status 0, both
    // for the program and for a single command.
    const std::vector<std::vector<std::string>> help = {
        {"-h"}, {"--help"}, {"dump", "-h"}, {"check", "--help"}};
    for (const auto& args : help) {
        ChildResult r = Hostkit(args);
        EXPECT_EQ(r.status, 0) << args.back();
        EXPECT_NE(r.out.find("Exit status"), std::string::npos) << args.back();
        EXPECT_NE(r.out.find("2  command-line error"), std::string::npos) << args.back();
    }
    ChildResult v = Hostkit({"--version"});
    EXPECT_EQ(v.status, 0);
    // rfind with position 0 finds only a match at the very start, so the version line must begin
    // with the program's name.
    EXPECT_EQ(v.out.rfind("hostkit ", 0), 0u);
}

}  // namespace
