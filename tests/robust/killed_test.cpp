// A run that is killed leaves its own lines so far, never the previous run's
// finished log or table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "tests/support/fixture.h"
#include "tests/support/isolate.h"
#include "tools/samplegame.h"

using namespace hostkit;

namespace {

const std::string kFirstLine = "loading data...\r\n";

// Polls until the log holds exactly the first line, for at most 20 s.
bool WaitForFirstLine(const GameDir& dir) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        if (dir.ReadText("NAVRANK.LOG") == kFirstLine) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

TEST(KilledRuns, LeaveOnlyTheirOwnLines) {
    GameDir dir;
    SampleGame game = MakeSampleGame(300);
    // Loading takes long enough to be caught in the middle of it.
    game.HullFunctions = FullHullFunctionText(300000);
    ASSERT_TRUE(WriteSampleGame(dir.path(), game));
    const std::vector<std::string> argv = {NavrankBinary(), "-f", dir.path()};
    ASSERT_EQ(WaitForProgram(StartProgram(argv, dir.path())), 0);
    const std::string finishedLog = dir.ReadText("NAVRANK.LOG");
    const std::string finishedTable = dir.ReadText("NAVRANK.TXT");
    ASSERT_NE(finishedLog.find("total "), std::string::npos);

    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(sig));
        bool caught = false;
        // Stopped, then killed: a run that got past loading first is tried again.
        for (int attempt = 0; attempt < 3 && !caught; ++attempt) {
            dir.WriteText("NAVRANK.LOG", finishedLog);
            dir.WriteText("NAVRANK.TXT", finishedTable);
            int pid = StartProgram(argv, dir.path(), [] {
                for (int s : {SIGTERM, SIGINT, SIGHUP}) signal(s, SIG_DFL);
                sigset_t none;
                sigemptyset(&none);
                sigprocmask(SIG_SETMASK, &none, nullptr);
                alarm(60);
            });
            ASSERT_TRUE(WaitForFirstLine(dir)) << dir.ReadText("NAVRANK.LOG");
            kill(pid, SIGSTOP);
            caught = dir.ReadText("NAVRANK.LOG") == kFirstLine;
            kill(pid, caught ? sig : SIGKILL);
            kill(pid, SIGCONT);
            int status = WaitForProgram(pid);
            if (!caught) continue;
            EXPECT_EQ(status, 128 + sig);
            EXPECT_EQ(dir.ReadText("NAVRANK.LOG"), kFirstLine);
            // The report is written at the end: nothing of the old one but
            // the byte its first write would have replaced.
            EXPECT_LE(dir.ReadText("NAVRANK.TXT").size(), 1u);
        }
        EXPECT_TRUE(caught) << "every run was past loading before it could be stopped";
    }
}

}  // namespace
