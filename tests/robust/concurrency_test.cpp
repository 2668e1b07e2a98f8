// One run at a time per game: a second run waits for the first and never
// tears its files, gives up after a bounded wait with a message, and never
// touches the files while it waits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csetjmp>
#include <csignal>
#include <string>
#include <vector>

#include "app/navrank.h"
#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/message.h"
#include "tests/support/fixture.h"
#include "tests/support/isolate.h"
#include "tools/samplegame.h"

using namespace hostkit;

namespace {

// Starts navrank on `game` without waiting for it.
int StartNavrank(const std::vector<std::string>& options, const std::string& game) {
    std::vector<std::string> argv = {NavrankBinary()};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(game);
    // A hang fails the run instead of stalling the test.
    return StartProgram(argv, game, [] { alarm(60); });
}

int Wait(int pid) { return WaitForProgram(pid); }

struct Files {
    std::string log, report;
    bool operator==(const Files&) const = default;
};

Files Read(const GameDir& dir) {
    return {dir.ReadText("NAVRANK.LOG"), dir.ReadText("NAVRANK.TXT")};
}

// Runs whose logs differ (full and short tables, both formulas) at once, long
// enough to overlap: each file must come out as one whole run wrote it.
TEST(OneRunAtATime, ConcurrentRunsNeverTearTheLog) {
    GameDir dir;
    SampleGame game = MakeSampleGame(300);
    game.HullFunctions = FullHullFunctionText(20000);
    ASSERT_TRUE(WriteSampleGame(dir.path(), game));
    const std::vector<std::string> runs[] = {{}, {"-t"}, {"-f", "-a"}, {"-f", "-t"}};
    std::vector<std::string> logs, reports;
    for (const auto& options : runs) {
        ASSERT_EQ(Wait(StartNavrank(options, dir.path())), 0);
        logs.push_back(dir.ReadText("NAVRANK.LOG"));
        if (!options.empty() && options[0] == "-f") reports.push_back(dir.ReadText("NAVRANK.TXT"));
    }
    ASSERT_NE(logs[0], logs[1]);
    ASSERT_NE(reports[0], reports[1]);
    auto isOneOf = [](const std::string& text, const std::vector<std::string>& whole) {
        for (const std::string& w : whole)
            if (text == w) return true;
        return false;
    };
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<int> started;
        for (const auto& options : runs) started.push_back(StartNavrank(options, dir.path()));
        for (int pid : started) EXPECT_EQ(Wait(pid), 0);
        ASSERT_TRUE(isOneOf(dir.ReadText("NAVRANK.LOG"), logs)) << dir.ReadText("NAVRANK.LOG");
        ASSERT_TRUE(isOneOf(dir.ReadText("NAVRANK.TXT"), reports));
    }
}

TEST(OneRunAtATime, ASecondRunGivesUpAfterItsWaitAndTouchesNothing) {
    GameDir dir;
    ASSERT_TRUE(WriteSampleGame(dir.path(), MakeSampleGame(40)));
    dir.WriteText("NAVRANK.LOG", "the other run's log\r\n");
    dir.WriteText("NAVRANK.TXT", "the other run's table\r\n");
    const Files before = Read(dir);
    HeldLock held(dir.path());
    ChildResult r = RunProgramWith({NavrankBinary(), "-f", dir.path()}, dir.path(),
                                   ProgramOptions{"", [] { alarm(60); }});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.out.find("Error: unable to lock '" + dir.path() + "': in use by another run\r\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Read(dir), before);
}

TEST(OneRunAtATime, AWaitingRunGoesOnWhenTheLockIsFree) {
    GameDir dir;
    ASSERT_TRUE(WriteSampleGame(dir.path(), MakeSampleGame(40)));
    ASSERT_EQ(Wait(StartNavrank({"-f"}, dir.path())), 0);
    const Files expected = Read(dir);
    dir.WriteText("NAVRANK.LOG", "the other run's log\r\n");
    HeldLock held(dir.path());
    int run = StartNavrank({"-f"}, dir.path());
    usleep(300 * 1000);
    EXPECT_EQ(dir.ReadText("NAVRANK.LOG"), "the other run's log\r\n");
    held.Release();
    EXPECT_EQ(Wait(run), 0);
    EXPECT_EQ(Read(dir), expected);
    EXPECT_TRUE(LockIsFree(dir.path()));
}

// Killed while it waits, a run has not touched either file.
TEST(OneRunAtATime, ARunKilledWhileWaitingLeavesTheFilesAsTheyWere) {
    GameDir dir;
    ASSERT_TRUE(WriteSampleGame(dir.path(), MakeSampleGame(40)));
    ASSERT_EQ(Wait(StartNavrank({"-f"}, dir.path())), 0);
    const Files before = Read(dir);
    HeldLock held(dir.path());
    int run = StartNavrank({"-f"}, dir.path());
    usleep(200 * 1000);
    kill(run, SIGKILL);
    EXPECT_EQ(Wait(run), 128 + SIGKILL);
    EXPECT_EQ(Read(dir), before);
}

// A tool that runs navrank's logic in its own process gets the lock back.
TEST(OneRunAtATime, AFinishedRunReleasesTheLock) {
    GameDir dir;
    ASSERT_TRUE(WriteSampleGame(dir.path(), MakeSampleGame(40)));
    const std::string path = dir.path();
    ChildResult r = RunIsolated([&] {
        for (int run = 0; run < 2; ++run) {
            std::string program = "navrank", option = "-f", game = path;
            char* argv[] = {program.data(), option.data(), game.data(), nullptr};
            if (NavrankMain(3, argv) != 0) _exit(10 + run);
            if (!LockIsFree(path)) _exit(20 + run);
        }
        _exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.out;
}

jmp_buf FatalReturn;
[[noreturn]] void LeaveByJump(int) { longjmp(FatalReturn, 1); }

// The kit's side: the wait, the message, a directory that is not there, and
// the release by UnlockGameDirectory and by the restart after a fatal end.
TEST(OneRunAtATime, TheKitsLockIsReleasedByEveryEnd) {
    GameDir dir;
    const std::string path = dir.path();
    {
        HeldLock held(path);
        ChildResult busy = RunIsolated([&] {
            GameDirectory = path.c_str();
            int locked = LockGameDirectory(50);
            fflush(nullptr);
            _exit(locked);
        });
        EXPECT_EQ(busy.status, 0);
        EXPECT_EQ(busy.out, "Error: unable to lock '" + path + "': in use by another run\r\n");
    }
    ChildResult r = RunIsolated([&] {
        const std::string missing = path + "/none";
        GameDirectory = missing.c_str();
        if (LockGameDirectory(0) != 1) _exit(10);
        GameDirectory = path.c_str();
        if (LockGameDirectory(0) != 1 || LockIsFree(path)) _exit(11);
        // Taking it again in the same process is no deadlock.
        if (LockGameDirectory(0) != 1 || LockIsFree(path)) _exit(12);
        UnlockGameDirectory();
        if (!LockIsFree(path)) _exit(13);
        KitStartup();
        if (LockGameDirectory(0) != 1) _exit(14);
        SetFatalHandler(LeaveByJump);
        if (setjmp(FatalReturn) == 0) FatalError("cut short");
        if (LockIsFree(path)) _exit(15);
        KitShutdown();
        if (!LockIsFree(path)) _exit(16);
        _exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.out;
}

}  // namespace
