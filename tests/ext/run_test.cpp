// The kit's runner: work on one game with the kit restarted for it, its fatal
// ends caught and its messages captured, game after game in one process.
#include "kit/ext/run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/message.h"
#include "kit/core/testhook.h"
#include "kit/data/hostio.h"
#include "kit/data/loadseq.h"
#include "kit/data/racename.h"
#include "kit/data/ship.h"
#include "kit/ext/tally.h"
#include "tests/support/fixture.h"
#include "tests/support/isolate.h"
#include "tools/samplegame.h"

using namespace hostkit;

namespace {

void Append(void* context, const char* text, size_t length) {
    static_cast<std::string*>(context)->append(text, length);
}

// What a tool learns from the game in the kit, as one text.
std::string Answers() {
    std::string a = std::to_string(TurnHeaderMissing ? -1 : GetTurnNumber()) + " ";
    int ships = 0;
    for (uint16_t s = 1; s <= MaxShips; ++s) ships += IsShipInUse(s);
    a += std::to_string(ships) + " ";
    const ScoreTally tally = TallyShips(1);
    for (uint16_t r = 1; r <= kScoreRaces; ++r) a += std::to_string(tally.RaceScore[r]) + " ";
    return a + RaceAdjective(3, nullptr);
}

int LoadBoth() { return LoadGlobalData() == 1 && LoadGameData() == 1; }

// Two games unlike each other, and one whose load ends fatally (a required
// specification file missing) halfway through the load sequences.
struct Games {
    GameDir a, b, noBeams;
    Games() {
        SampleGame ga = MakeSampleGame(200, 7);
        ga.Turn = 12;
        ga.WithTurnHeader = 0;
        ga.WithAuxData = 0;
        WriteSampleGame(a.path(), ga);
        SampleGame gb = MakeSampleGame(60, 99);
        gb.Turn = 3;
        gb.Adjectives[3] = "Other";
        WriteSampleGame(b.path(), gb);
        WriteSampleGame(noBeams.path(), MakeSampleGame(10));
        std::remove(noBeams.File("beamspec.dat").c_str());
    }
};

// The answers for `dir` from a process that never held another game.
std::string FreshAnswers(const std::string& dir) {
    ChildResult fresh = RunIsolated([dir] {
        SuppressKitBanner();
        KitStartup();
        GameDirectory = dir.c_str();
        RootDirectory = dir.c_str();
        fputs(LoadBoth() ? Answers().c_str() : "load failed", stdout);
    });
    EXPECT_EQ(fresh.status, 0) << fresh.err;
    return fresh.out;
}

int Sentinel = 0;
void SentinelHandler(int) { Sentinel = 1; }

class RunTest : public ::testing::Test {
protected:
    void SetUp() override { SetFatalHandler(SentinelHandler); }
    void TearDown() override {
        EXPECT_EQ(SetFatalHandler(nullptr), SentinelHandler) << "the handler was not put back";
        EXPECT_EQ(Sentinel, 0);
        RestartKitForGame(".", ".");
        KitShutdown();
    }
};

TEST_F(RunTest, AFatalEndInTheMiddleEndsTheWorkAndTheNextGameLoadsAsInAFreshProcess) {
    Games games;
    const std::string fresh = FreshAnswers(games.b.path());
    ASSERT_NE(fresh, "load failed");

    std::string messages;
    KitRun run{Append, &messages, RUN_DONE};
    int after = 0;
    const int answer = RunOnGame(
        games.noBeams.c_str(), games.noBeams.c_str(),
        [&after] {
            LoadBoth();
            after = 1;
            return 7;
        },
        &run);
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(run.End, RUN_FATAL_END);
    EXPECT_EQ(after, 0) << "the work went on past the fatal end";
    EXPECT_EQ(messages.rfind("Error: unable to open '", 0), 0u) << messages;
    EXPECT_NE(messages.find("' for reading\n"), std::string::npos) << messages;

    std::string answers;
    messages.clear();
    EXPECT_EQ(RunOnGame(
                  games.b.c_str(), games.b.c_str(),
                  [&answers] {
                      if (!LoadBoth()) return 0;
                      answers = Answers();
                      return 5;
                  },
                  &run),
              5);
    EXPECT_EQ(run.End, RUN_DONE);
    EXPECT_EQ(messages, "");
    EXPECT_EQ(answers, fresh);
}

TEST_F(RunTest, GamesOneAfterTheOtherEachAnswerAsAlone) {
    Games games;
    const std::string freshA = FreshAnswers(games.a.path());
    const std::string freshB = FreshAnswers(games.b.path());
    ASSERT_NE(freshA, freshB);
    for (const GameDir* dir : {&games.a, &games.b, &games.a, &games.b}) {
        std::string answers;
        KitRun run{};
        EXPECT_EQ(RunOnGame(
                      dir->c_str(), dir->c_str(),
                      [&answers] {
                          if (!LoadBoth()) return 0;
                          answers = Answers();
                          return 1;
                      },
                      &run),
                  1);
        EXPECT_EQ(run.End, RUN_DONE);
        EXPECT_EQ(answers, dir == &games.a ? freshA : freshB);
    }
}

TEST_F(RunTest, ARestartKeepsItsOwnDirectoriesAndForgetsTheLastGame) {
    Games games;
    ASSERT_EQ(RunOnGame(games.a.c_str(), games.a.c_str(), LoadBoth, nullptr), 1);
    ASSERT_EQ(TurnHeaderMissing, 1);  // game a has no nextturn.hst
    WarnMissingOptionalFiles = 1;
    LogFile = stderr;
    {
        std::string game = games.b.path(), root = games.a.path();
        ASSERT_EQ(RestartKitForGame(game.c_str(), root.c_str()), 1);
        game.assign(game.size(), 'x');
        root.assign(root.size(), 'y');
    }
    EXPECT_STREQ(GameDirectory, games.b.c_str());
    EXPECT_STREQ(RootDirectory, games.a.c_str());
    EXPECT_EQ(TurnHeaderMissing, 0);
    EXPECT_EQ(WarnMissingOptionalFiles, 0);
    EXPECT_EQ(LogFile, nullptr);
    EXPECT_NE(HostConfig, nullptr);
    // The kit's own texts given back to it.
    ASSERT_EQ(RestartKitForGame(RootDirectory, GameDirectory), 1);
    EXPECT_STREQ(GameDirectory, games.a.c_str());
    EXPECT_STREQ(RootDirectory, games.b.c_str());
    EXPECT_EQ(RunKitWork(LoadBoth, nullptr), 1);
}

TEST_F(RunTest, EachRunKeepsItsOwnMessagesAndNoneReachTheConsole) {
    MessageCapture console;
    ASSERT_TRUE(console.Ok());
    std::string first, second, outer, inner, dropped;
    KitRun one{Append, &first, RUN_DONE}, two{Append, &second, RUN_DONE};
    RunKitWork(
        [] {
            ReportError("first %d", 1);
            return 1;
        },
        &one);
    RunKitWork(
        [] {
            ReportWarning("second");
            return 1;
        },
        &two);
    EXPECT_EQ(first, "Error: first 1\n");
    EXPECT_EQ(second, "Warning: second\n");

    // A run inside a run: the inner one's messages and fatal end are its own.
    KitRun out{Append, &outer, RUN_DONE}, in{Append, &inner, RUN_DONE};
    EXPECT_EQ(RunKitWork(
                  [&in] {
                      ReportInfo("outer before");
                      const int r = RunKitWork(
                          [] {
                              ReportInfo("inner");
                              FatalError("inner end");
                              return 1;
                          },
                          &in);
                      ReportInfo("outer after");
                      return r == -1 ? 2 : 0;
                  },
                  &out),
              2);
    EXPECT_EQ(out.End, RUN_DONE);
    EXPECT_EQ(in.End, RUN_FATAL_END);
    EXPECT_EQ(outer, "outer before\nouter after\n");
    EXPECT_EQ(inner, "inner\nError: inner end\n");

    // Without a sink they are dropped, not passed on.
    KitRun quiet{nullptr, &dropped, RUN_DONE};
    RunKitWork(
        [] {
            ReportError("dropped");
            return 1;
        },
        &quiet);
    EXPECT_EQ(RunKitWork(
                  [] {
                      ReportError("dropped too");
                      return 3;
                  },
                  nullptr),
              3);
    EXPECT_EQ(dropped, "");
    size_t length = 0;
    EXPECT_STREQ(console.Text(&length), "");
}

TEST_F(RunTest, AnExceptionOfTheWorkPassesThroughWithTheConsolePutBack) {
    MessageCapture console;
    ASSERT_TRUE(console.Ok());
    std::string messages;
    KitRun run{Append, &messages, RUN_DONE};
    EXPECT_THROW(RunKitWork(
                     [] {
                         ReportError("before the throw");
                         throw std::runtime_error("the work's own");
                         return 1;
                     },
                     &run),
                 std::runtime_error);
    ReportInfo("after");
    size_t length = 0;
    EXPECT_STREQ(console.Text(&length), "after\n");
}

// Memory running out: the first time is a fatal end (255), also while the
// kit restarts inside RunOnGame; with the message buffer gone too, status 1.
TEST(RunMemory, RunningOutEndsTheRunWithTheKitsStatus) {
    ChildResult r = RunIsolated([] {
        RestartKitForGame(".", ".");
        std::string messages;
        KitRun run{Append, &messages, RUN_DONE};
        // The message buffer there, so the fatal end can be reported.
        RunKitWork(
            [] {
                ReportInfo("a message");
                return 1;
            },
            nullptr);
        int worked = 0;
        SetAllocationFailureForTesting(1);
        const int during = RunOnGame(
            ".", ".",
            [&worked] {
                worked = 1;
                return 1;
            },
            &run);
        printf("restart %d %d %d %s|", during, run.End, worked, messages.c_str());
        RestartKitForGame(".", ".");
        messages.clear();
        SetAllocationFailureForTesting(1);
        RunKitWork(
            [] {
                ReportInfo("needs the buffer");
                return 1;
            },
            &run);
        printf("second %d|", run.End);
        RestartKitForGame(".", ".");
        printf("after %d", RunKitWork([] { return 4; }, &run));
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "restart -1 255 0 Error: out of memory\n|second 1|after 4");
}

TEST(RunDirectories, AnUnusableGameDirectoryIsNamed) {
    GameDir dir;
    dir.WriteText("file", "");
    struct Case {
        std::string dir;
        std::string message;
    };
    const std::string missing = dir.path() + "/missing";
    // Longer than any path the kit opens: the message still names it whole.
    const std::string longName =
        missing + "/" + std::string(200, 'n') + "/" + std::string(200, 'm');
    const Case cases[] = {
        {dir.path(), ""},
        {missing, "game directory '" + missing + "': No such file or directory"},
        {dir.File("file"), "game directory '" + dir.File("file") + "': Not a directory"},
        {longName, "game directory '" + longName + "': No such file or directory"},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(GameDirectoryProblemText(c.dir.c_str(), Append, &text),
                  c.message.empty() ? 0 : 1);
        EXPECT_EQ(text, c.message);
        EXPECT_EQ(GameDirectoryProblemText(c.dir.c_str(), nullptr, nullptr),
                  c.message.empty() ? 0 : 1);
    }
}

TEST(RunDirectories, AnUnusableRootIsNamedOnlyWhenAFileWouldBeSoughtThere) {
    GameDir whole, noBeams;
    SampleGame g = MakeSampleGame(5);
    g.HullFunctions = "";  // hullfunc.txt: optional, looked for in either directory
    WriteSampleGame(whole.path(), g);
    WriteSampleGame(noBeams.path(), g);
    std::remove(noBeams.File("beamspec.dat").c_str());
    const std::string missing = whole.path() + "/missing";
    const std::string message = "root directory '" + missing + "': No such file or directory";
    const uint32_t all = (1u << LoadStepCount) - 1u;
    const uint32_t beams = 1u << FindLoadStep("beamspec.dat");
    struct Case {
        const GameDir* game;
        std::string root;
        uint32_t rows;
        bool named;
    };
    const Case cases[] = {
        {&noBeams, missing, all, true},
        {&noBeams, missing, beams, true},
        {&noBeams, missing, all & ~beams, false},  // not asked for the missing file
        {&whole, missing, all, false},             // hullfunc.txt is not required
        {&noBeams, whole.path(), all, false},      // a root that can be used
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(RootDirectoryProblemText(c.game->c_str(), c.root.c_str(), c.rows, Append, &text),
                  c.named ? 1 : 0)
            << c.game->path() << " " << c.rows;
        EXPECT_EQ(text, c.named ? message : "");
    }
    // The root's text given back is the kit's own, which the look replaces.
    ASSERT_EQ(RestartKitForGame(noBeams.c_str(), missing.c_str()), 1);
    std::string text;
    EXPECT_EQ(RootDirectoryProblemText(GameDirectory, RootDirectory, all, Append, &text), 1);
    EXPECT_EQ(text, message);
    RestartKitForGame(".", ".");
    KitShutdown();
}

}  // namespace
