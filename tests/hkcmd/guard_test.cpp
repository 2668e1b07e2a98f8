// hostkit's side of the kit's runner: a fatal end is a return with its
// messages kept; memory gone for good ends the command with its own line.
#include "hkcmd/guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "kit/core/gamefile.h"
#include "kit/core/message.h"
#include "kit/core/testhook.h"
#include "tests/support/fixture.h"
#include "tests/support/isolate.h"

using namespace hostkit;

namespace {

TEST(HostkitGuard, AFatalEndReturnsAndMemoryGoneForGoodEndsTheCommand) {
    ChildResult r = RunIsolated([] {
        hkcmd::RestartKitWithoutGame();
        std::string messages;
        const int fatal = hkcmd::RunGuarded(
            [] {
                ReportWarning("before");
                FatalError("the end");
                return 1;
            },
            &messages);
        printf("%d %s|", fatal, messages.c_str());
        hkcmd::RestartKitWithoutGame();
        SetAllocationFailureForTesting(1);
        hkcmd::RunGuarded(
            [] {
                ReportInfo("needs the message buffer");
                return 1;
            },
            &messages);
        printf("went on");
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "-1 Warning: before\nError: the end\n|");
    EXPECT_NE(r.err.find("hostkit: out of memory\n"), std::string::npos) << r.err;
}

TEST(HostkitGuard, DirectoriesAreNamedAndTheKitLeftForTheWorkingDirectory) {
    GameDir game;
    const std::string missing = game.path() + "/missing";
    EXPECT_EQ(hkcmd::GameDirectoryProblem(missing),
              "game directory '" + missing + "': No such file or directory");
    EXPECT_EQ(hkcmd::GameDirectoryProblem(game.path()), "");
    // Nothing there: every specification file would be sought in the root.
    EXPECT_EQ(hkcmd::RootDirectoryProblem(game.path(), missing, hkcmd::AllLoadSteps()),
              "root directory '" + missing + "': No such file or directory");
    EXPECT_STREQ(GameDirectory, ".");
    EXPECT_STREQ(RootDirectory, ".");
    EXPECT_EQ(hkcmd::RootDirectoryProblem(game.path(), missing, 0), "");
    hkcmd::RestartKitWithoutGame();
}

// A command reads a game under the game's lock, as navrank does, and lets it
// go when it is done with the game.
TEST(HostkitGuard, AGameIsReadUnderItsLockAndLetGoAfter) {
    GameDir one;
    GameDir two;
    hkcmd::RestartKit(one.path(), one.path());
    EXPECT_FALSE(LockIsFree(one.path()));
    hkcmd::RestartKit(two.path(), two.path());
    EXPECT_TRUE(LockIsFree(one.path()));
    EXPECT_FALSE(LockIsFree(two.path()));
    hkcmd::RestartKitWithoutGame();
    EXPECT_TRUE(LockIsFree(two.path()));
}

}  // namespace
