// A directory, FIFO, socket or device in an input's place is read as a file
// whose every read fails: each loader's own read-error path, never a wait, and
// hostkit check says what navrank does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hkcmd/command.h"
#include "tests/support/damage.h"
#include "tests/support/fixture.h"
#include "tests/support/isolate.h"
#include "tools/samplegame.h"

namespace {

constexpr const char* kLoading = "loading data...\r\n";
constexpr const char* kScoring = "generating scores...\r\n";

struct NavrankRun {
    int status;
    std::string out, log;
    std::vector<std::string> messages;  // the lines between loading and scoring
};

// A hang would be the fault; the alarm only turns one into a failed test.
NavrankRun Navrank(const std::string& game, const std::string& root) {
    GameDir cwd;
    ChildResult r = RunProgramWith({NavrankBinary(), game, root}, cwd.path(),
                                   ProgramOptions{"", [] { alarm(60); }});
    EXPECT_EQ(r.err, "");
    NavrankRun run{r.status, r.out, "", {}};
    FILE* log = fopen((game + "/NAVRANK.LOG").c_str(), "rb");
    if (log) {
        char block[4096];
        for (size_t n; (n = fread(block, 1, sizeof block, log)) > 0;) run.log.append(block, n);
        fclose(log);
    }
    size_t at = r.out.find(kLoading);
    if (at == std::string::npos) return run;
    at += strlen(kLoading);
    const size_t end = r.out.find(kScoring, at);
    const std::string part = r.out.substr(at, end == std::string::npos ? end : end - at);
    for (size_t from = 0, nl; (nl = part.find("\r\n", from)) != std::string::npos; from = nl + 2)
        run.messages.push_back(part.substr(from, nl - from));
    return run;
}

std::vector<std::string> Parts(const std::string& message) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = message.find("; ", start)) != std::string::npos; start = at + 2)
        parts.push_back(message.substr(start, at - start));
    parts.push_back(message.substr(start));
    return parts;
}

// check's verdict on the game: an error exactly when navrank failed, and the
// file's problem under not-a-file in navrank's words.
void ExpectCheckAgrees(const std::string& game, const std::string& root, const std::string& file,
                       const NavrankRun& navrank) {
    hkcmd::CheckRequest request;
    request.GameDir = game;
    request.RootDir = root;
    std::vector<hkcmd::Problem> problems;
    alarm(60);
    hkcmd::Check(request, &problems);
    alarm(0);
    const std::string listed = hkcmd::FormatProblems(problems, false);
    const hkcmd::Problem* error = nullptr;
    const hkcmd::Problem* mine = nullptr;
    for (const hkcmd::Problem& p : problems) {
        if (!error && p.Level == hkcmd::SEVERITY_ERROR) error = &p;
        if (!mine && p.File == file && p.Code == "not-a-file") mine = &p;
    }
    ASSERT_NE(mine, nullptr) << listed;
    EXPECT_EQ(error != nullptr, navrank.status != 0) << listed;
    EXPECT_EQ(mine->Level == hkcmd::SEVERITY_ERROR, navrank.status != 0) << listed;
    if (error) {
        EXPECT_EQ(error, mine) << listed;
    }
    // Where navrank says nothing (a turn header read as missing), check
    // speaks in words of its own.
    if (navrank.messages.empty()) return;
    for (const std::string& part : Parts(mine->Message))
        EXPECT_NE(navrank.out.find(part), std::string::npos) << part << "\n" << navrank.out;
}

// The sample game: wormholes on, a turn header and its auxdata.hst, and a
// hullfunc.txt.
SampleGame Sample() {
    SampleGame g = MakeSampleGame(20);
    g.HullFunctions = "Hull = 1\r\nFunction = Cloak\r\nPlayersAllowed = 1\r\n";
    return g;
}

const std::string kGlobal = "Error: Unable to read global game data";
const std::string kGame = "Error: Unable to read game data files";

struct Input {
    const char* file;
    int status;
    std::vector<std::string> messages;
};

const Input kInputs[] = {
    {"beamspec.dat", 255, {"Error: Can't read file 'beamspec.dat'", kGlobal}},
    {"torpspec.dat", 255, {"Error: Can't read file 'torpspec.dat'", kGlobal}},
    {"race.nm", 255, {"Error: Can't read file 'race.nm'", kGlobal}},
    {"hullspec.dat", 255, {"Error: Can't read HULLSPEC.DAT file", kGlobal}},
    {"engspec.dat", 255, {"Error: Can't read file 'engspec.dat'", kGlobal}},
    {"truehull.dat", 255, {"Error: Can't read file 'truehull.dat'", kGlobal}},
    {"xyplan.dat", 255, {"Error: Can't read file 'xyplan.dat'", kGlobal}},
    {"planet.nm", 255, {"Error: Can't read file 'planet.nm'", kGlobal}},
    {"pconfig.src", 255, {"Error: pconfig.src: unable to read file at line 1"}},
    // Read as missing: no message, and auxdata.hst is not read.
    {"nextturn.hst", 0, {}},
    // The leading word and the first record: two failed reads.
    {"pdata.hst",
     255,
     {"Error: Can't read file 'pdata.hst'", "Error: Can't read file 'pdata.hst'", kGame}},
    {"ship.hst",
     255,
     {"Error: Can't read file 'ship.hst'", "Error: Can't read file 'ship.hst'", kGame}},
    {"bdata.hst",
     255,
     {"Error: Can't read file 'bdata.hst'", "Error: Can't read file 'bdata.hst'", kGame}},
    {"mines.hst", 255, {"Error: Can't read file 'mines.hst'", kGame}},
    {"gen.hst", 255, {"Error: Can't read file 'gen.hst'", kGame}},
    {"wormhole.txt", 255, {"Error: Error in reading 'wormhole.txt'", ""}},
    {"auxdata.hst", 255, {"Error: Unable to read from file 'auxdata.hst'", kGame}},
    // The run goes on without hull functions: the file was found.
    {"hullfunc.txt", 0, {"Error: Can't read from hullfunc.txt"}},
};

// A run that goes on gives what the game without the file gives, but for
// the messages.
std::string WithoutMessages(std::string out, const std::vector<std::string>& messages) {
    for (const std::string& m : messages) {
        const size_t at = out.find(m + "\r\n");
        if (at != std::string::npos) out.erase(at, m.size() + 2);
    }
    return out;
}

TEST(NonRegularInputs, EachLoaderTakesItsOwnReadErrorPath) {
    for (const Input& input : kInputs) {
        GameDir absent;
        ASSERT_TRUE(WriteSampleGame(absent.path(), Sample()));
        std::remove(absent.File(input.file).c_str());
        const NavrankRun without = Navrank(absent.path(), absent.path());
        for (OddKind kind : kOddKinds) {
            SCOPED_TRACE(std::string(kOddKindNames[kind]) + " as " + input.file);
            GameDir dir;
            ASSERT_TRUE(WriteSampleGame(dir.path(), Sample()));
            ASSERT_TRUE(PutOddFile(dir.File(input.file), kind));
            const NavrankRun run = Navrank(dir.path(), dir.path());
            EXPECT_EQ(run.status, input.status) << run.out;
            EXPECT_EQ(run.messages, input.messages) << run.out;
            // The log from its first line on holds what the screen does.
            const size_t loading = run.out.find(kLoading);
            ASSERT_NE(loading, std::string::npos) << run.out;
            EXPECT_EQ(run.log, run.out.substr(loading));
            if (input.status == 0) {
                EXPECT_EQ(WithoutMessages(run.out, input.messages),
                          WithoutMessages(without.out, {}));
                EXPECT_NE(run.out.find(kScoring), std::string::npos);
            }
            ExpectCheckAgrees(dir.path(), dir.path(), input.file, run);
        }
    }
}

// The search stops at whatever stands first in its order, as at a file it
// could open: game directory before root, the name before its capitals.
TEST(NonRegularInputs, StandFirstInTheSearchAndHideWhatComesAfter) {
    struct Case {
        const char* what;
        const char* inGame;  // made a directory in the game directory, if set
        const char* inRoot;  // made a directory in the root directory, if set
        const char* check;   // the file check names
        int status;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"beamspec.dat in the game directory",
         "beamspec.dat",
         nullptr,
         "beamspec.dat",
         255,
         {"Error: Can't read file 'beamspec.dat'", kGlobal}},
        {"BEAMSPEC.DAT in the game directory",
         "BEAMSPEC.DAT",
         nullptr,
         "beamspec.dat",
         255,
         {"Error: Can't read file 'beamspec.dat'", kGlobal}},
        {"xyplan.dat in the root directory",
         nullptr,
         "xyplan.dat",
         "xyplan.dat",
         255,
         {"Error: Can't read file 'xyplan.dat'", kGlobal}},
        {"hullfunc.txt in the game directory",
         "hullfunc.txt",
         nullptr,
         "hullfunc.txt",
         0,
         {"Error: Can't read from hullfunc.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameDir game;
        GameDir root;
        ASSERT_TRUE(WriteHostFiles(game.path(), Sample()));
        ASSERT_TRUE(WriteSpecFiles(root.path(), Sample()));
        root.WriteText("hullfunc.txt", "Hull = 1\r\nFunction = Cloak\r\n");
        std::remove(game.File("hullfunc.txt").c_str());
        if (c.inGame) {
            ASSERT_TRUE(PutOddFile(game.File(c.inGame), ODD_DIRECTORY));
        }
        if (c.inRoot) {
            ASSERT_TRUE(PutOddFile(root.File(c.inRoot), ODD_DIRECTORY));
        }
        const NavrankRun run = Navrank(game.path(), root.path());
        EXPECT_EQ(run.status, c.status) << run.out;
        EXPECT_EQ(run.messages, c.messages) << run.out;
        ExpectCheckAgrees(game.path(), root.path(), c.check, run);
    }
    // The name as asked for comes before its capitals.
    GameDir game;
    ASSERT_TRUE(WriteSampleGame(game.path(), Sample()));
    ASSERT_TRUE(PutOddFile(game.File("BEAMSPEC.DAT"), ODD_DIRECTORY));
    const NavrankRun run = Navrank(game.path(), game.path());
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(run.messages.empty()) << run.out;
}

// Files navrank does not read stay unread, whatever stands in their place.
TEST(NonRegularInputs, AreNotReadWhereNavrankReadsNothing) {
    struct Case {
        const char* file;
        const char* remove;  // what makes navrank skip the file
        const char* config;
    };
    const Case cases[] = {
        {"wormhole.txt", nullptr, "AllowWormholes = No\r\n"},
        {"auxdata.hst", "nextturn.hst", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        GameDir dir;
        ASSERT_TRUE(WriteSampleGame(dir.path(), Sample()));
        if (c.remove) std::remove(dir.File(c.remove).c_str());
        if (c.config) dir.WriteText("pconfig.src", c.config);
        ASSERT_TRUE(PutOddFile(dir.File(c.file), ODD_FIFO));
        const NavrankRun run = Navrank(dir.path(), dir.path());
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_TRUE(run.messages.empty()) << run.out;
        hkcmd::CheckRequest request;
        request.GameDir = request.RootDir = dir.path();
        std::vector<hkcmd::Problem> problems;
        alarm(60);
        hkcmd::Check(request, &problems);
        alarm(0);
        int notRead = 0;
        for (const hkcmd::Problem& p : problems) {
            EXPECT_EQ(p.Level, hkcmd::SEVERITY_WARNING) << hkcmd::FormatProblems(problems, false);
            notRead += p.File == c.file && p.Code == "not-read";
        }
        EXPECT_EQ(notRead, 1) << hkcmd::FormatProblems(problems, false);
    }
}

}  // namespace
