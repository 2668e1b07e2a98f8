// hostkit check in-process: each cross-check with a game that trips it and
// one that does not, the severities and statuses, every refused line of the
// text files, the output forms and the codes the man page lists.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "hkcmd/guard.h"
#include "kit/core/testhook.h"
#include "kit/data/hullspec.h"
#include "kit/data/loadseq.h"
#include "kit/data/mines.h"
#include "kit/data/planet.h"
#include "kit/data/ship.h"
#include "kit/data/starbase.h"
#include "kit/data/xyplan.h"
#include "kit/ext/tally.h"
#include "tests/hkcmd/cmd/cmdtest.h"
#include "tests/support/isolate.h"
#include "tests/support/json.h"

using namespace hostkit;
using hkcmd::CheckRequest;
using hkcmd::Problem;
using testjson::Json;

namespace {

constexpr const char* kWrap =
    "% korvan\r\nAllowWraparoundMap = Yes\r\nWraparoundRectangle = 1000, 1000, 3000, 3000\r\n";

ShipRecord GoodShip(uint16_t slot) {
    ShipRecord r{};
    r.ShipNumber = slot;
    r.Owner = 1;
    r.Hull = 1;
    r.Engine = 1;
    r.X = 1500;
    r.Y = 1500;
    return r;
}

void PutShip(const TestGame& g, const ShipRecord& r) {
    g.PutRecord("ship.hst", 2, ShipRecordLayout, r.ShipNumber, r);
}

void PutPlanet(const TestGame& g, uint16_t n, uint32_t owner, uint16_t number) {
    PlanetRecord p{};
    p.Number = number;
    p.Owner = owner;
    g.PutRecord("pdata.hst", 2, PlanetRecordLayout, n, p);
}

void PutBase(const TestGame& g, uint16_t n, uint32_t owner) {
    StarbaseRecord b{};
    b.Planet = n;
    b.Owner = owner;
    g.PutRecord("bdata.hst", 2, StarbaseRecordLayout, n, b);
}

void PutMinefield(const TestGame& g, uint16_t n, uint32_t owner, uint16_t x, uint16_t y) {
    MinefieldRecord m{};
    m.X = x;
    m.Y = y;
    m.Owner = owner;
    m.Units = 400;
    g.PutRecord("mines.hst", 0, MinefieldRecordLayout, n, m);
}

void PutLocation(const TestGame& g, uint16_t n, uint16_t x, uint16_t y) {
    PlanetLocation l{};
    l.X = x;
    l.Y = y;
    g.PutRecord("xyplan.dat", 0, PlanetLocationLayout, n, l);
}

std::function<void(const TestGame&)> ShipWith(std::function<void(ShipRecord&)> change) {
    return [change](const TestGame& g) {
        ShipRecord r = GoodShip(7);
        change(r);
        PutShip(g, r);
    };
}

struct CrossCase {
    const char* what;
    std::function<void(SampleGame&)> before;  // the game as written
    std::function<void(const TestGame&)> edit;
    std::vector<Found> found;
};

void Nothing(SampleGame&) {}
void Wrapping(SampleGame& g) { g.Pconfig = kWrap; }
std::function<void(SampleGame&)> HullTech(uint16_t tech) {
    return [tech](SampleGame& g) { g.HullTech[5] = tech; };
}

const Found kShip7(const char* code) { return Found{code, "ship.hst", "ship", 7}; }

TEST(CheckCrossChecks, EachTripsOnItsOwnAndNotJustInsideItsBound) {
    const CrossCase cases[] = {
        {"a plain ship", Nothing, ShipWith([](ShipRecord&) {}), {}},
        {"engine 0",
         Nothing,
         ShipWith([](ShipRecord& r) { r.Engine = 0; }),
         {kShip7("ship-engine")}},
        {"engine 9", Nothing, ShipWith([](ShipRecord& r) { r.Engine = 9; }), {}},
        {"engine 10",
         Nothing,
         ShipWith([](ShipRecord& r) { r.Engine = 10; }),
         {kShip7("ship-engine")}},
        {"beam 10", Nothing, ShipWith([](ShipRecord& r) { r.BeamType = 10; }), {}},
        {"beam 11",
         Nothing,
         ShipWith([](ShipRecord& r) { r.BeamType = 11; }),
         {kShip7("ship-beam")}},
        {"torpedo 10", Nothing, ShipWith([](ShipRecord& r) { r.TorpedoType = 10; }), {}},
        {"torpedo 11",
         Nothing,
         ShipWith([](ShipRecord& r) { r.TorpedoType = 11; }),
         {kShip7("ship-torpedo")}},
        {"owner 11", Nothing, ShipWith([](ShipRecord& r) { r.Owner = 11; }), {}},
        {"owner 12", Nothing, ShipWith([](ShipRecord& r) { r.Owner = 12; }), {kShip7("left-out")}},
        {"hull 105", Nothing, ShipWith([](ShipRecord& r) { r.Hull = 105; }), {}},
        {"hull 106", Nothing, ShipWith([](ShipRecord& r) { r.Hull = 106; }), {kShip7("left-out")}},
        {"hull 0", Nothing, ShipWith([](ShipRecord& r) { r.Hull = 0; }), {kShip7("left-out")}},
        {"hull tech 10", HullTech(10), ShipWith([](ShipRecord& r) { r.Hull = 5; }), {}},
        {"hull tech 11",
         HullTech(11),
         ShipWith([](ShipRecord& r) { r.Hull = 5; }),
         {Found{"hull-tech-level", "hullspec.dat", "hull", 5}, kShip7("left-out")}},
        {"hull tech 0",
         HullTech(0),
         ShipWith([](ShipRecord& r) { r.Hull = 1; }),
         {Found{"hull-tech-level", "hullspec.dat", "hull", 5}}},
        {"ship inside a wrapping map",
         Wrapping,
         ShipWith([](ShipRecord& r) { r.X = r.Y = 2000; }),
         {}},
        {"ship outside a wrapping map",
         Wrapping,
         ShipWith([](ShipRecord& r) { r.X = 5000; }),
         {kShip7("ship-position")}},
        {"ship far out on a plain map", Nothing, ShipWith([](ShipRecord& r) { r.X = 9000; }), {}},
        {"planet owner 11", Nothing, [](const TestGame& g) { PutPlanet(g, 20, 11, 20); }, {}},
        {"planet owner 12",
         Nothing,
         [](const TestGame& g) { PutPlanet(g, 20, 12, 20); },
         {Found{"planet-owner", "pdata.hst", "planet", 20}}},
        {"planet outside a wrapping map",
         Wrapping,
         [](const TestGame& g) { PutLocation(g, 30, 5000, 5000); },
         {Found{"planet-position", "xyplan.dat", "planet", 30}}},
        {"planet without a position",
         Wrapping,
         [](const TestGame& g) { PutLocation(g, 30, 0, 0); },
         {}},
        {"starbase owner 12",
         Nothing,
         [](const TestGame& g) { PutBase(g, 3, 12); },
         {Found{"starbase-owner", "bdata.hst", "starbase", 3}}},
        {"starbase and planet of player 11",
         Nothing,
         [](const TestGame& g) {
             PutPlanet(g, 3, 11, 3);
             PutBase(g, 3, 11);
         },
         {}},
        {"starbase of another owner than its planet",
         Nothing,
         [](const TestGame& g) { PutBase(g, 3, 4); },
         {Found{"starbase-owner-mismatch", "bdata.hst", "starbase", 3}}},
        {"starbase without its planet",
         Nothing,
         [](const TestGame& g) {
             PutPlanet(g, 20, 0, 0);
             PutBase(g, 20, 2);
         },
         {Found{"starbase-planet", "bdata.hst", "starbase", 20}}},
        {"minefield of player 1",
         Nothing,
         [](const TestGame& g) { PutMinefield(g, 9, 1, 1500, 1500); },
         {}},
        {"minefield of player 11",
         Nothing,
         [](const TestGame& g) { PutMinefield(g, 9, 11, 1500, 1500); },
         {}},
        {"minefield without owner",
         Nothing,
         [](const TestGame& g) { PutMinefield(g, 9, 0, 1500, 1500); },
         {Found{"minefield-owner", "mines.hst", "minefield", 9}}},
        {"minefield of player 12",
         Nothing,
         [](const TestGame& g) { PutMinefield(g, 9, 12, 1500, 1500); },
         {Found{"minefield-owner", "mines.hst", "minefield", 9}}},
        {"minefield outside a wrapping map",
         Wrapping,
         [](const TestGame& g) { PutMinefield(g, 9, 1, 5000, 1500); },
         {Found{"minefield-position", "mines.hst", "minefield", 9}}},
        {"minefield inside a wrapping map",
         Wrapping,
         [](const TestGame& g) { PutMinefield(g, 9, 1, 3000, 1000); },
         {}},
    };
    for (const CrossCase& c : cases) {
        SampleGame sample = MakeSmallGame();
        c.before(sample);
        TestGame g(sample);
        c.edit(g);
        int status = -1;
        std::vector<Problem> problems = CheckGame(g.path(), {}, &status);
        std::vector<Found> found = Identified(problems);
        std::sort(found.begin(), found.end());
        std::vector<Found> want = c.found;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(found, want) << c.what << "\n" << Described(problems);
        for (const Problem& p : problems)
            EXPECT_EQ(p.Level, hkcmd::SEVERITY_WARNING) << c.what << ": " << p.Code;
        EXPECT_EQ(status, hkcmd::kStatusOk) << c.what;
    }
}

// Loading problems in load order, then the cross-checks file by file, each
// by object number.
TEST(CheckCrossChecks, ProblemsComeInLoadOrderThenByObjectNumber) {
    SampleGame sample = MakeSmallGame();
    sample.HullTech[40] = 0;
    TestGame g(sample);
    for (uint16_t slot : NumberList{200, 3, 9}) {
        ShipRecord r = GoodShip(slot);
        r.Engine = 10;
        PutShip(g, r);
    }
    PutMinefield(g, 9, 0, 1, 1);
    PutMinefield(g, 2, 12, 1, 1);
    g.Text("wormhole.txt", "1\r\n");
    std::vector<Problem> problems = CheckGame(g.path());
    EXPECT_EQ(Identified(problems),
              (std::vector<Found>{{"bad-line", "wormhole.txt", "line", 1},
                                  {"hull-tech-level", "hullspec.dat", "hull", 40},
                                  {"ship-engine", "ship.hst", "ship", 3},
                                  {"ship-engine", "ship.hst", "ship", 9},
                                  {"ship-engine", "ship.hst", "ship", 200},
                                  {"minefield-owner", "mines.hst", "minefield", 2},
                                  {"minefield-owner", "mines.hst", "minefield", 9}}))
        << Described(problems);
}

// A cross-check looks only at files that were read completely, and a tech
// level only once hullspec.dat was read.
TEST(CheckCrossChecks, FilesThatFailedAreNotCrossChecked) {
    struct Case {
        const char* cut;  // the file cut short
        size_t keep;
        std::function<void(const TestGame&)> edit;
        const char* notFound;  // a code that must not come
    };
    const Case cases[] = {
        {"ship.hst", 1000, ShipWith([](ShipRecord& r) { r.Engine = 10; }), "ship-engine"},
        {"hullspec.dat", 600, [](const TestGame&) {}, "hull-tech-level"},
        {"mines.hst", 200, [](const TestGame& g) { PutMinefield(g, 2, 0, 1, 1); },
         "minefield-owner"},
        {"pdata.hst", 400, [](const TestGame& g) { PutPlanet(g, 2, 12, 2); }, "planet-owner"},
        {"bdata.hst", 400, [](const TestGame& g) { PutBase(g, 1, 12); }, "starbase-owner"},
    };
    for (const Case& c : cases) {
        SampleGame sample = MakeSmallGame();
        sample.HullTech[100] = 0;  // beyond the cut of hullspec.dat
        TestGame g(sample);
        c.edit(g);
        g.dir().Resize(c.cut, c.keep);
        std::vector<Problem> problems = CheckGame(g.path());
        bool failed = false;
        for (const Problem& p : problems) {
            EXPECT_NE(p.Code, c.notFound) << c.cut << "\n" << Described(problems);
            failed |= p.Code == "load-failed" && p.File == c.cut;
        }
        EXPECT_TRUE(failed) << c.cut << "\n" << Described(problems);
    }
}

TEST(CheckStatus, ErrorsFailWarningsOnlyWithStrict) {
    struct Case {
        const char* what;
        std::function<void(const TestGame&)> edit;
        int status, strictStatus;
    };
    const Case cases[] = {
        {"a valid game", [](const TestGame&) {}, 0, 0},
        {"a warning", ShipWith([](ShipRecord& r) { r.Owner = 12; }), 0, 1},
        {"an error", [](const TestGame& g) { g.Remove("gen.hst"); }, 1, 1},
    };
    for (const Case& c : cases) {
        TestGame g;
        c.edit(g);
        int status = -1;
        CheckGame(g.path(), {}, &status);
        EXPECT_EQ(status, c.status) << c.what;
        CheckRequest strict;
        strict.Strict = true;
        CheckGame(g.path(), strict, &status);
        EXPECT_EQ(status, c.strictStatus) << c.what;
    }
}

TEST(CheckStatus, EachCheckListsOnlyItsOwnGamesProblems) {
    TestGame broken;
    broken.Remove("gen.hst");
    TestGame valid;
    CheckRequest request;
    request.GameDir = request.RootDir = broken.path();
    std::vector<Problem> problems;
    EXPECT_EQ(hkcmd::Check(request, &problems), hkcmd::kStatusProblems);
    ASSERT_EQ(problems.size(), 1u);
    request.GameDir = request.RootDir = valid.path();
    EXPECT_EQ(hkcmd::Check(request, &problems), hkcmd::kStatusOk);
    EXPECT_TRUE(problems.empty()) << Described(problems);
}

TEST(CheckStatus, AValidSampleAndFullGameHaveNothingToSay) {
    for (const SampleGame& sample : {MakeSmallGame(), MakeSampleGame(300), MakeFullGame()}) {
        TestGame g(sample);
        int status = -1;
        std::vector<Problem> problems = CheckGame(g.path(), {}, &status);
        EXPECT_EQ(status, 0);
        // The full game's starbases stand on planets of other owners.
        for (const Problem& p : problems)
            EXPECT_EQ(p.Code, "starbase-owner-mismatch") << Described(problems);
    }
}

// ---- Loading ---------------------------------------------------------------

struct LoadCase {
    const char* what;
    std::function<void(const TestGame&)> edit;
    std::vector<Found> found;
    hkcmd::Severity level;
    const char* message;  // part of the first problem's message
};

TEST(CheckLoading, EachFailureIsTheKitsMessageUnderItsCode) {
    const LoadCase cases[] = {
        {"required file missing",
         [](const TestGame& g) { g.Remove("gen.hst"); },
         {Found{"missing-file", "gen.hst", "", 0}},
         hkcmd::SEVERITY_ERROR,
         "/GEN.HST' for reading"},
        {"short file",
         [](const TestGame& g) { g.dir().Resize("ship.hst", 1000); },
         {Found{"load-failed", "ship.hst", "", 0}},
         hkcmd::SEVERITY_ERROR,
         "Can't read file 'ship.hst'"},
        {"directory for a required file",
         [](const TestGame& g) {
             g.Remove("pdata.hst");
             mkdir(g.dir().File("pdata.hst").c_str(), 0755);
         },
         {Found{"not-a-file", "pdata.hst", "", 0}},
         hkcmd::SEVERITY_ERROR,
         "Can't read file 'pdata.hst'"},
        {"directory for hullfunc.txt",
         [](const TestGame& g) { mkdir(g.dir().File("hullfunc.txt").c_str(), 0755); },
         {Found{"not-a-file", "hullfunc.txt", "", 0}},
         hkcmd::SEVERITY_WARNING,
         "Can't read from hullfunc.txt"},
        {"NAVRANK.LOG a directory",
         [](const TestGame& g) { mkdir(g.dir().File("NAVRANK.LOG").c_str(), 0755); },
         {Found{"log-file", "NAVRANK.LOG", "", 0}},
         hkcmd::SEVERITY_ERROR,
         "NAVRANK.LOG' for writing: Is a directory"},
        {"NAVRANK.TXT a directory",
         [](const TestGame& g) { mkdir(g.dir().File("NAVRANK.TXT").c_str(), 0755); },
         {Found{"report-file", "NAVRANK.TXT", "", 0}},
         hkcmd::SEVERITY_WARNING,
         "NAVRANK.TXT' for writing: Is a directory"},
        {"a text cut to its field",
         [](const TestGame& g) {
             g.Text("pconfig.src", "GameName = " + std::string(40, 'n') + "\r\n");
         },
         {Found{"load-message", "pconfig.src", "", 0}},
         hkcmd::SEVERITY_WARNING,
         "assignment to 'GameName' exceeds string length"},
        {"wormhole.txt with wormholes off",
         [](const TestGame& g) {
             g.Text("pconfig.src", "AllowWormholes = No\r\n");
             g.Text("wormhole.txt", "nonsense\r\n");
         },
         {Found{"not-read", "wormhole.txt", "", 0}},
         hkcmd::SEVERITY_WARNING,
         "wormholes are off"},
        {"auxdata.hst without a turn header",
         [](const TestGame& g) { g.Text("auxdata.hst", "x"); },
         {Found{"not-read", "auxdata.hst", "", 0}},
         hkcmd::SEVERITY_WARNING,
         "no turn header"},
        {"nextturn.hst too short",
         [](const TestGame& g) { g.Text("nextturn.hst", "short"); },
         {Found{"short-turn-header", "nextturn.hst", "", 0}},
         hkcmd::SEVERITY_WARNING,
         "no turn header"},
    };
    for (const LoadCase& c : cases) {
        TestGame g;
        c.edit(g);
        std::vector<Problem> problems = CheckGame(g.path());
        EXPECT_EQ(Identified(problems), c.found) << c.what << "\n" << Described(problems);
        if (problems.empty()) continue;
        EXPECT_EQ(problems[0].Level, c.level) << c.what;
        EXPECT_NE(problems[0].Message.find(c.message), std::string::npos)
            << c.what << ": " << problems[0].Message;
    }
}

TEST(CheckLoading, ScoreFileMakesAnUnwritableReportAnError) {
    TestGame g;
    mkdir(g.dir().File("NAVRANK.TXT").c_str(), 0755);
    CheckRequest withReport;
    withReport.ScoreFile = true;
    int status = -1;
    std::vector<Problem> problems = CheckGame(g.path(), withReport, &status);
    ASSERT_EQ(problems.size(), 1u) << Described(problems);
    EXPECT_EQ(problems[0].Level, hkcmd::SEVERITY_ERROR);
    EXPECT_EQ(status, hkcmd::kStatusProblems);
}

TEST(CheckLoading, AMissingGameDirectoryIsOneLine) {
    GameDir parent;
    for (const std::string& dir : {parent.File("nowhere"), parent.File("a-file")}) {
        if (dir == parent.File("a-file")) parent.WriteText("a-file", "x");
        int status = -1;
        std::vector<Problem> problems = CheckGame(dir, {}, &status);
        ASSERT_EQ(problems.size(), 1u) << Described(problems);
        EXPECT_EQ(problems[0].Code, "game-directory");
        EXPECT_EQ(
            problems[0].Message.rfind("unable to open '" + dir + "/NAVRANK.LOG' for writing: ", 0),
            0u)
            << problems[0].Message;
        EXPECT_EQ(status, hkcmd::kStatusProblems);
    }
}

TEST(CheckLoading, AMissingRootDirectoryIsOneLine) {
    GameDir game;
    SampleGame sample = MakeSmallGame();
    ASSERT_TRUE(WriteHostFiles(game.path(), sample));
    CheckRequest request;
    request.RootDir = game.File("no-root");
    std::vector<Problem> problems = CheckGame(game.path(), request);
    ASSERT_EQ(Identified(problems), (std::vector<Found>{{"root-directory", "beamspec.dat", "", 0}}))
        << Described(problems);
    // With the directory there, each missing file is its own line.
    GameDir root;
    request.RootDir = root.path();
    problems = CheckGame(game.path(), request);
    EXPECT_EQ(problems.size(), 8u) << Described(problems);
    for (const Problem& p : problems) EXPECT_EQ(p.Code, "missing-file");
}

// After a fatal end the later files are still checked, with what was read
// before the failure in place.
TEST(CheckLoading, AFatalEndIsFollowedByTheRestOfTheGame) {
    TestGame g;
    g.Remove("mines.hst");
    PutShip(g, [] {
        ShipRecord r = GoodShip(7);
        r.Engine = 10;
        return r;
    }());
    g.dir().Resize("gen.hst", 10);
    std::vector<Problem> problems = CheckGame(g.path());
    EXPECT_EQ(Identified(problems), (std::vector<Found>{{"missing-file", "mines.hst", "", 0},
                                                        {"load-failed", "gen.hst", "", 0},
                                                        {"ship-engine", "ship.hst", "ship", 7}}))
        << Described(problems);
    // Without pconfig.src the defaults stand in, and they read wormhole.txt.
    TestGame h;
    h.Remove("pconfig.src");
    h.Text("wormhole.txt", "1 2 3\r\n");
    problems = CheckGame(h.path());
    EXPECT_EQ(Identified(problems), (std::vector<Found>{{"missing-file", "pconfig.src", "", 0},
                                                        {"bad-line", "wormhole.txt", "line", 1}}))
        << Described(problems);
}

// ---- Every line ------------------------------------------------------------

struct LineCase {
    unsigned line;
    std::string message;
};

void ExpectLines(const std::vector<Problem>& problems, const char* file,
                 const std::vector<LineCase>& want) {
    std::vector<const Problem*> lines;
    for (const Problem& p : problems)
        if (p.File == file && p.Code == "bad-line") lines.push_back(&p);
    ASSERT_EQ(lines.size(), want.size()) << Described(problems);
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(lines[i]->Level, hkcmd::SEVERITY_ERROR);
        EXPECT_EQ(lines[i]->ObjectKind, "line");
        EXPECT_EQ(lines[i]->ObjectNumber, want[i].line) << want[i].message;
        EXPECT_EQ(lines[i]->Message, want[i].message);
    }
}

TEST(CheckLines, EveryRefusedLineOfPconfigIsReportedInNavranksWords) {
    TestGame g;
    g.Text("pconfig.src",
           "# settings\r\n"
           "NoSuchThing = 1\r\n"          // 2
           "RecycleRate = 101\r\n"        // 3: range, no message of its own
           "ScanRange = 300\r\n"          // 4: taken
           "ScanRange = 200\r\n"          // 5: twice
           "RaceTaxRate = 5\r\n"          // 6: obsolete
           "just words\r\n"               // 7
           "GameName =\r\n"               // 8
           " = 5\r\n"                     // 9
           "AllowMinefields = maybe\r\n"  // 10
           "GameName = " +
               std::string(40, 'g') +
               "\r\n"  // 11: cut, a warning
               "%other\r\n"
               "anything at all\r\n"  // outside our section
               "% korvan\r\n" +
               "#" + std::string(299, 'x') + "\r\n");  // 15 and 16: the rest has no "="
    std::vector<Problem> problems = CheckGame(g.path());
    ExpectLines(problems, "pconfig.src",
                {{2, "Parameter 'NoSuchThing' is not recognized; parameter error at line 2"},
                 {3, "parameter error at line 3"},
                 {5, "Parameter 'ScanRange' is being assigned twice; parameter error at line 5"},
                 {6, "the 'RaceTaxRate' parameter is obsolete; parameter error at line 6"},
                 {7, "expected assignment at line 7"},
                 {8, "expecting value to assign at line 8"},
                 {9, "expecting parameter name to assign to at line 9"},
                 {10, "illegal boolean parameter 'maybe'; parameter error at line 10"},
                 {16, "expected assignment at line 16"}});
    bool cut = false;
    for (const Problem& p : problems)
        cut |= p.Code == "load-message" && p.Level == hkcmd::SEVERITY_WARNING &&
               p.Message == "assignment to 'GameName' exceeds string length";
    EXPECT_TRUE(cut) << Described(problems);
}

TEST(CheckLines, EveryMalformedHullFunctionLineIsReported) {
    TestGame g;
    g.Text("hullfunc.txt",
           "PlayersAllowed = 1\r\n"  // 1: no hull yet
           "Hull = 1\r\n"
           "Function = Cloak\r\n"
           "PlayersAllowed = 3\r\n"
           "Hull = 106\r\n"      // 5
           "Function = 20\r\n"   // 6
           "no equals here\r\n"  // 7
           "%other\r\n"
           "nonsense\r\n"
           "%hullfunc\r\n"
           "Initialize = Sometimes\r\n");  // 11
    std::vector<Problem> problems = CheckGame(g.path());
    std::vector<LineCase> want;
    for (unsigned line : {1u, 5u, 6u, 7u, 11u})
        want.push_back({line, "Malformed assignment in HULLFUNC.TXT line " + std::to_string(line)});
    ExpectLines(problems, "hullfunc.txt", want);
}

TEST(CheckLines, EveryRefusedWormholeLineIsReported) {
    TestGame g;
    std::string text =
        "# x1 y1 x2 y2 mass stability\r\n"
        "1 2 3 4 5\r\n"                                       // 2: five values
        "1 2 3 4 0 10\r\n"                                    // 3: no mass
        "1000 1000 2000 2000 5 10\r\n";                       // 4: taken
    for (int i = 0; i < 100; ++i) text += "1 1 1 1 1 1\r\n";  // 5 to 104; the last is too many
    g.Text("wormhole.txt", text);
    std::vector<Problem> problems = CheckGame(g.path());
    ExpectLines(problems, "wormhole.txt",
                {{2, "Format error in wormhole file at line 2 -- wormhole ignored"},
                 {3, "Wormhole parameter error at line 3 -- wormhole ignored"},
                 {104, "Too many wormholes at line 104 -- wormhole ignored"}});
}

// ---- Output ----------------------------------------------------------------

TEST(CheckOutput, TextAndJsonCarryEveryField) {
    const std::vector<Problem> problems = {
        {hkcmd::SEVERITY_ERROR, "pconfig.src", "bad-line", "line", 6, "expected assignment"},
        {hkcmd::SEVERITY_WARNING, "ship.hst", "left-out", "ship", 17, "ship 17 left out"},
        {hkcmd::SEVERITY_ERROR, "gen.hst", "missing-file", "", 0, "unable to open \"x\""},
    };
    EXPECT_EQ(hkcmd::FormatProblems(problems, false),
              "pconfig.src: error: expected assignment [bad-line]\n"
              "ship.hst: warning: ship 17 left out [left-out]\n"
              "gen.hst: error: unable to open \"x\" [missing-file]\n");
    const Json j = Json::Parse(hkcmd::FormatProblems(problems, true));
    EXPECT_EQ(j, Json::Parse(R"([
      {"severity": "error", "file": "pconfig.src", "code": "bad-line",
       "object": {"kind": "line", "number": 6}, "message": "expected assignment"},
      {"severity": "warning", "file": "ship.hst", "code": "left-out",
       "object": {"kind": "ship", "number": 17}, "message": "ship 17 left out"},
      {"severity": "error", "file": "gen.hst", "code": "missing-file", "object": null,
       "message": "unable to open \"x\""}])"));
    EXPECT_EQ(hkcmd::FormatProblems({}, true), "[]\n");
    EXPECT_EQ(hkcmd::FormatProblems({}, false), "");
}

TEST(CheckOutput, TheManPageListsEveryCodeWithItsSeverity) {
    std::ifstream in(MAN_PAGE);
    std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(page.empty());
    std::set<std::string> seen;
    for (const hkcmd::CheckCode& c : hkcmd::CheckCodes()) {
        EXPECT_TRUE(seen.insert(c.Code).second) << c.Code;
        const std::string entry = std::string(".B ") + c.Code + "\n";
        size_t at = page.find(entry);
        ASSERT_NE(at, std::string::npos) << c.Code;
        const std::string level = c.Level == hkcmd::SEVERITY_ERROR ? "(error)" : "(warning)";
        EXPECT_EQ(page.compare(at + entry.size(), level.size(), level), 0)
            << c.Code << " is not marked " << level;
    }
}

// ---- What a short or long file holds ---------------------------------------

const Problem* FindProblem(const std::vector<Problem>& problems, const std::string& file,
                           const std::string& code) {
    for (const Problem& p : problems)
        if (p.File == file && p.Code == code) return &p;
    return nullptr;
}

std::string Shown(const Problem& p) {
    return p.Detail.empty() ? p.Message : p.Message + ": " + p.Detail;
}

TEST(CheckSizes, AShortFileSaysHowManyBytesItHoldsAndItsRecordsNeed) {
    struct Case {
        const char* file;
        size_t size;
        const char* code;
        const char* shown;
    };
    const Case cases[] = {
        {"ship.hst", 1200, "load-failed",
         "Can't read file 'ship.hst': 1200 bytes, but its leading word and 500 records of 107 "
         "bytes need 53502"},
        {"ship.hst", 1, "load-failed",
         "Can't read file 'ship.hst'; Can't read file 'ship.hst': 1 byte, but its leading word "
         "and 500 records of 107 bytes need 53502"},
        {"pdata.hst", 42501, "load-failed",
         "Can't read file 'pdata.hst': 42501 bytes, but its leading word and 500 records of 85 "
         "bytes need 42502"},
        {"bdata.hst", 78001, "load-failed",
         "Can't read file 'bdata.hst': 78001 bytes, but its leading word and 500 records of 156 "
         "bytes need 78002"},
        {"xyplan.dat", 0, "load-failed",
         "Can't read file 'xyplan.dat': 0 bytes, but its 500 records of 6 bytes need 3000"},
        {"hullspec.dat", 600, "load-failed",
         "Can't read HULLSPEC.DAT file: 600 bytes, but its 105 records of 60 bytes need 6300"},
        {"truehull.dat", 439, "load-failed",
         "Can't read file 'truehull.dat': 439 bytes, but its 11 records of 40 bytes need 440"},
        {"race.nm", 681, "load-failed", "Can't read file 'race.nm': 681 bytes, but it needs 682"},
        {"gen.hst", 100, "load-failed", "Can't read file 'gen.hst': 100 bytes, but it needs 288"},
        {"auxdata.hst", 16934, "load-failed",
         "Unable to read from file 'auxdata.hst': 16934 bytes, but it needs 16935"},
        {"nextturn.hst", 5, "short-turn-header",
         "too short (5 bytes, but it needs 20): the game counts as having no turn header"},
    };
    for (const Case& c : cases) {
        TestGame g(MakeSampleGame(40));
        g.dir().Resize(c.file, c.size);
        std::vector<Problem> problems = CheckGame(g.path());
        const Problem* p = FindProblem(problems, c.file, c.code);
        ASSERT_NE(p, nullptr) << c.file << " " << c.size << "\n" << Described(problems);
        EXPECT_EQ(Shown(*p), c.shown);
        // navrank's own words stay the message; the sizes are check's.
        if (std::string(c.code) == "load-failed") {
            EXPECT_EQ(p->Message.find("bytes"), std::string::npos) << p->Message;
        }
        EXPECT_EQ(hkcmd::FormatProblems({*p}, false), std::string(c.file) + ": " +
                                                          (p->Level ? "warning" : "error") + ": " +
                                                          c.shown + " [" + c.code + "]\n");
    }
}

// A file refused for what it holds, not for its length, gets no sizes.
TEST(CheckSizes, AFileOfFullLengthRefusedForItsContentGetsNoSizes) {
    for (size_t at : {size_t{0}, size_t{20}}) {  // the version; the turn number
        TestGame g(MakeSampleGame(40));
        Bytes aux = g.dir().ReadBytes("auxdata.hst");
        aux[at] = 41;
        g.dir().WriteBytes("auxdata.hst", aux);
        std::vector<Problem> problems = CheckGame(g.path());
        const Problem* p = FindProblem(problems, "auxdata.hst", "load-failed");
        ASSERT_NE(p, nullptr) << Described(problems);
        EXPECT_EQ(p->Detail, "") << p->Message;
    }
}

// The kit's sizes are the loaders' own: every binary file loads at exactly
// that size and fails one byte short of it, saying so.
TEST(CheckSizes, EveryBinaryFileLoadsAtItsSizeAndNotOneByteLess) {
    int binaries = 0;
    for (int i = 0; i < LoadStepCount; ++i) {
        const LoadStep& step = LoadSteps[i];
        LoadStepSize size{};
        EXPECT_EQ(GetLoadStepSize(i, &size), step.LoadReporting ? 0 : 1) << step.File;
        if (step.LoadReporting) continue;
        ++binaries;
        EXPECT_EQ(size.Needed, size.Header + size.Records * size.RecordSize) << step.File;
        for (uint32_t keep : {size.Needed, size.Needed - 1}) {
            TestGame g(MakeSampleGame(40));
            ASSERT_GE(g.dir().ReadBytes(step.File).size(), size.Needed) << step.File;
            g.dir().Resize(step.File, keep);
            std::vector<Problem> problems = CheckGame(g.path());
            std::vector<const Problem*> own;
            for (const Problem& p : problems)
                if (p.File == step.File) own.push_back(&p);
            if (keep == size.Needed) {
                EXPECT_TRUE(own.empty()) << step.File << "\n" << Described(problems);
                continue;
            }
            ASSERT_EQ(own.size(), 1u) << step.File << "\n" << Described(problems);
            const std::string end =
                " need" + std::string(size.Records == 1 ? "s " : " ") + std::to_string(size.Needed);
            const std::string shown = Shown(*own[0]);
            EXPECT_NE(shown.find(std::to_string(keep) + " bytes, but "), std::string::npos)
                << shown;
            EXPECT_NE(shown.find(end), std::string::npos) << shown;
        }
    }
    EXPECT_EQ(binaries, 15);
}

// Bytes after the records are never read: only ship.hst's, once they hold a
// ship, are worth a word.
TEST(CheckSizes, OnlyAShipRecordAfterTheLastIsWorthAWarning) {
    struct Case {
        const char* file;
        size_t size;
        const char* shown;  // the trailing-bytes warning, or null for none at all
    };
    const Case cases[] = {
        {"ship.hst", 53502 + 107,
         "holds 53609 bytes, 107 more than its leading word and 500 records of 107 bytes need "
         "(53502): navrank counts no ship after the 500th"},
        {"ship.hst", 53502 + 5000,
         "holds 58502 bytes, 5000 more than its leading word and 500 records of 107 bytes need "
         "(53502): navrank counts no ship after the 500th"},
        {"ship.hst", 53502 + 106, nullptr},
        {"pdata.hst", 42502 + 1000, nullptr},
        {"bdata.hst", 78002, nullptr},
        {"bdata.hst", 78004 + 500, nullptr},
        {"gen.hst", 288 + 20, nullptr},
        {"race.nm", 682 + 100, nullptr},
    };
    for (const Case& c : cases) {
        TestGame g(MakeSampleGame(40));
        g.dir().Resize(c.file, c.size);
        std::vector<Problem> problems = CheckGame(g.path());
        if (!c.shown) {
            EXPECT_TRUE(problems.empty()) << c.file << " " << c.size << "\n" << Described(problems);
            continue;
        }
        ASSERT_EQ(problems.size(), 1u) << Described(problems);
        EXPECT_EQ(problems[0].Code, "trailing-bytes");
        EXPECT_EQ(problems[0].Level, hkcmd::SEVERITY_WARNING);
        EXPECT_EQ(problems[0].File, c.file);
        EXPECT_EQ(Shown(problems[0]), c.shown);
    }
}

// ---- Control bytes of a file ------------------------------------------------

// A carriage return, an escape or a backslash in a refused value reads as
// what it is, in one message: never as a line break or text of the file.
TEST(CheckLines, ControlBytesOfAValueAreShownAsEscapes) {
    struct Case {
        std::string value;
        std::string shown;
    };
    const Case cases[] = {
        {"5\r6", "5\\r6"},   {"\x1B[2J", "\\x1B[2J"},    {"5\\r", "5\\\\r"},
        {"a\x1F", "a\\x1F"}, {"\x7F\x01", "\\x7F\\x01"},
    };
    for (const Case& c : cases) {
        TestGame g;
        g.Text("pconfig.src", "% korvan\r\nScanRange = " + c.value + "x\r\n");
        std::vector<Problem> problems = CheckGame(g.path());
        ExpectLines(problems, "pconfig.src",
                    {{2, "illegal numeric value '" + c.shown + "x'; parameter error at line 2"}});
    }
}

// ---- PlayerRace and navrank's row labels -----------------------------------

TEST(CheckPlayerRaces, ARowShowingAnotherRacesNameIsOneWarningForTheGame) {
    const std::string swapped = "PlayerRace = 3, 2, 1, 4, 5, 6, 7, 8, 9, 10, 11\r\n";
    struct Case {
        const char* what;
        std::string pconfig;
        std::vector<SampleShip> ships;
        uint16_t hullTech1;  // the tech level of hull 1
        const char* message;
    };
    const Case cases[] = {
        {"no PlayerRace", "", {{1, 1, 1}, {2, 3, 1}}, 1, nullptr},
        {"every player its own race",
         "PlayerRace = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11\r\n",
         {{1, 1, 1}, {2, 3, 1}},
         1,
         nullptr},
        {"players 1 and 3 swapped, both with ships",
         swapped,
         {{1, 1, 1}, {2, 3, 1}, {3, 2, 1}},
         1,
         "navrank names each row of its table by player number, not by PlayerRace: player 1 "
         "(race 3, Calvessan) is shown as Aurelian; player 3 (race 1, Aurelian) is shown as "
         "Calvessan"},
        {"only player 3 has ships",
         swapped,
         {{7, 3, 1}},
         1,
         "navrank names each row of its table by player number, not by PlayerRace: player 3 "
         "(race 1, Aurelian) is shown as Calvessan"},
        {"the players of another race have no ships", swapped, {{1, 2, 1}, {2, 4, 1}}, 1, nullptr},
        // Left out of the scores, so navrank lists no row for player 1.
        {"player 1's ships are all left out", swapped, {{1, 1, 1}}, 11, nullptr},
    };
    for (const Case& c : cases) {
        SampleGame sample = MakeSmallGame();
        sample.Pconfig += c.pconfig;
        sample.Ships = c.ships;
        sample.HullTech[1] = c.hullTech1;
        TestGame g(sample);
        std::vector<Problem> problems = CheckGame(g.path());
        std::vector<const Problem*> labels;
        for (const Problem& p : problems)
            if (p.Code == "player-race-label") labels.push_back(&p);
        if (!c.message) {
            EXPECT_TRUE(labels.empty()) << c.what << "\n" << Described(problems);
            continue;
        }
        ASSERT_EQ(labels.size(), 1u) << c.what << "\n" << Described(problems);
        EXPECT_EQ(labels[0]->Level, hkcmd::SEVERITY_WARNING);
        EXPECT_EQ(labels[0]->File, "pconfig.src");
        EXPECT_EQ(labels[0]->Message, c.message) << c.what;
    }
}

// A name from race.nm goes to a terminal as glyphs, to files and pipes as
// it is (in UTF-8), and into JSON escaped.
TEST(CheckPlayerRaces, ANameWithControlBytesCannotDriveTheTerminal) {
    SampleGame sample = MakeSmallGame();
    sample.Pconfig += "PlayerRace = 3, 2, 1, 4, 5, 6, 7, 8, 9, 10, 11\r\n";
    sample.Ships = {{1, 1, 1}};
    sample.Adjectives[3] = "Cal\x1B[2J\x82";
    TestGame g(sample);
    CheckRequest request;
    request.GameDir = request.RootDir = g.path();
    std::vector<Problem> problems;
    hkcmd::Check(request, &problems);
    const std::string plain = hkcmd::FormatCheckReport(request, problems);
    EXPECT_NE(plain.find("(race 3, Cal\x1B[2J\xC3\xA9)"), std::string::npos) << plain;
    request.OutputToTerminal = 1;
    const std::string shown = hkcmd::FormatCheckReport(request, problems);
    EXPECT_EQ(shown.find('\x1B'), std::string::npos) << shown;
    EXPECT_NE(shown.find("(race 3, Cal\xE2\x86\x90[2J\xC3\xA9)"), std::string::npos) << shown;
    request.Json = true;
    const Json j = Json::Parse(hkcmd::FormatCheckReport(request, problems));
    const std::string message = j["problems"][0]["message"].String();
    EXPECT_NE(message.find("Cal\x1B[2J\xC3\xA9"), std::string::npos) << message;
}

// ---- The report: errors first, folded warnings, the summary -----------------

Problem Warning(const std::string& file, const std::string& code, unsigned n) {
    return Problem{hkcmd::SEVERITY_WARNING, file, code, "ship", n, "thing " + std::to_string(n)};
}
Problem Error(const std::string& file, const std::string& code, unsigned n) {
    return Problem{hkcmd::SEVERITY_ERROR, file, code, "line", n, "bad " + std::to_string(n)};
}
std::string Line(const Problem& p) { return hkcmd::FormatProblems({p}, false); }

TEST(CheckReport, AWarningCodeBeyondTenInOneFileIsFoldedIntoOneLine) {
    ASSERT_EQ(kTallyLeftOutKept, 10u);
    struct Case {
        const char* what;
        std::vector<Problem> problems;
        std::vector<std::string> lines;  // without their line feeds; "#k": problem k's line
    };
    auto many = [](const std::string& file, const std::string& code, unsigned n,
                   unsigned first = 1) {
        std::vector<Problem> out;
        for (unsigned i = first; i < first + n; ++i) out.push_back(Warning(file, code, i));
        return out;
    };
    auto joined = [](std::vector<std::vector<Problem>> parts) {
        std::vector<Problem> out;
        for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    auto firstOf = [](unsigned from, unsigned n) {
        std::vector<std::string> out;
        for (unsigned k = from; k < from + n; ++k) out.push_back("#" + std::to_string(k));
        return out;
    };
    auto plus = [](std::vector<std::string> a, std::vector<std::string> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<Problem> interleaved;
    for (unsigned i = 1; i <= 12; ++i) {
        interleaved.push_back(Warning("ship.hst", "left-out", i));
        interleaved.push_back(Warning("ship.hst", "ship-engine", i));
    }
    std::vector<std::string> interleavedLines;
    for (unsigned k = 0; k < 20; ++k) {
        interleavedLines.push_back("#" + std::to_string(k));
        if (k == 18) interleavedLines.push_back("... and 2 more left-out warnings in ship.hst");
    }
    interleavedLines.push_back("... and 2 more ship-engine warnings in ship.hst");
    interleavedLines.push_back("0 errors, 24 warnings in G");
    const Case cases[] = {
        {"nothing", {}, {"no problems in G"}},
        {"one warning", many("ship.hst", "left-out", 1), {"#0", "0 errors, 1 warning in G"}},
        {"one error", {Error("pconfig.src", "bad-line", 3)}, {"#0", "1 error, 0 warnings in G"}},
        {"ten: all shown", many("ship.hst", "left-out", 10),
         plus(firstOf(0, 10), {"0 errors, 10 warnings in G"})},
        {"eleven: ten and one more", many("ship.hst", "left-out", 11),
         plus(firstOf(0, 10),
              {"... and 1 more left-out warning in ship.hst", "0 errors, 11 warnings in G"})},
        {"one error under ninety",
         joined({{Error("ship.hst", "load-failed", 1)},
                 many("bdata.hst", "starbase-owner-mismatch", 90)}),
         plus(firstOf(0, 11), {"... and 80 more starbase-owner-mismatch warnings in bdata.hst",
                               "1 error, 90 warnings in G"})},
        {"two files with the same code, each folded on its own",
         joined({many("a.hst", "left-out", 11), many("b.hst", "left-out", 12)}),
         plus(plus(firstOf(0, 10), {"... and 1 more left-out warning in a.hst"}),
              plus(firstOf(11, 10),
                   {"... and 2 more left-out warnings in b.hst", "0 errors, 23 warnings in G"}))},
        {"two codes of one file, each folded after its tenth", interleaved, interleavedLines},
        {"errors are never folded",
         joined({{Error("pconfig.src", "bad-line", 1), Error("pconfig.src", "bad-line", 2),
                  Error("pconfig.src", "bad-line", 3), Error("pconfig.src", "bad-line", 4),
                  Error("pconfig.src", "bad-line", 5), Error("pconfig.src", "bad-line", 6),
                  Error("pconfig.src", "bad-line", 7), Error("pconfig.src", "bad-line", 8),
                  Error("pconfig.src", "bad-line", 9), Error("pconfig.src", "bad-line", 10),
                  Error("pconfig.src", "bad-line", 11)}}),
         plus(firstOf(0, 11), {"11 errors, 0 warnings in G"})},
    };
    for (const Case& c : cases) {
        CheckRequest request;
        request.GameDir = "G";
        std::string want;
        for (const std::string& line : c.lines)
            want += line[0] == '#' ? Line(c.problems[std::stoul(line.substr(1))]) : line + "\n";
        EXPECT_EQ(hkcmd::FormatCheckReport(request, c.problems), want) << c.what;
        // JSON keeps every problem and counts them.
        request.Json = true;
        const Json j = Json::Parse(hkcmd::FormatCheckReport(request, c.problems));
        size_t errors = 0;
        for (const Problem& p : c.problems) errors += p.Level == hkcmd::SEVERITY_ERROR;
        EXPECT_EQ(j.Keys(), (std::vector<std::string>{"game", "errors", "warnings", "problems"}))
            << c.what;
        EXPECT_EQ(j["game"], "G") << c.what;
        EXPECT_EQ(j["errors"], errors) << c.what;
        EXPECT_EQ(j["warnings"], c.problems.size() - errors) << c.what;
        EXPECT_EQ(j["problems"], Json::Parse(hkcmd::FormatProblems(c.problems, true))) << c.what;
    }
}

// The game of the report that asked for all this: ship.hst cut, starbases
// on other players' planets.
TEST(CheckReport, TheErrorComesFirstAndTheLastLineSumsUp) {
    SampleGame sample = MakeFullGame();
    sample.Pconfig = "% korvan\r\nGameName = " + std::string(40, 'n') + "\r\n";  // a warning
    TestGame g(sample);
    for (uint16_t n = 1; n <= 90; ++n) {
        PutPlanet(g, n, 1, n);
        PutBase(g, n, 2);
    }
    g.dir().Resize("ship.hst", 1200);
    CheckRequest request;
    request.GameDir = request.RootDir = g.path();
    std::vector<Problem> problems;
    EXPECT_EQ(hkcmd::Check(request, &problems), hkcmd::kStatusProblems);
    ASSERT_GT(problems.size(), 12u);
    EXPECT_EQ(problems[0].Code, "load-failed");
    EXPECT_EQ(problems[1].Code, "load-message");
    size_t mismatches = 0;
    for (size_t i = 1; i < problems.size(); ++i) {
        EXPECT_EQ(problems[i].Level, hkcmd::SEVERITY_WARNING) << i;
        mismatches += problems[i].Code == "starbase-owner-mismatch";
    }
    ASSERT_GE(mismatches, 90u);
    const std::string text = hkcmd::FormatCheckReport(request, problems);
    EXPECT_EQ(text.rfind("ship.hst: error: Can't read file 'ship.hst': 1200 bytes, but ", 0), 0u)
        << text;
    EXPECT_NE(text.find("\n... and " + std::to_string(mismatches - 10) +
                        " more starbase-owner-mismatch warnings in bdata.hst\n"),
              std::string::npos)
        << text;
    const std::string last =
        "1 error, " + std::to_string(problems.size() - 1) + " warnings in " + g.path() + "\n";
    EXPECT_EQ(text.substr(text.size() - last.size()), last) << text;
}

// Every form of the JSON report, over sound and damaged games, against the
// schema that docs/ publishes.
TEST(CheckReport, EveryJsonReportValidates) {
    const std::string python = PYTHON_BINARY;
    if (python.empty()) GTEST_SKIP() << "no python3";
    std::string schema = DUMP_SCHEMA;
    schema.replace(schema.rfind("dump.schema.json"), std::string("dump.schema.json").size(),
                   "check.schema.json");
    GameDir out;
    int n = 0;
    auto keep = [&](const TestGame& g) {
        CheckRequest request;
        request.GameDir = request.RootDir = g.path();
        request.Json = true;
        std::vector<Problem> problems;
        hkcmd::Check(request, &problems);
        out.WriteText("check-" + std::to_string(n++) + ".json",
                      hkcmd::FormatCheckReport(request, problems));
    };
    keep(TestGame(MakeSampleGame(60)));
    keep(TestGame(MakeFullGame()));
    const char* const files[] = {"pconfig.src", "ship.hst", "gen.hst", "wormhole.txt"};
    for (const char* file : files) {
        TestGame g(MakeSampleGame(30));
        g.dir().Resize(file, 7);
        keep(g);
    }
    ChildResult r = RunProgram({python, DUMP_VALIDATOR, schema, out.path()});
    if (r.status == 2) GTEST_SKIP() << r.out;
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(std::to_string(n) + " documents, 0 invalid"), std::string::npos) << r.out;
}

// ---- Each file opened once --------------------------------------------------

// check opens exactly the files navrank's load opens, each as often: the
// loader's own opening is the only one.
TEST(CheckOpens, EachFileIsOpenedOnlyByItsLoader) {
    for (const SampleGame& sample : {MakeSampleGame(100), MakeSmallGame()}) {
        TestGame g(sample);
        hkcmd::RestartKit(g.path(), g.path());
        unsigned long before = GameFilesOpenedForTesting();
        ASSERT_EQ(hkcmd::RunGuarded([] { return LoadGlobalData() && LoadGameData(); }, nullptr), 1);
        const unsigned long navrank = GameFilesOpenedForTesting() - before;
        hkcmd::RestartKitWithoutGame();
        before = GameFilesOpenedForTesting();
        std::vector<Problem> problems = CheckGame(g.path());
        EXPECT_TRUE(problems.empty()) << Described(problems);
        EXPECT_EQ(GameFilesOpenedForTesting() - before, navrank);
        EXPECT_GE(navrank, 10u);
    }
    // A file navrank does not read is looked at once, to say so.
    TestGame off(MakeSampleGame(20));
    off.Text("pconfig.src", "AllowWormholes = No\r\n");
    const unsigned long before = GameFilesOpenedForTesting();
    std::vector<Problem> problems = CheckGame(off.path());
    EXPECT_EQ(Identified(problems), (std::vector<Found>{{"not-read", "wormhole.txt", "", 0}}));
    EXPECT_EQ(GameFilesOpenedForTesting() - before, 18u);
}

}  // namespace
