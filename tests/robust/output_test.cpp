// Lost output is never reported as success: the console, NAVRANK.LOG and
// NAVRANK.TXT are checked, and a failed write ends the run with 255 and a
// message on standard error (and in the log while the log still works).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/isolate.h"
#include "tools/samplegame.h"

using namespace hostkit;

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

ChildResult Navrank(const std::vector<std::string>& args, const ProgramOptions& options = {}) {
    std::vector<std::string> argv = {NavrankBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    GameDir cwd;
    return RunProgramWith(argv, cwd.path(), options);
}

// Writes to files beyond `bytes` fail with "File too large", as on a full disk,
// once navrank has set SIGXFSZ aside: it starts with the default, which would
// kill it. The limit holds for the captured standard output too, which stays
// small with -f.
ProgramOptions FileSizeLimit(rlim_t bytes) {
    return ProgramOptions{"", [bytes] {
                              signal(SIGXFSZ, SIG_DFL);
                              rlimit limit{bytes, bytes};
                              setrlimit(RLIMIT_FSIZE, &limit);
                          }};
}

TEST(OutputChecks, StandardOutputOnAFullDevice) {
    GameDir dir;
    ASSERT_TRUE(WriteSampleGame(dir.path(), MakeSampleGame(40)));
    const std::string message =
        "Error: unable to write to standard output: No space left on device\r\n";
    const ProgramOptions full{"/dev/full", nullptr};
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    for (const Case& c :
         {Case{"table on screen", {dir.path()}}, Case{"table to the file", {"-f", dir.path()}},
          Case{"usage", {"-h"}}, Case{"version", {"-v"}},
          Case{"command-line error", {"-x", dir.path()}}}) {
        SCOPED_TRACE(c.what);
        ChildResult r = Navrank(c.args, full);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, message);
    }
    // The log still works, so it records the failure after the table.
    std::string log = dir.ReadText("NAVRANK.LOG");
    EXPECT_TRUE(log.size() > message.size() &&
                log.compare(log.size() - message.size(), message.size(), message) == 0)
        << log;
}

TEST(OutputChecks, FilesThatCannotBeWrittenCompletely) {
    GameDir dir;
    ASSERT_TRUE(WriteSampleGame(dir.path(), MakeSampleGame(40)));
    ChildResult good = Navrank({"-f", dir.path()});
    ASSERT_EQ(good.status, 0);
    const size_t table = dir.ReadBytes("NAVRANK.TXT").size();
    const size_t log = dir.ReadBytes("NAVRANK.LOG").size();
    ASSERT_GT(log, table);
    const std::string logFailed =
        "Error: unable to write '" + dir.File("NAVRANK.LOG") + "': File too large\r\n";
    const std::string txtFailed =
        "Error: unable to write '" + dir.File("NAVRANK.TXT") + "': File too large\r\n";

    // Room for the table but not for the log.
    ChildResult r = Navrank({"-f", dir.path()}, FileSizeLimit(table + 1));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, logFailed);
    EXPECT_EQ(dir.ReadBytes("NAVRANK.TXT").size(), table);

    // Neither fits: both are named; the log cannot hold the report's failure.
    r = Navrank({"-f", dir.path()}, FileSizeLimit(table / 2));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, txtFailed + logFailed);
}

// A real full file system: a small tmpfs, filled up after the game is written.
TEST(OutputChecks, FullFileSystem) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
    GameDir mountPoint;
    if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (no permission in this container)";
    struct Unmount {
        std::string at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{mountPoint.path()};
    const std::string game = mountPoint.path() + "/game";
    ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
    ASSERT_TRUE(WriteSampleGame(game, MakeSampleGame(40)));
    FILE* filler = fopen((mountPoint.path() + "/filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    std::vector<char> block(4096, 'x');
    while (fwrite(block.data(), 1, block.size(), filler) == block.size() && fflush(filler) == 0) {}
    fclose(filler);
    ChildResult r = Navrank({"-f", game});
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(Contains(
        r.err, "Error: unable to write '" + game + "/NAVRANK.LOG': No space left on device\r\n"))
        << r.err;
}

}  // namespace
