// A closed standard input, output or error never becomes one of the files a
// program opens: the console's bytes never land in NAVRANK.LOG, and a write to
// a console that was closed is still reported.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/core/lifecycle.h"
#include "tests/support/fixture.h"
#include "tests/support/isolate.h"
#include "tools/samplegame.h"

using namespace hostkit;

namespace {

// Each closed descriptor comes back open, refusing what the console would
// do with it, and the next open gets a number above 2. The child's exit
// status names the first thing that went wrong.
TEST(StandardDescriptors, ClosedOnesAreFilledAndStillFail) {
    for (int closed = 0; closed < 8; ++closed) {
        SCOPED_TRACE("closed mask " + std::to_string(closed));
        ChildResult r = RunIsolated([closed] {
            for (int fd = 0; fd <= 2; ++fd)
                if (closed & (1 << fd)) close(fd);
            if (GuardStandardDescriptors() != closed) _exit(10);
            if (GuardStandardDescriptors() != 0) _exit(11);
            for (int fd = 0; fd <= 2; ++fd) {
                if (fcntl(fd, F_GETFD) == -1) _exit(20 + fd);
                if (!(closed & (1 << fd))) continue;
                char byte = 'x';
                ssize_t n = fd == 0 ? read(fd, &byte, 1) : write(fd, &byte, 1);
                if (n != -1 || errno != EBADF) _exit(30 + fd);
            }
            int next = open("/dev/null", O_RDONLY);
            if (next <= 2) _exit(40);
            _exit(0);
        });
        EXPECT_EQ(r.status, 0);
    }
}

struct Closed {
    const char* what;
    int mask;                // descriptors closed before exec (bit n: descriptor n)
    const char* stdoutPath;  // standard output opened here instead; "" for captured
    std::vector<std::string> options;
    int status;
    const char* logTail;  // what the log has beyond a normal run's
};

TEST(StandardDescriptors, NavrankNeverWritesTheConsoleIntoItsFiles) {
    GameDir dir;
    ASSERT_TRUE(WriteSampleGame(dir.path(), MakeSampleGame(40)));
    const std::string badDescriptor =
        "Error: unable to write to standard output: Bad file descriptor\r\n";
    const std::string fullDevice =
        "Error: unable to write to standard output: No space left on device\r\n";
    // The run opens the game directory (its lock) before any file, so the
    // cases that close more than one descriptor are the ones where a file of
    // the run would take a console's number.
    const Closed cases[] = {
        {"standard output", 2, "", {}, 255, badDescriptor.c_str()},
        {"standard output, table to the file", 2, "", {"-f"}, 255, badDescriptor.c_str()},
        {"standard input and output", 3, "", {}, 255, badDescriptor.c_str()},
        {"standard error", 4, "", {}, 0, ""},
        {"standard error, output on a full device", 4, "/dev/full", {}, 255, fullDevice.c_str()},
        {"input and error, output on a full device", 5, "/dev/full", {}, 255, fullDevice.c_str()},
        {"standard input", 1, "", {"-f"}, 0, ""},
        {"all three", 7, "", {}, 255, badDescriptor.c_str()},
        {"all three, table to the file", 7, "", {"-f"}, 255, badDescriptor.c_str()},
    };
    for (const Closed& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> argv = {NavrankBinary()};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.push_back(dir.path());
        ChildResult normal = RunProgram(argv, dir.path());
        ASSERT_EQ(normal.status, 0);
        const std::string log = dir.ReadText("NAVRANK.LOG");
        const std::string report = dir.ReadText("NAVRANK.TXT");
        ASSERT_NE(log.find("total "), std::string::npos);

        const int mask = c.mask;
        ChildResult r =
            RunProgramWith(argv, dir.path(), ProgramOptions{c.stdoutPath, [mask] {
                                                                for (int fd = 0; fd <= 2; ++fd)
                                                                    if (mask & (1 << fd)) close(fd);
                                                            }});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(dir.ReadText("NAVRANK.LOG"), log + c.logTail);
        if (!c.options.empty()) {
            EXPECT_EQ(dir.ReadText("NAVRANK.TXT"), report);
        }
        if (!(mask & 4)) {
            EXPECT_EQ(r.err, c.logTail);
        }
        if (!(mask & 2) && !*c.stdoutPath) {
            EXPECT_EQ(r.out, normal.out);
        }
    }
}

TEST(StandardDescriptors, VersionToAClosedOutputIsReported) {
    ChildResult r = RunProgramWith({NavrankBinary(), "-v"}, "",
                                   ProgramOptions{"", [] { close(STDOUT_FILENO); }});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "Error: unable to write to standard output: Bad file descriptor\r\n");
}

}  // namespace
