// NAVRANK.LOG and NAVRANK.TXT are never written through a symbolic link:
// whoever can write the game directory must not be able to make the
// operator's run overwrite another file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kit/core/gamefile.h"
#include "tests/support/fixture.h"
#include "tests/support/isolate.h"
#include "tools/samplegame.h"

using namespace hostkit;

namespace {

// Uses lstat because stat would follow the link and describe its target. A dangling link therefore
// still counts as a link, and a path that does not exist gives false.
bool IsLink(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST(SymbolicLinks, NavrankRefusesToWriteThroughThem) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool dangling;  // the link points at nothing yet
    };
    const Case cases[] = {
        {"NAVRANK.LOG", {}, false}, {"NAVRANK.TXT", {"-f"}, false}, {"NAVRANK.LOG", {"-f"}, false},
        {"NAVRANK.LOG", {}, true},  {"NAVRANK.TXT", {"-f"}, true},
    };
    // The whole text is compared after the run, so truncating, overwriting or appending to the
    // victim would each show.
    const std::string victimBytes(108894, 'v');
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.dangling ? ", dangling" : ""));
        GameDir dir;
        // The target lies outside the game directory, and each case gets a new pair of
        // directories, so no link or output carries over to the next case.
        GameDir elsewhere;
        ASSERT_TRUE(WriteSampleGame(dir.path(), MakeSampleGame(40)));
        const std::string victim = elsewhere.File("precious");
        if (!c.dangling) elsewhere.WriteText("precious", victimBytes);
        ASSERT_EQ(symlink(victim.c_str(), dir.File(c.name).c_str()), 0);

        std::vector<std::string> argv = {NavrankBinary()};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.push_back(dir.path());
        ChildResult r = RunProgram(argv, dir.path());
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.out.find("Error: unable to open '" + dir.File(c.name) +
                             "' for writing: it is a symbolic link\r\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.err, "");
        // The link must survive as well: replacing it with a regular file would spare the victim
        // but still fail here.
        EXPECT_TRUE(IsLink(dir.File(c.name)));
        if (c.dangling) {
            // Opening a dangling link for creation would normally create its target, so a missing
            // "precious" shows that the link was not followed.
            EXPECT_FALSE(elsewhere.Exists("precious"));
        } else {
            EXPECT_EQ(elsewhere.ReadText("precious"), victimBytes);
        }
    }
}

// A tool may follow a link when it means to; without the flag appending is
// refused as well.
TEST(SymbolicLinks, FollowedOnlyWhenTheToolAsks) {
    GameDir dir;
    GameDir elsewhere;
    elsewhere.WriteText("target", "old contents\n");
    ASSERT_EQ(symlink(elsewhere.File("target").c_str(), dir.File("out.txt").c_str()), 0);
    // The refusal ends the process with 255, so the call runs in a child whose status and output
    // can be examined here.
    ChildResult refused = RunIsolated([&] {
        GameDirectory = dir.c_str();
        CreateGameFile("out.txt", FO_GAMEDIR | FO_APPEND);
    });
    EXPECT_EQ(refused.status, 255);
    EXPECT_EQ(refused.out, "Error: unable to open '" + dir.File("out.txt") +
                               "' for writing: it is a symbolic link\r\n");
    EXPECT_EQ(elsewhere.ReadText("target"), "old contents\n");

    ChildResult followed = RunIsolated([&] {
        GameDirectory = dir.c_str();
        // Without FO_APPEND the old contents are replaced, and FO_TEXT turns "\n" into "\r\n", so
        // the target ends up holding just "new\r\n".
        FILE* f = CreateGameFile("out.txt", FO_GAMEDIR | FO_FOLLOWLINK | FO_TEXT);
        fputs("new\n", f);
        // Status 3 tells a failed close apart from the 255 of a refused open.
        if (!CloseGameFile(f)) _exit(3);
    });
    EXPECT_EQ(followed.status, 0) << followed.out << followed.err;
    EXPECT_EQ(elsewhere.ReadText("target"), "new\r\n");
    EXPECT_TRUE(IsLink(dir.File("out.txt")));
}

}  // namespace
