// Odd things in an output's place are refused at once, never waited on (in an
// input's place: inputs_test.cpp); the log and the report file hold exactly
// this run's bytes however the run ends.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/navrank.h"
#include "kit/core/gamefile.h"
#include "kit/core/message.h"
#include "kit/core/testhook.h"
#include "tests/support/damage.h"
#include "tests/support/fixture.h"
#include "tests/support/isolate.h"
#include "tools/samplegame.h"

using namespace hostkit;

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A hang would be the fault; the alarm only turns one into a failed test.
ChildResult Navrank(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {NavrankBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    GameDir cwd;
    return RunProgramWith(argv, cwd.path(), ProgramOptions{"", [] { alarm(60); }});
}

TEST(NonRegularFiles, OutputsAreRefusedAtOnce) {
    struct Place {
        const char* name;
        const char* flag;  // "-f" when the place needs it
    };
    const Place places[] = {{"NAVRANK.LOG", ""}, {"NAVRANK.TXT", "-f"}};
    for (OddKind kind : kOddKinds) {
        for (const Place& p : places) {
            SCOPED_TRACE(std::string(kOddKindNames[kind]) + " as " + p.name);
            // A directory in the system's words, and the device stands
            // behind a link, which an output never follows.
            const char* reason = "not a regular file";
            if (kind == ODD_DIRECTORY) reason = "Is a directory";
            if (kind == ODD_DEVICE) reason = "it is a symbolic link";
            GameDir dir;
            SampleGame g = MakeSampleGame(20);
            g.HullFunctions = "Hull = 1\r\nFunction = Cloak\r\n";
            ASSERT_TRUE(WriteSampleGame(dir.path(), g));
            ASSERT_TRUE(PutOddFile(dir.File(p.name), kind));
            std::vector<std::string> args;
            if (*p.flag) args.push_back(p.flag);
            args.push_back(dir.path());
            ChildResult r = Navrank(args);
            EXPECT_EQ(r.status, 255) << r.out;
            char expected[512];
            snprintf(expected, sizeof expected, "Error: unable to open '%s' for writing: %s\r\n",
                     dir.File(p.name).c_str(), reason);
            EXPECT_TRUE(Contains(r.out, expected)) << r.out;
            EXPECT_EQ(r.err, "");
        }
    }
}

// The device itself, and through a link a tool chose to follow.
TEST(NonRegularFiles, AnOutputOnADeviceIsRefused) {
    // Were it missing, the open would create it as a plain file.
    struct stat st;
    if (stat("/dev/zero", &st) != 0 || !S_ISCHR(st.st_mode))
        GTEST_SKIP() << "/dev/zero is not a device here";
    GameDir dir;
    ASSERT_EQ(symlink("/dev/zero", dir.File("zero-link").c_str()), 0);
    struct Case {
        const char* directory;
        const char* name;
        int flags;
    };
    const std::string linkDir = dir.path();
    for (const Case& c :
         {Case{"/dev", "zero", FO_GAMEDIR | FO_TEXT}, Case{"/dev", "zero", FO_GAMEDIR | FO_APPEND},
          Case{linkDir.c_str(), "zero-link", FO_GAMEDIR | FO_FOLLOWLINK}}) {
        SCOPED_TRACE(c.name);
        ChildResult r = RunIsolated([&] {
            GameDirectory = c.directory;
            CreateGameFile(c.name, c.flags);
        });
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "Error: unable to open '" + std::string(c.directory) + "/" + c.name +
                             "' for writing: not a regular file\r\n");
    }
}

TEST(NonRegularFiles, ARegularFileBehindASymlinkIsFine) {
    GameDir dir;
    GameDir elsewhere;
    ASSERT_TRUE(WriteSampleGame(dir.path(), MakeSampleGame(20)));
    ASSERT_EQ(rename(dir.File("pdata.hst").c_str(), elsewhere.File("pdata.hst").c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.File("pdata.hst").c_str(), dir.File("pdata.hst").c_str()), 0);
    EXPECT_EQ(Navrank({dir.path()}).status, 0);
}

// ---- This run's bytes only -------------------------------------------------

const std::string kOlder(70000, 'o');

struct Outcome {
    int status;
    std::string out, log, txt;
    bool operator==(const Outcome&) const = default;
};

[[maybe_unused]] std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << "status " << o.status << " log [" << o.log << "] txt [" << o.txt.size()
              << " bytes]";
}

Outcome Collect(const ChildResult& r, const GameDir& dir, const std::string& gamePath) {
    auto text = [&dir](const char* name) {
        return std::filesystem::is_regular_file(dir.File(name)) ? dir.ReadText(name)
                                                                : std::string("<none>");
    };
    Outcome o{r.status, r.out, text("NAVRANK.LOG"), text("NAVRANK.TXT")};
    // The directories differ between the two runs; compare the rest.
    for (std::string* s : {&o.out, &o.log}) {
        for (size_t at; (at = s->find(gamePath)) != std::string::npos;)
            s->replace(at, gamePath.size(), "GAME");
    }
    return o;
}

// Each end the program controls, run once over older, longer files and once
// in a directory without them: the files must come out the same.
TEST(CreatedFiles, HoldExactlyThisRunsBytes) {
    struct Case {
        const char* what;
        void (*damage)(const GameDir&);
        std::vector<std::string> options;
        unsigned long
            failAllocation;  // in-process run with this allocation failing; 0: the program
    };
    const Case cases[] = {
        {"success", [](const GameDir&) {}, {"-f"}, 0},
        {"success, table on screen", [](const GameDir&) {}, {}, 0},
        {"fatal error",
         [](const GameDir& d) { std::remove(d.File("ship.hst").c_str()); },
         {"-f"},
         0},
        {"load failure", [](const GameDir& d) { d.Resize("ship.hst", 100); }, {"-f"}, 0},
        {"fatal error after NAVRANK.TXT",
         [](const GameDir& d) { d.Subdir("NAVRANK.LOG"); },
         {"-f"},
         0},
        {"out of memory", [](const GameDir&) {}, {"-f"}, 12},
        {"out of memory before any message", [](const GameDir&) {}, {"-f"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome outcomes[2];
        for (int older = 0; older < 2; ++older) {
            GameDir dir;
            ASSERT_TRUE(WriteSampleGame(dir.path(), MakeSampleGame(60)));
            c.damage(dir);
            if (older) {
                if (!dir.Exists("NAVRANK.LOG")) dir.WriteText("NAVRANK.LOG", kOlder);
                dir.WriteText("NAVRANK.TXT", kOlder);
            }
            std::vector<std::string> args = {NavrankBinary()};
            args.insert(args.end(), c.options.begin(), c.options.end());
            args.push_back(dir.path());
            ChildResult r;
            if (c.failAllocation) {
                r = RunIsolated([&] {
                    std::vector<char*> argv;
                    for (auto& a : args) argv.push_back(a.data());
                    ResetMessagesAfterFatalEnd();  // no message buffer yet, as in a fresh process
                    SetAllocationFailureForTesting(c.failAllocation);
                    exit(NavrankMain(static_cast<int>(argv.size()), argv.data()));
                });
            } else {
                r = RunProgram(args, dir.path());
            }
            outcomes[older] = Collect(r, dir, dir.path());
            if (!older && std::string(c.what) != "success, table on screen") {
                EXPECT_NE(outcomes[0].txt, "<none>");
            }
        }
        EXPECT_EQ(outcomes[1].txt == "<none>" ? kOlder : outcomes[1].txt,
                  outcomes[0].txt == "<none>" ? kOlder : outcomes[0].txt);
        EXPECT_EQ(outcomes[1].status, outcomes[0].status);
        EXPECT_EQ(outcomes[1].log, outcomes[0].log);
        EXPECT_EQ(outcomes[1].out, outcomes[0].out);
        EXPECT_NE(outcomes[1].status, -1);
    }
}

// An assertion ends the process inside the kit; the file keeps only what was
// written before it.
TEST(CreatedFiles, AnAssertionLeavesTheWrittenBytes) {
    GameDir dir;
    dir.WriteText("out.txt", kOlder);
    dir.WriteText("out.bin", kOlder);
    ChildResult r = RunIsolated([&] {
        GameDirectory = dir.c_str();
        FILE* text = CreateGameFile("out.txt", FO_GAMEDIR | FO_TEXT);
        FILE* binary = CreateGameFile("out.bin", FO_GAMEDIR);
        fputs("first line\nsecond", text);
        fputs("raw\n", binary);
        KitAssert("here.cpp", 7);
    });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(dir.ReadText("out.txt"), "first line\r\nsecond");
    EXPECT_EQ(dir.ReadText("out.bin"), "raw\n");
    // Appending keeps what was there.
    r = RunIsolated([&] {
        GameDirectory = dir.c_str();
        fputs("+", CreateGameFile("out.bin", FO_GAMEDIR | FO_APPEND));
        KitAssert("here.cpp", 8);
    });
    EXPECT_EQ(dir.ReadText("out.bin"), "raw\n+");
}

}  // namespace
