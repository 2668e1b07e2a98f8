// check reports an error exactly when navrank would not score the game, and
// its first error is navrank's own message: over every generated, full and
// damaged game these tests can make, against the built navrank.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/core/doscvt.h"
#include "kit/data/beamspec.h"
#include "kit/data/gen.h"
#include "kit/data/hostio.h"
#include "kit/data/hullspec.h"
#include "kit/data/mines.h"
#include "kit/data/planet.h"
#include "kit/data/ship.h"
#include "kit/data/starbase.h"
#include "kit/data/xyplan.h"
#include "kit/ext/auxdata.h"
#include "tests/hkcmd/cmd/cmdtest.h"
#include "tests/support/damage.h"
#include "tests/support/isolate.h"

using namespace hostkit;
using hkcmd::Problem;

namespace {

const char* const kFiles[] = {
    "beamspec.dat", "torpspec.dat", "race.nm",     "hullspec.dat", "engspec.dat", "truehull.dat",
    "xyplan.dat",   "planet.nm",    "pconfig.src", "nextturn.hst", "pdata.hst",   "ship.hst",
    "bdata.hst",    "mines.hst",    "gen.hst",     "wormhole.txt", "auxdata.hst", "hullfunc.txt"};

std::vector<std::string> Parts(const std::string& message) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = message.find("; ", start)) != std::string::npos; start = at + 2)
        parts.push_back(message.substr(start, at - start));
    parts.push_back(message.substr(start));
    return parts;
}

// A captured message's escapes as navrank's console has them: a carriage
// return or line feed ends the line (CR LF in text mode), other bytes as is.
std::string AsNavrankWrites(const std::string& message) {
    std::string out;
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] != '\\' || i + 1 == message.size()) {
            out += message[i];
            continue;
        }
        const char next = message[++i];
        if (next == 'r' || next == 'n')
            out += "\r\n";
        else if (next == 't')
            out += '\t';
        else if (next == 'x' && i + 2 < message.size())
            out += static_cast<char>(std::stoi(message.substr(i + 1, 2), nullptr, 16)), i += 2;
        else
            out += next;
    }
    return out;
}

// Runs check, then navrank (which writes its log into the game), and
// compares their verdicts.
void ExpectSameVerdict(const std::string& game, const std::string& root, const std::string& what,
                       bool scoreFile = false) {
    hkcmd::CheckRequest request;
    request.RootDir = root;
    request.ScoreFile = scoreFile;
    std::vector<Problem> problems = CheckGame(game, request);
    const Problem* firstError = nullptr;
    for (const Problem& p : problems) {
        if (p.Level == hkcmd::SEVERITY_ERROR) {
            firstError = &p;
            break;
        }
    }
    std::vector<std::string> argv = {NavrankBinary()};
    if (scoreFile) argv.push_back("-f");
    argv.push_back(game);
    argv.push_back(root);
    GameDir cwd;
    // A hang would be the fault; the alarm only turns one into a failure.
    ChildResult r = RunProgramWith(argv, cwd.path(), ProgramOptions{"", [] { alarm(60); }});
    ASSERT_TRUE(r.status == 0 || r.status == 255) << what << ": status " << r.status;
    EXPECT_EQ(firstError != nullptr, r.status != 0) << what << "\nnavrank:\n"
                                                    << r.out << "check:\n"
                                                    << Described(problems);
    if (!firstError || r.status == 0) return;
    for (const std::string& part : Parts(AsNavrankWrites(firstError->Message)))
        EXPECT_NE(r.out.find(part), std::string::npos)
            << what << ": navrank does not say \"" << part << "\"\n"
            << r.out;
}

void ExpectSameVerdict(const TestGame& g, const std::string& what, bool scoreFile = false) {
    ExpectSameVerdict(g.path(), g.path(), what, scoreFile);
}

SampleGame Wrapping(SampleGame g) {
    const std::string off = "AllowWraparoundMap = No";
    g.Pconfig.replace(g.Pconfig.find(off), off.size(),
                      "AllowWraparoundMap = Yes\r\nWraparoundRectangle = 1000, 1000, 3000, 3000");
    return g;
}

TEST(CheckAgreesWithNavrank, OnGeneratedAndFullGames) {
    SampleGame upper = MakeSampleGame(200, 5);
    upper.UpperCaseNames = 1;
    SampleGame oddShips = MakeSampleGame(100, 9);
    oddShips.Ships.push_back({401, 12, 1});
    oddShips.Ships.push_back({402, 2, 300});
    oddShips.HullTech[5] = 11;
    oddShips.Ships.push_back({403, 2, 5});
    SampleGame named = MakeSampleGame(50);
    named.HullFunctions = "Hull = freighter\r\nFunction = cloak\r\nRacesAllowed = 2 +3\r\n";
    SampleGame wormholesOff = MakeSampleGame(50);
    wormholesOff.Pconfig = "AllowWormholes = No\r\n";
    wormholesOff.Wormholes = "nonsense\r\n";
    SampleGame noTurn = MakeSampleGame(50);
    noTurn.WithTurnHeader = 0;
    const SampleGame games[] = {MakeSmallGame(),
                                MakeSampleGame(0),
                                MakeSampleGame(300),
                                MakeSampleGame(500, 77),
                                Wrapping(MakeSampleGame(300, 3)),
                                MakeFullGame(),
                                upper,
                                oddShips,
                                named,
                                wormholesOff,
                                noTurn};
    int n = 0;
    for (const SampleGame& sample : games) {
        TestGame g(sample);
        ExpectSameVerdict(g, "game " + std::to_string(n++));
    }
    // The specification files in the root directory only, and with no root.
    GameDir game;
    GameDir root;
    ASSERT_TRUE(WriteHostFiles(game.path(), MakeSampleGame(100)));
    ASSERT_TRUE(WriteSpecFiles(root.path(), MakeSampleGame(100)));
    ExpectSameVerdict(game.path(), root.path(), "files in the root");
    ExpectSameVerdict(game.path(), root.File("missing"), "no root");
    ExpectSameVerdict(root.File("missing"), root.path(), "no game directory");
}

TEST(CheckAgreesWithNavrank, OnRandomlyDamagedFiles) {
    Random rnd{12345};
    for (uint32_t run = 0; run < 90; ++run) {
        SampleGame sample = MakeSampleGame(120, run);
        if (run % 3 == 0) sample = Wrapping(sample);
        TestGame g(sample);
        const std::string file = kFiles[run % std::size(kFiles)];
        g.dir().WriteBytes(file, Damage(g.dir().ReadBytes(file), rnd));
        ExpectSameVerdict(g, file + " run " + std::to_string(run));
    }
}

TEST(CheckAgreesWithNavrank, OnFilesCutAtRecordEdgesAndMissing) {
    struct Binary {
        const char* file;
        size_t header, record;
    };
    const Binary binaries[] = {
        {"beamspec.dat", 0, LayoutFileSize(BeamSpecLayout)},
        {"hullspec.dat", 0, LayoutFileSize(HullSpecLayout)},
        {"race.nm", 0, 62},
        {"xyplan.dat", 0, LayoutFileSize(PlanetLocationLayout)},
        {"planet.nm", 0, 20},
        {"truehull.dat", 0, 40},
        {"nextturn.hst", 0, LayoutFileSize(TurnHeaderLayout)},
        {"pdata.hst", 2, LayoutFileSize(PlanetRecordLayout)},
        {"ship.hst", 2, LayoutFileSize(ShipRecordLayout)},
        {"bdata.hst", 2, LayoutFileSize(StarbaseRecordLayout)},
        {"mines.hst", 0, LayoutFileSize(MinefieldRecordLayout)},
        {"gen.hst", 0, LayoutFileSize(GameHeaderLayout)},
        {"auxdata.hst", 22, 1},
    };
    TestGame fresh(MakeSampleGame(200));
    for (const Binary& b : binaries) {
        const size_t size = fresh.dir().ReadBytes(b.file).size();
        for (size_t keep : {size_t{0}, size_t{1}, b.header, b.header + b.record - 1,
                            b.header + b.record, size - 1, size + 1}) {
            TestGame g(MakeSampleGame(200));
            if (keep > size) {
                Bytes bytes = g.dir().ReadBytes(b.file);
                bytes.push_back(0x5A);
                g.dir().WriteBytes(b.file, bytes);
            } else {
                g.dir().Resize(b.file, keep);
            }
            ExpectSameVerdict(g, std::string(b.file) + " cut at " + std::to_string(keep));
        }
    }
    for (const char* file : kFiles) {
        TestGame g(MakeSampleGame(100));
        g.Remove(file);
        ExpectSameVerdict(g, std::string(file) + " removed");
    }
}

TEST(CheckAgreesWithNavrank, OnOddThingsInEveryPlace) {
    std::vector<std::string> places(std::begin(kFiles), std::end(kFiles));
    places.push_back("NAVRANK.LOG");
    places.push_back("NAVRANK.TXT");
    for (OddKind kind : kOddKinds) {
        for (const std::string& place : places) {
            for (bool scoreFile : {false, true}) {
                TestGame g(MakeSampleGame(20));
                ASSERT_TRUE(PutOddFile(g.dir().File(place), kind));
                ExpectSameVerdict(g, std::string(kOddKindNames[kind]) + " as " + place, scoreFile);
            }
        }
    }
}

TEST(CheckAgreesWithNavrank, OnBadLinesOfTheTextFiles) {
    struct Case {
        const char* file;
        const char* text;
        const char* config;  // pconfig.src, when it matters
    };
    const Case cases[] = {
        {"pconfig.src", "ScanRange = 300\r\nScanRange = 300\r\n", nullptr},
        {"pconfig.src", "# only a comment\r\n", nullptr},
        {"pconfig.src", "GameName = a name much longer than the thirty-one of its field\r\n",
         nullptr},
        {"hullfunc.txt", "Hull = 1\r\nFunction = 99\r\n", nullptr},
        {"hullfunc.txt", "%other\r\nHull = 999\r\n", nullptr},
        {"wormhole.txt", "1 2 3\r\n", "AllowWormholes = Yes\r\n"},
        {"wormhole.txt", "1 2 3\r\n", "AllowWormholes = No\r\n"},
        {"wormhole.txt", "10001 1 1 1 1 1\r\n", nullptr},
        {"pconfig.src", "ScanRange = 5\r6\r\n", nullptr},
        {"pconfig.src", "ScanRange = \x1B[2J\\5\r\n", nullptr},
    };
    for (const Case& c : cases) {
        TestGame g(MakeSampleGame(40));
        g.Text(c.file, c.text);
        if (c.config) g.Text("pconfig.src", c.config);
        ExpectSameVerdict(g, std::string(c.file) + ": " + c.text);
    }
}

}  // namespace
