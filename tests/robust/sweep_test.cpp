// Sweeps: every binary file of a game cut to each length, in-process through
// its loader and through whole navrank runs, and a complete run with its
// n-th allocation failing for every n.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/navrank.h"
#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/message.h"
#include "kit/data/beamspec.h"
#include "kit/data/engspec.h"
#include "kit/data/gen.h"
#include "kit/data/hostio.h"
#include "kit/data/hullspec.h"
#include "kit/data/mines.h"
#include "kit/data/planet.h"
#include "kit/data/planetnm.h"
#include "kit/data/racename.h"
#include "kit/data/ship.h"
#include "kit/data/starbase.h"
#include "kit/data/torpspec.h"
#include "kit/data/xyplan.h"
#include "kit/ext/auxdata.h"
#include "tests/support/fixture.h"
#include "tests/support/isolate.h"
#include "tests/support/kittest.h"
#include "tools/samplegame.h"

using namespace hostkit;

namespace {

std::jmp_buf FatalReturn;

void LeaveOnFatal(int) { std::longjmp(FatalReturn, 1); }

// The loader's result, or -1 when it ended through the fatal hook.
int LoadThroughHook(int (*load)()) {
    if (setjmp(FatalReturn) != 0) return -1;
    return load();
}

struct BinaryFile {
    const char* name;
    size_t header;        // bytes before the first record
    size_t record;        // bytes per record
    size_t needed;        // the shortest length that loads
    const char* message;  // what a shorter file reports; null: nothing
    int (*load)();
};

uint16_t Word1, Word2;

// The cuts of the sample game's files: a file of up to 5,000 bytes at every
// length; a longer one at every length of its first two and last two records
// and at three lengths around each record boundary (auxdata.hst in steps of
// 167 bytes), which keeps the sweep linear in the file's size.
const BinaryFile kBinaryFiles[] = {
    {"beamspec.dat", 0, 36, 360, "Error: Can't read file 'beamspec.dat'", LoadBeamSpecs},
    {"torpspec.dat", 0, 38, 380, "Error: Can't read file 'torpspec.dat'", LoadTorpedoSpecs},
    {"engspec.dat", 0, 66, 594, "Error: Can't read file 'engspec.dat'", LoadEngineSpecs},
    {"hullspec.dat", 0, 60, 6300, "Error: Can't read HULLSPEC.DAT file", LoadHullSpecs},
    {"truehull.dat", 0, 40, 440, "Error: Can't read file 'truehull.dat'", LoadTrueHulls},
    {"xyplan.dat", 0, 6, 3000, "Error: Can't read file 'xyplan.dat'", LoadPlanetCoordinates},
    {"planet.nm", 0, 20, 10000, "Error: Can't read file 'planet.nm'", LoadPlanetNames},
    {"race.nm", 0, 682, 682, "Error: Can't read file 'race.nm'", LoadRaceNames},
    {"pdata.hst", 2, 85, 42502, "Error: Can't read file 'pdata.hst'",
     [] { return LoadPlanets(&Word1); }},
    {"ship.hst", 2, 107, 53502, "Error: Can't read file 'ship.hst'",
     [] { return LoadShips(&Word1); }},
    // The trailing word is optional.
    {"bdata.hst", 2, 156, 78002, "Error: Can't read file 'bdata.hst'",
     [] { return LoadStarbases(&Word1, &Word2); }},
    {"mines.hst", 0, 12, 6000, "Error: Can't read file 'mines.hst'", LoadMinefields},
    {"gen.hst", 0, 288, 288, "Error: Can't read file 'gen.hst'", LoadGameHeader},
    {"nextturn.hst", 0, 20, 20, nullptr, LoadTurnHeader},
    {"auxdata.hst", 0, 167, AuxDataFileSize, "Error: Unable to read from file 'auxdata.hst'",
     [] {
         TurnHeaderMissing = 0;
         LoadTurnHeader();
         return LoadAuxData();
     }},
};

std::vector<size_t> CutLengths(const BinaryFile& f, size_t size) {
    std::vector<size_t> cuts;
    if (size <= 5000) {
        for (size_t n = 0; n <= size + 1; ++n) cuts.push_back(n);
        return cuts;
    }
    std::vector<bool> take(size + 2, false);
    const size_t firstTwo = f.header + 2 * f.record, lastTwo = size - 2 * f.record;
    for (size_t n = 0; n <= size + 1; ++n) {
        const bool boundary = n >= f.header && ((n - f.header) % f.record <= 1 ||
                                                (n - f.header) % f.record == f.record - 1);
        take[n] = n <= firstTwo || n >= lastTwo || boundary;
    }
    for (size_t n = 0; n <= size + 1; ++n)
        if (take[n]) cuts.push_back(n);
    return cuts;
}

// Every line of the log is the expected message, and there is one.
bool OnlyMessage(const std::string& log, const std::string& message) {
    if (log.empty()) return false;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos || log.compare(at, end - at, message) != 0) return false;
        at = end + 1;
    }
    return true;
}

class CutSweep : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WriteSampleGame(game.path(), MakeSampleGame(200)));
        previous = SetFatalHandler(LeaveOnFatal);
        GameDirectory = game.c_str();
        RootDirectory = game.c_str();
    }
    void TearDown() override {
        SetFatalHandler(previous);
        GameDirectory = ".";
        RootDirectory = ".";
        TurnHeaderMissing = 0;
    }
    GameDir game;
    FatalHandler previous = nullptr;
};

class LoaderCutSweep : public CutSweep, public ::testing::WithParamInterface<BinaryFile> {};

TEST_P(LoaderCutSweep, GivesItsResultAndMessageAtEveryLength) {
    const BinaryFile& f = GetParam();
    const Bytes original = game.ReadBytes(f.name);
    ASSERT_GE(original.size(), f.needed) << f.name;
    const int descriptors = OpenDescriptorCount();
    const std::vector<size_t> cuts = CutLengths(f, original.size());
    // Longest first: cutting a file shorter needs no rewrite.
    Bytes longer = original;
    longer.push_back(0);
    game.WriteBytes(f.name, longer);
    CapturedLog log;
    log.Start();
    for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
        const size_t n = *it;
        ASSERT_EQ(truncate(game.File(f.name).c_str(), static_cast<off_t>(n)), 0);
        KitStartup();
        const int result = LoadThroughHook(f.load);
        const std::string text = log.New();
        const int missing = TurnHeaderMissing;
        KitShutdown();
        ASSERT_NE(result, -1) << f.name << " cut to " << n << ": " << text;
        const bool complete = n >= f.needed;
        ASSERT_EQ(result, (complete || !f.message) ? 1 : 0) << f.name << " cut to " << n;
        if (complete || !f.message) {
            ASSERT_EQ(text, "") << f.name << " cut to " << n;
        } else {
            ASSERT_TRUE(OnlyMessage(text, f.message)) << f.name << " cut to " << n << ": " << text;
        }
        if (!f.message) {
            ASSERT_EQ(missing, complete ? 0 : 1) << f.name << " cut to " << n;
        }
    }
    LogFile = nullptr;
    log.Stop();
    EXPECT_EQ(OpenDescriptorCount(), descriptors) << f.name;
    RecordProperty("loads", static_cast<int>(cuts.size()));
}

std::string FileTestName(const ::testing::TestParamInfo<BinaryFile>& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (c == '.') c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryBinaryFile, LoaderCutSweep, ::testing::ValuesIn(kBinaryFiles),
                         FileTestName);

// Whole runs at record boundaries: a short file ends the run with 255 after
// its messages, a complete one (or one byte more) lets it succeed.
class RunCutSweep : public CutSweep, public ::testing::WithParamInterface<BinaryFile> {};

TEST_P(RunCutSweep, EndsAsTheCutDemands) {
    const BinaryFile& f = GetParam();
    GameDir fresh;
    ASSERT_TRUE(WriteSampleGame(fresh.path(), MakeSampleGame(200)));
    const ChildResult good =
        RunProgram({NavrankBinary(), fresh.path(), fresh.path()}, fresh.path());
    ASSERT_EQ(good.status, 0) << good.out;
    {
        const Bytes original = game.ReadBytes(f.name);
        const size_t whole = std::string(f.name) == "auxdata.hst" ? original.size() : f.record;
        const size_t records = (original.size() - f.header) / whole;
        std::vector<size_t> cuts = {0, original.size() - 1, original.size(), original.size() + 1};
        // About eight boundaries per file, the first and the last among them.
        const size_t step = records > 8 ? records / 8 : 1;
        for (size_t k = 0; k <= records; k += step) cuts.push_back(f.header + k * whole);
        cuts.push_back(f.header + records * whole);
        for (size_t n : cuts) {
            Bytes cut = original;
            cut.resize(n, 0);
            game.WriteBytes(f.name, cut);
            const ChildResult r =
                RunProgram({NavrankBinary(), game.path(), game.path()}, game.path());
            const bool complete = n >= f.needed || !f.message;
            EXPECT_EQ(r.err, "") << f.name << " cut to " << n;
            if (complete) {
                EXPECT_EQ(r.status, 0) << f.name << " cut to " << n << "\n" << r.out;
                if (f.message) {
                    EXPECT_EQ(r.out, good.out) << f.name << " cut to " << n;
                }
            } else {
                EXPECT_EQ(r.status, 255) << f.name << " cut to " << n;
                EXPECT_NE(r.out.find(std::string(f.message) + "\r\n"), std::string::npos)
                    << f.name << " cut to " << n;
                const bool global =
                    f.header == 0 && std::string(f.name).find(".hst") == std::string::npos;
                const char* closing = global ? "Error: Unable to read global game data\r\n"
                                             : "Error: Unable to read game data files\r\n";
                EXPECT_NE(r.out.find(closing), std::string::npos)
                    << f.name << " cut to " << n << "\n"
                    << r.out;
            }
        }
        game.WriteBytes(f.name, original);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryBinaryFile, RunCutSweep, ::testing::ValuesIn(kBinaryFiles),
                         FileTestName);

// The n-th allocation of a complete run fails, for every n. Before the
// message buffer exists the run ends with the notice on standard error and
// status 1, after it with "out of memory" and 255; past the last allocation
// it succeeds with the same output as a run without the seam.
TEST(AllocationSweep, EveryAllocationOfACompleteRunFailsCleanly) {
    GameDir dir;
    ASSERT_TRUE(WriteSampleGame(dir.path(), MakeSampleGame(200)));
    auto run = [&](unsigned long nth) {
        return RunIsolated([&] {
            std::string path = dir.path();
            char program[] = "navrank";
            char* argv[] = {program, path.data(), path.data(), nullptr};
            SetAllocationFailureForTesting(nth);
            exit(NavrankMain(3, argv) & 0xFF);
        });
    };
    const ChildResult plain = run(0);
    ASSERT_EQ(plain.status, 0) << plain.out;
    unsigned long n = 1;
    unsigned long reported = 0;
    for (; n < 10000; ++n) {
        const ChildResult r = run(n);
        if (r.status == 0) {
            EXPECT_EQ(r.out, plain.out) << "allocation " << n;
            break;
        }
        if (r.status == 1) {
            ASSERT_EQ(reported, 0u)
                << "allocation " << n << ": the notice after a reported failure";
            ASSERT_EQ(r.err, "***\r\n*** Out of memory\r\n***\r\n") << "allocation " << n;
            EXPECT_EQ(r.out.find("Error: "), std::string::npos) << "allocation " << n << "\n"
                                                                << r.out;
            continue;
        }
        ASSERT_EQ(r.status, 255) << "allocation " << n << "\n" << r.out << r.err;
        ASSERT_NE(r.out.find("Error: out of memory\r\n"), std::string::npos)
            << "allocation " << n << "\n"
            << r.out;
        EXPECT_EQ(r.err, "") << "allocation " << n;
        ++reported;
    }
    EXPECT_GT(reported, 0u);
    ASSERT_GT(n, 1u);
    ASSERT_LT(n, 10000u);
    // Further past the end nothing changes.
    EXPECT_EQ(run(n + 1).status, 0);
    EXPECT_EQ(run(n + 50).status, 0);
    RecordProperty("allocations", static_cast<int>(n - 1));
}

}  // namespace
