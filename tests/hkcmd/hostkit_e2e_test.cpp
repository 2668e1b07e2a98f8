// End-to-end runs of the built hostkit on game directories written here.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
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
#include "tests/support/json.h"
#include "tools/samplegame.h"

using namespace hostkit;

namespace {

using testjson::Json;

ChildResult Hostkit(std::vector<std::string> args) {
    args.insert(args.begin(), HostkitBinary());
    return RunProgram(args);
}

// Parses standard output; a test failure (and null) when it is not JSON.
Json ParseOut(const ChildResult& r) {
    Json j = Json::Parse(r.out);
    EXPECT_TRUE(j.Exists()) << r.out;
    return j;
}

void Fill(char* field, size_t width, const char* text) {
    memset(field, ' ', width);
    memcpy(field, text, strlen(text));
}

// The sample game, with a ship and a game header whose every value is known.
void WriteKnownGame(const GameDir& dir) {
    ASSERT_TRUE(WriteSampleGame(dir.path(), MakeSampleGame(40)));
    ShipRecord ship{};
    ship.ShipNumber = 7;
    ship.Owner = 3;
    Fill(ship.FriendlyCode, 3, "a1");
    ship.WaypointDx = -5;
    ship.X = 1500;
    ship.Hull = 12;
    ship.Engine = 9;
    Fill(ship.Name, 20,
         "\x80"
         "a va \xE1");  // code page 437: C cedilla, sharp s
    ship.Unload[2] = 33;
    ship.Money = 999;
    RecordFile ships(dir.File("ship.hst"));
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
    for (uint16_t p = 1; p <= 4; ++p) SetPlayerActive(p, 1);
    SetPlayerPassword(1, DefaultPlayerPassword);
    SetPlayerPassword(2, "Sekrit7");
    SetPlayerPassword(3, "");
    SetPlayerActive(4, 0);
    SetPlayerPassword(4, "Hidden99");
    GameHeader header = *GetGameHeader();
    KitShutdown();
    RecordFile gen(dir.File("gen.hst"));
    gen.Record(GameHeaderLayout, header);
}

TEST(HostkitDump, EachFileShowsTheValuesWritten) {
    GameDir dir;
    WriteKnownGame(dir);
    std::vector<std::string> args = {"dump", dir.path()};
    for (const char* f : kHostFiles) args.push_back(f);
    ChildResult r = Hostkit(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    Json out = ParseOut(r);
    ASSERT_EQ(out.Size(), std::size(kHostFiles));

    struct Case {
        size_t file;  // index into kHostFiles
        const char* pointer;
        const char* expected;  // JSON
    };
    const Case cases[] = {
        {0, "/records/0/number", "7"},
        {0, "/records/0/in_use", "true"},
        {0, "/records/0/owner_race", "\"Calvessan\""},
        {0, "/records/0/hull_name", "\"Courier 12\""},
        {0, "/records/0/owner", "3"},
        {0, "/records/0/friendly_code", "\"a1\""},
        {0, "/records/0/waypoint_dx", "-5"},
        {0, "/records/0/name",
         "\"\xC3\x87"
         "a va \xC3\x9F\""},
        {0, "/records/0/unload/2", "33"},
        {0, "/records/0/money", "999"},
        {1, "/records/0/owner", "1"},
        {1, "/records/0/friendly_code", "\"abc\""},
        {1, "/records/0/cargo/3", "13"},
        {1, "/records/0/density/1", "30"},
        {1, "/records/499/planet_number", "500"},
        {2, "/records/10/owner", "11"},
        {2, "/records/0/tech", "[1, 1, 1, 1]"},
        {2, "/records/0/build/hull_slot", "0"},
        {3, "/records/4/number", "5"},
        {3, "/records/4/units", "12500"},
        {3, "/records/4/type", "1"},
        {4, "/records/0/player_active/0", "1"},
        {4, "/records/0/players_with_password", "[2]"},
        {4, "/records/0/active_players", "[1, 2, 3]"},
        {5, "/records/0/timestamp", "\"12-18-202612:00:00\""},
        {5, "/records/0/timestamp_iso", "\"2026-12-18T12:00:00\""},
        {5, "/records/0/turn_number", "42"},
        {6, "/records/0/major_version", "3"},
        {6, "/records/0/build_queue", "[]"},
        {7, "/records/11/name", "\"Courier 12\""},
        {7, "/records/11/tech_level", "2"},
        {8, "/records/2/fuel_use/8", "2700"},
        {9, "/records/9/name", "\"Beam Mark 10\""},
        {9, "/records/9/kill_power", "50"},
        {10, "/records/0/launcher_cost", "20"},
        {11, "/records/1/true_hulls/0", "10"},
        {11, "/records/1/true_hulls/19", "0"},
        {12, "/records/0/long_name", "\"The Aurelian Concord\""},
        {12, "/records/10/adjective", "\"Kethran\""},
        {13, "/records/0/x", "1044"},
        {13, "/records/0/reserved", "1"},
        {14, "/records/499/name", "\"Planet 500\""},
        {15, "/records/0", R"({"number": 1, "name": "RecycleRate", "value": 80, "set": true})"},
        {15, "/records/1",
         R"({"number": 2, "name": "RandomMeteorRate", "value": 2, "set": false})"},
        {16, "/records/0/number", "1"},
        {16, "/records/1/mass", "-20"},
        {16, "/records/1/stability", "85.5"},
        {16, "/records/1/x3", "1510"},
    };
    for (const Case& c : cases) {
        const Json file = out[c.file];
        EXPECT_EQ(file["file"], kHostFiles[c.file]);
        const Json expected = Json::Parse(c.expected);
        ASSERT_TRUE(expected.Exists()) << c.expected;
        ASSERT_TRUE(file.At(c.pointer).Exists()) << kHostFiles[c.file] << c.pointer;
        EXPECT_EQ(file.At(c.pointer), expected) << kHostFiles[c.file] << c.pointer;
    }
    EXPECT_EQ(out[0]["records"].Size(), 1u);  // only slots in use
    // hull 12: the defaults give nothing, the file gives Cloak to players 3 and 7
    bool found = false;
    for (const Json& hull : out[17]["records"].Items())
        if (hull["number"] == 12)
            found =
                hull["functions"] ==
                Json::Parse(R"([{"number": 16, "name": "Cloak", "mask": 136, "players": [3, 7]}])");
    EXPECT_TRUE(found);
    EXPECT_EQ(r.out.find("Sekrit7"), std::string::npos);
    EXPECT_EQ(r.out.find("Hidden99"), std::string::npos);

    // Same input, same bytes; --all shows every slot.
    EXPECT_EQ(Hostkit(args).out, r.out);
    ChildResult all = Hostkit({"dump", "--all", dir.path(), "ship.hst"});
    ASSERT_EQ(all.status, 0) << all.err;
    Json ships = ParseOut(all)[0]["records"];
    ASSERT_EQ(ships.Size(), 500u);
    EXPECT_EQ(ships[0], Json::Parse(R"({"number": 1, "in_use": false})"));
}

struct Damage {
    const char* file;
    size_t keep;  // bytes kept; SIZE_MAX: file removed; else text replaces it
    const char* text;
    const char* message;  // part of the kit's message on standard error
};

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
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.file << ": " << r.err;
        Json out = ParseOut(r);
        ASSERT_EQ(out.Size(), 2u) << c.file;
        EXPECT_TRUE(out[0].Contains("error")) << c.file;
        EXPECT_FALSE(out[0].Contains("records")) << c.file;
        EXPECT_EQ(out[1]["records"].Size(), 9u) << c.file;
    }
}

TEST(HostkitDump, RandomDamageNeverGivesInvalidJson) {
    Random rnd{777};
    GameDir dir;
    ASSERT_TRUE(WriteSampleGame(dir.path(), MakeSampleGame(60)));
    for (size_t run = 0; run < 36; ++run) {
        const char* file = kHostFiles[run % std::size(kHostFiles)];
        Bytes original = dir.ReadBytes(file);
        Bytes b = original;
        for (uint32_t i = 0, n = 1 + rnd.Next(30); i < n && !b.empty(); ++i)
            b[rnd.Next(static_cast<uint32_t>(b.size()))] = static_cast<uint8_t>(rnd.Next(256));
        if (rnd.Next(2)) b.resize(rnd.Next(static_cast<uint32_t>(b.size()) + 1));
        dir.WriteBytes(file, b);
        ChildResult r = Hostkit({"dump", "--all", dir.path(), file});
        EXPECT_TRUE(r.status == 0 || r.status == 1) << file << " run " << run << ": " << r.err;
        Json out = ParseOut(r);
        EXPECT_TRUE(out.IsArray() && out.Size() == 1) << file;
        dir.WriteBytes(file, original);
    }
}

TEST(HostkitCheck, AValidGameSaysSo) {
    GameDir dir;
    ASSERT_TRUE(WriteSampleGame(dir.path(), MakeSampleGame(300)));
    ChildResult r = Hostkit({"check", dir.path()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "no problems in " + dir.path() + "\n");
    EXPECT_EQ(r.err, "");
    ChildResult j = Hostkit({"check", "--json", dir.path()});
    EXPECT_EQ(j.status, 0);
    const Json report = ParseOut(j);
    EXPECT_EQ(report.Keys(), (std::vector<std::string>{"game", "errors", "warnings", "problems"}));
    EXPECT_EQ(report["game"], dir.path());
    EXPECT_EQ(report.Without("game"),
              Json::Parse(R"({"errors": 0, "warnings": 0, "problems": []})"));
}

TEST(HostkitCheck, EveryFaultOfADamagedGameIsListed) {
    GameDir game;
    GameDir root;
    SampleGame g = MakeSampleGame(30);
    g.HullTech[5] = 11;
    g.Ships.push_back({401, 12, 1});   // owner outside the table
    g.Ships.push_back({402, 2, 300});  // hull outside the table
    g.Ships.push_back({403, 2, 5});    // hull of tech level 11
    g.Pconfig =
        "% korvan\r\nAllowWraparoundMap = Yes\r\nWraparoundRectangle = 1000, 1000, 3000, 3000\r\n"
        "AllowWormholes = Yes\r\n";
    ASSERT_TRUE(WriteSpecFiles(root.path(), g));
    ASSERT_TRUE(WriteHostFiles(game.path(), g));
    // A minefield outside the map and with no owner; gen.hst gone (fatal);
    // auxdata.hst of another turn; a wormhole line that makes no sense.
    {
        RecordFile mines(game.File("mines.hst"));
        MinefieldRecord m{};
        m.X = 5000;
        m.Y = 1500;
        m.Units = 100;
        mines.Record(MinefieldRecordLayout, m);
        mines.Zeros(499 * LayoutFileSize(MinefieldRecordLayout));
    }
    std::remove(game.File("gen.hst").c_str());
    Bytes aux = game.ReadBytes("auxdata.hst");
    aux[20] = 41;
    game.WriteBytes("auxdata.hst", aux);
    game.WriteText("wormhole.txt", "1 2 3\n");

    ChildResult r = Hostkit({"check", game.path(), root.path()});
    EXPECT_EQ(r.status, 1) << r.err;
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
    for (const char* line : expected)
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;

    // The last line counts them.
    EXPECT_TRUE(r.out.ends_with("3 errors, 6 warnings in " + game.path() + "\n")) << r.out;

    ChildResult j = Hostkit({"check", "--json", game.path(), root.path()});
    EXPECT_EQ(j.status, 1);
    Json report = ParseOut(j);
    EXPECT_EQ(report["game"], game.path());
    EXPECT_EQ(report["errors"], 3);
    EXPECT_EQ(report["warnings"], 6);
    Json problems = report["problems"];
    size_t lines = 0;
    for (char ch : r.out) lines += ch == '\n';
    ASSERT_EQ(problems.Size() + 1, lines);
    for (const Json& p : problems.Items()) {
        ASSERT_EQ(p.Size(), 5u) << p;
        EXPECT_TRUE(p["severity"] == "error" || p["severity"] == "warning") << p;
        EXPECT_TRUE(p["file"].IsString() && p["code"].IsString() && p["message"].IsString());
        EXPECT_TRUE(p["object"].IsNull() ||
                    (p["object"].Size() == 2u && p["object"]["number"].IsUnsigned()))
            << p;
    }
    // In load order, then the cross-checks.
    EXPECT_EQ(problems[0]["code"], "missing-file");
    EXPECT_EQ(problems[0]["object"], nullptr);
    bool hull = false;
    for (const Json& p : problems.Items())
        hull |= p["code"] == "hull-tech-level" &&
                p["object"] == Json::Parse(R"({"kind": "hull", "number": 5})");
    EXPECT_TRUE(hull);

    // Warnings alone keep the status at 0, unless --strict.
    game.WriteBytes("gen.hst", Bytes(288, 0));
    std::remove(game.File("auxdata.hst").c_str());
    std::remove(game.File("wormhole.txt").c_str());
    EXPECT_EQ(Hostkit({"check", game.path(), root.path()}).status, 0);
    EXPECT_EQ(Hostkit({"check", "--strict", game.path(), root.path()}).status, 1);
}

// The README's line: navrank runs exactly when check finds no error.
TEST(HostkitCheck, CheckAndNavrankRunsNavrankOnGamesItScores) {
    for (bool broken : {false, true}) {
        GameDir dir;
        SampleGame g = MakeSampleGame(30);
        g.Ships.push_back({401, 12, 1});  // a warning only
        ASSERT_TRUE(WriteSampleGame(dir.path(), g));
        if (broken) dir.Resize("ship.hst", 100);
        const std::string line = "'" + HostkitBinary() + "' check '" + dir.path() + "' '" +
                                 dir.path() + "' && '" + NavrankBinary() + "' '" + dir.path() +
                                 "' '" + dir.path() + "'";
        ChildResult r = RunProgram({"/bin/sh", "-c", line});
        EXPECT_EQ(r.status, broken ? 1 : 0) << r.out;
        const char* said = broken ? "ship.hst: error: Can't read file 'ship.hst'"
                                  : "left out of the scores: owner 12 [left-out]";
        EXPECT_NE(r.out.find(said), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("[load-failed]\n") != std::string::npos, broken) << r.out;
        EXPECT_EQ(r.out.find("writing scores...") != std::string::npos, !broken) << r.out;
    }
}

TEST(HostkitCommandLine, ErrorsGoToStandardErrorWithStatusTwo) {
    GameDir dir;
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
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_NE(r.err, "") << shown;
    }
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
    EXPECT_EQ(v.out.rfind("hostkit ", 0), 0u);
}

// ---- game and root directories that cannot be used -------------------------

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

size_t LineCount(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(HostkitDirectories, AnUnusableGameDirectoryIsNamedWithItsReason) {
    GameDir top;
    const std::string good = top.Subdir("good");
    ASSERT_TRUE(WriteSampleGame(good, MakeSampleGame(40)));
    const std::string pages = top.Subdir("pages");
    top.WriteText("file", "not a game\n");
    ASSERT_EQ(symlink("loop", top.File("loop").c_str()), 0);
    ASSERT_EQ(mkdir(top.File("locked").c_str(), 0), 0);
    struct Kind {
        const char* Name;
        std::string Dir;
        int Error;
    };
    const Kind kinds[] = {
        {"missing", top.File("missing"), ENOENT},
        {"a file", top.File("file"), ENOTDIR},
        {"a loop of links", top.File("loop"), ELOOP},
        {"unreadable", top.File("locked"), EACCES},
    };
    struct Command {
        const char* Name;
        std::function<std::vector<std::string>(const std::string& dir)> Args;
        bool OnStandardOutput;  // check lists it as a problem
        size_t Lines;           // of the stream that says it
    };
    const Command commands[] = {
        {"scores",
         [](const std::string& d) {
             return std::vector<std::string>{"scores", d};
         },
         false, 1},
        {"scores of two games",
         [&](const std::string& d) {
             return std::vector<std::string>{"scores", "--format", "json", "--root", good, d, good};
         },
         false, 2},
        {"check",
         [](const std::string& d) {
             return std::vector<std::string>{"check", d};
         },
         true, 2},  // the problem and the count
        {"history",
         [](const std::string& d) {
             return std::vector<std::string>{"history", d};
         },
         false, 1},
        {"page",
         [&](const std::string& d) {
             return std::vector<std::string>{"page", d, "--svg", top.File("chart.svg")};
         },
         false, 1},
        {"league",
         [&](const std::string& d) {
             return std::vector<std::string>{"league", pages, d};
         },
         false, 1},
        {"diff from it",
         [&](const std::string& d) {
             return std::vector<std::string>{"diff", d, good};
         },
         false, 1},
        {"diff to it",
         [&](const std::string& d) {
             return std::vector<std::string>{"diff", good, d};
         },
         false, 1},
        {"dump",
         [](const std::string& d) {
             return std::vector<std::string>{"dump", d, "ship.hst"};
         },
         false, 1},
    };
    for (const Kind& kind : kinds) {
        // The owner of a directory, and root, may search it whatever its mode.
        if (kind.Error == EACCES && access(kind.Dir.c_str(), R_OK | X_OK) == 0) continue;
        const std::string reason = strerror(kind.Error);
        for (const Command& command : commands) {
            SCOPED_TRACE(std::string(command.Name) + ", " + kind.Name);
            ChildResult r = Hostkit(command.Args(kind.Dir));
            EXPECT_EQ(r.status, 1) << r.out << r.err;
            const std::string& said = command.OnStandardOutput ? r.out : r.err;
            if (command.OnStandardOutput) {
                EXPECT_TRUE(Contains(said, kind.Dir + ": error: ")) << said;
                EXPECT_TRUE(Contains(said, ": " + reason + " [game-directory]")) << said;
            } else {
                EXPECT_TRUE(Contains(said, "game directory '" + kind.Dir + "': " + reason)) << said;
            }
            // One line, and no file in it or the root is named instead.
            EXPECT_EQ(LineCount(said), command.Lines) << said;
            EXPECT_FALSE(Contains(said, "BEAMSPEC")) << said;
            EXPECT_FALSE(Contains(said, "it is a symbolic link")) << said;
            EXPECT_FALSE(Contains(said, "navrank-history.csv")) << said;
        }
    }
    // Nothing was made in or beside them.
    EXPECT_FALSE(top.Exists("missing"));
    EXPECT_FALSE(top.Exists("chart.svg"));
    chmod(top.File("locked").c_str(), 0700);
    EXPECT_TRUE(std::filesystem::is_empty(top.File("locked")));
}

TEST(HostkitDirectories, TheRootIsNamedOnlyWhereAFileMustBeSoughtThere) {
    GameDir top;
    // Every file of its own, and no hullfunc.txt, which may be in either
    // place but need not be in any.
    const std::string own = top.Subdir("own");
    SampleGame ownGame = MakeSampleGame(40);
    ownGame.HullFunctions.clear();
    ASSERT_TRUE(WriteSampleGame(own, ownGame));
    const std::string shared = top.Subdir("shared");  // the specification files elsewhere
    ASSERT_TRUE(WriteHostFiles(shared, MakeSampleGame(40)));
    const std::string pages = top.Subdir("pages");
    const std::string missing = top.File("no-root");
    top.WriteText("file", "not a root\n");
    const std::string file = top.File("file");
    const std::string noRoot = "root directory '" + missing + "': " + strerror(ENOENT);
    struct Case {
        const char* Name;
        std::vector<std::string> Args;
        int Status;
        const char* Says;  // null: the same output as with a usable root, no message
    };
    const std::string fileRoot = "root directory '" + file + "': " + strerror(ENOTDIR);
    const Case cases[] = {
        {"scores, nothing sought there", {"scores", "--root", missing, own}, 0, nullptr},
        {"dump, nothing sought there", {"dump", "--root", missing, shared, "ship.hst"}, 0, nullptr},
        {"scores", {"scores", "--root", missing, shared}, 1, noRoot.c_str()},
        {"scores, the root a file", {"scores", "--root", file, shared}, 1, fileRoot.c_str()},
        {"scores of two games", {"scores", "--root", missing, own, shared}, 1, noRoot.c_str()},
        {"dump of a file of the root",
         {"dump", "--root", missing, shared, "beamspec.dat"},
         1,
         noRoot.c_str()},
        {"dump of a file that needs one",
         {"dump", "--root", missing, shared, "pdata.hst"},
         1,
         noRoot.c_str()},
        {"diff", {"diff", "--root", missing, shared, shared}, 1, noRoot.c_str()},
        {"history", {"history", "--root", missing, shared}, 1, noRoot.c_str()},
        {"league", {"league", "--root", missing, pages, shared}, 1, noRoot.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ChildResult r = Hostkit(c.Args);
        EXPECT_EQ(r.status, c.Status) << r.err;
        if (c.Says) {
            EXPECT_TRUE(Contains(r.err, c.Says)) << r.err;
            EXPECT_FALSE(Contains(r.err, "BEAMSPEC")) << r.err;
            continue;
        }
        EXPECT_EQ(r.err, "");
        std::vector<std::string> usable = c.Args;
        usable[2] = top.path();
        EXPECT_EQ(r.out, Hostkit(usable).out);
    }
    EXPECT_FALSE(top.Exists("shared/navrank-history.csv"));
}

// ---- players and the races they play ---------------------------------------

// The first line of `text` that begins with `start`, or "".
std::string LineStartingWith(const std::string& text, const std::string& start) {
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (text.compare(at, start.size(), start) == 0) return text.substr(at, end - at);
        at = end + 1;
    }
    return "";
}

TEST(HostkitScores, EachRowNamesThePlayerTheRacePlayedAndNavranksLabel) {
    const std::string plain = "PlayerRace = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11";
    GameDir same;  // every player plays the race of its number
    GameDir mapped;
    SampleGame g = MakeSampleGame(300, 5);
    ASSERT_TRUE(WriteSampleGame(same.path(), g));
    ASSERT_NE(g.Pconfig.find(plain), std::string::npos);
    // Players 1 and 3 swapped, 5 plays race 3 as well, 4 a race without a name.
    g.Pconfig.replace(g.Pconfig.find(plain), plain.size(),
                      "PlayerRace = 3, 2, 1, 12, 3, 6, 7, 8, 9, 10, 11");
    ASSERT_TRUE(WriteSampleGame(mapped.path(), g));
    struct Row {
        int Player;
        int Race;
        const char* Adjective;  // null: none
        const char* Label;      // navrank's
    };
    const Row rows[] = {
        {1, 3, "Calvessan", "Aurelian"}, {2, 2, "Bryndic", "Bryndic"},
        {3, 1, "Aurelian", "Calvessan"}, {4, 12, nullptr, "Dorathi"},
        {5, 3, "Calvessan", "Eskari"},   {6, 6, "Fenwrith", "Fenwrith"},
    };

    // navrank labels by number, as it must: its table is the same for both.
    ChildResult navSame = RunProgram({NavrankBinary(), same.path()});
    ChildResult navMapped = RunProgram({NavrankBinary(), mapped.path()});
    ASSERT_EQ(navMapped.status, 0);
    EXPECT_EQ(navMapped.out.substr(navMapped.out.find("race ")),
              navSame.out.substr(navSame.out.find("race ")));

    ChildResult json = Hostkit({"scores", "--format", "json", mapped.path()});
    ChildResult sameJson = Hostkit({"scores", "--format", "json", same.path()});
    ASSERT_EQ(json.status, 0) << json.err;
    const Json races = ParseOut(json)["races"];
    const Json sameRaces = ParseOut(sameJson)["races"];
    ASSERT_EQ(races.Size(), 11u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Player);
        Json r = races[static_cast<size_t>(row.Player - 1)];
        EXPECT_EQ(r["player"], row.Player);
        EXPECT_EQ(r["race"], row.Race);
        if (row.Adjective)
            EXPECT_EQ(r["adjective"], row.Adjective);
        else
            EXPECT_TRUE(r["adjective"].IsNull()) << r;
        EXPECT_EQ(r["navrank_label"], row.Label);
        // The counts are the player's, whatever it plays.
        Json counts = sameRaces[static_cast<size_t>(row.Player - 1)];
        for (const char* key : {"race", "adjective", "navrank_label"}) {
            r = r.Without(key);
            counts = counts.Without(key);
        }
        EXPECT_EQ(r, counts);
    }
    EXPECT_EQ(sameRaces[0]["navrank_label"], "Aurelian");
    EXPECT_EQ(sameRaces[0]["adjective"], "Aurelian");

    ChildResult csv = Hostkit({"scores", "--format", "csv", mapped.path()});
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out.substr(0, csv.out.find('\n')),
              "player,race,adjective,ships,tech10,tech9,tech8,tech7,tech6,tech5,tech4,tech3,"
              "tech2,tech1,score,rank,navrank_label");
    for (const Row& row : rows) {
        const std::string line = LineStartingWith(csv.out, std::to_string(row.Player) + ",");
        const Json r = races[static_cast<size_t>(row.Player - 1)];
        std::string expected = std::to_string(row.Player) + "," + std::to_string(row.Race) + "," +
                               (row.Adjective ? row.Adjective : "") + "," +
                               std::to_string(r["ships"].Int()) + ",";
        EXPECT_EQ(line.rfind(expected, 0), 0u) << line;
        EXPECT_TRUE(line.ends_with("," + std::to_string(r["rank"].Int()) + "," + row.Label))
            << line;
    }

    // Text: the table labels each row by the race played; beneath it, who
    // plays another race than its number, and navrank's label for the row.
    ChildResult text = Hostkit({"scores", mapped.path()});
    ChildResult sameText = Hostkit({"scores", same.path()});
    ASSERT_EQ(text.status, 0) << text.err;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Player);
        const std::string ours = LineStartingWith(sameText.out, row.Label);
        ASSERT_NE(ours, "");
        std::string label = row.Adjective ? row.Adjective : "race " + std::to_string(row.Race);
        label.resize(12, ' ');
        const std::string expected = label + ours.substr(ours.find("\xE2\x94\x82"));
        EXPECT_NE(text.out.find(expected + "\n"), std::string::npos) << text.out;
    }
    const std::string totals = sameText.out.substr(sameText.out.rfind("total "));
    EXPECT_EQ(text.out.substr(text.out.rfind("total ")),
              totals +
                  "player 1 plays race 3, Calvessan (navrank's label: Aurelian)\n"
                  "player 3 plays race 1, Aurelian (navrank's label: Calvessan)\n"
                  "player 4 plays race 12 (navrank's label: Dorathi)\n"
                  "player 5 plays race 3, Calvessan (navrank's label: Eskari)\n");
    // Where every player plays its own race the table is navrank's, as before.
    EXPECT_EQ(sameText.out.substr(sameText.out.rfind('\n', sameText.out.size() - 2) + 1), totals);
}

// ---- unknown commands and the sample game ----------------------------------

TEST(HostkitCommandLine, AnUnknownCommandIsNamedAndTheCommandsListed) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"frobnicate"}, {"scorez", "/tmp"}, {"--version-x"}, {"Scores", "."}}) {
        SCOPED_TRACE(args[0]);
        ChildResult r = Hostkit(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        if (args[0][0] == '-') continue;  // an option: CLI11's own words
        EXPECT_TRUE(Contains(r.err, "unknown command '" + args[0] + "'")) << r.err;
        for (const char* command :
             {"dump", "check", "scores", "history", "page", "league", "diff", "sample"})
            EXPECT_TRUE(Contains(r.err, std::string("\n  ") + command + " ")) << command;
    }
}

// Every file of a directory with its bytes.
std::map<std::string, Bytes> DirectoryFiles(const std::string& dir) {
    std::map<std::string, Bytes> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        FILE* f = fopen(e.path().c_str(), "rb");
        Bytes b;
        for (int c; f && (c = fgetc(f)) != EOF;) b.push_back(static_cast<uint8_t>(c));
        if (f) fclose(f);
        files[e.path().filename().string()] = b;
    }
    return files;
}

TEST(HostkitSample, WritesTheSampleGameOnlyWhereNothingIsThere) {
    GameDir top;
    GameDir reference;
    ASSERT_TRUE(WriteSampleGame(reference.path(), MakeSampleGame()));
    const std::map<std::string, Bytes> expected = DirectoryFiles(reference.path());

    // A new directory, and an empty one (with a slash), get the game.
    for (const std::string& dir : {top.File("new"), top.Subdir("empty") + "/"}) {
        SCOPED_TRACE(dir);
        ChildResult r = Hostkit({"sample", dir});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "sample game written to " + dir + "\n");
        EXPECT_EQ(DirectoryFiles(dir), expected);
        // Ready to try.
        EXPECT_EQ(RunProgram({NavrankBinary(), dir}).status, 0);
        ChildResult scores = Hostkit({"scores", dir});
        EXPECT_EQ(scores.status, 0) << scores.err;
        EXPECT_EQ(Hostkit({"check", dir}).out, "no problems in " + dir + "\n");
    }
    struct stat st {};
    ASSERT_EQ(stat(top.File("new/ship.hst").c_str(), &st), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    // Nothing of anyone's is replaced, mixed in or reached through a link.
    const std::string full = top.Subdir("full");
    top.WriteText("full/keep.txt", "precious\n");
    const std::string holder = top.Subdir("holder");
    ASSERT_EQ(symlink(holder.c_str(), top.File("to-holder").c_str()), 0);
    ASSERT_EQ(symlink(top.File("nowhere").c_str(), top.File("dangling").c_str()), 0);
    top.WriteText("plain", "a file\n");
    struct Case {
        const char* Name;
        std::string Dir;
        const char* Says;
    };
    const Case refused[] = {
        {"a directory that holds something", full, "it is not empty"},
        {"a link to an empty directory", top.File("to-holder"), "it is a symbolic link"},
        {"the same with a slash", top.File("to-holder") + "/", "it is a symbolic link"},
        {"a link to nothing", top.File("dangling"), "it is a symbolic link"},
        {"a file", top.File("plain"), strerror(ENOTDIR)},
        {"no parent", top.File("none/game"), strerror(ENOENT)},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.Name);
        ChildResult r = Hostkit({"sample", c.Dir});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(
            Contains(r.err, "unable to write the sample game into '" + c.Dir + "': " + c.Says))
            << r.err;
    }
    EXPECT_EQ(DirectoryFiles(full).size(), 1u);
    EXPECT_TRUE(std::filesystem::is_empty(holder));
    EXPECT_FALSE(top.Exists("nowhere"));
    EXPECT_EQ(top.ReadText("plain"), "a file\n");

    // A write that fails half-way takes back what it wrote.
    ProgramOptions small;
    small.beforeExec = [] {
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    const std::string empty = top.Subdir("stays-empty");
    for (const std::string& dir : {top.File("half"), empty}) {
        SCOPED_TRACE(dir);
        ChildResult r = RunProgramWith({HostkitBinary(), "sample", dir}, "", small);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Contains(r.err, strerror(EFBIG))) << r.err;
    }
    EXPECT_FALSE(top.Exists("half"));
    EXPECT_TRUE(std::filesystem::is_empty(empty));

    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"sample"}, {"sample", top.File("a"), "b"}}) {
        EXPECT_EQ(Hostkit(args).status, 2);
    }
    ChildResult help = Hostkit({"sample", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(Contains(help.out, "Exit status")) << help.out;
}

}  // namespace
