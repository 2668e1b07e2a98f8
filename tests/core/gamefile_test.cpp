#include "kit/core/gamefile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/core/message.h"
#include "kit/core/testhook.h"
#include "tests/support/damage.h"
#include "tests/support/fixture.h"
#include "tests/support/isolate.h"

using namespace hostkit;

namespace {

// GoogleTest builds a new fixture object for each test, so files written by one test are not seen
// by the next.
class GameFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The globals keep plain pointers into strings owned by the fixture, so they are valid
        // only while it lives.
        GameDirectory = game.c_str();
        RootDirectory = root.c_str();
    }
    void TearDown() override {
        // Resets the globals before the fixture's strings are destroyed, which would leave them
        // dangling.
        GameDirectory = ".";
        RootDirectory = ".";
    }
    std::string ReadFirstLine(FILE* f) {
        char buf[64] = {};
        if (!f) return "<none>";
        if (!fgets(buf, sizeof buf, f)) buf[0] = 0;
        fclose(f);
        return buf;
    }
    GameDir game;
    GameDir root;
};

TEST_F(GameFileTest, SearchOrderGameBeforeRootNameBeforeCapitals) {
    // Files are added from the lowest rank to the highest, so each new one must win over those
    // already there.
    root.WriteText("race.nm", "root lower");
    EXPECT_EQ(ReadFirstLine(OpenGameFile("race.nm", FO_EITHERDIR)), "root lower");
    root.WriteText("RACE.NM", "root upper");
    root.Resize("race.nm", 0);
    // The lower-case name has to go, as it would win over RACE.NM in the same directory.
    std::remove(root.File("race.nm").c_str());
    EXPECT_EQ(ReadFirstLine(OpenGameFile("race.nm", FO_EITHERDIR)), "root upper");
    game.WriteText("RACE.NM", "game upper");
    EXPECT_EQ(ReadFirstLine(OpenGameFile("race.nm", FO_EITHERDIR)), "game upper");
    game.WriteText("race.nm", "game lower");
    EXPECT_EQ(ReadFirstLine(OpenGameFile("race.nm", FO_EITHERDIR)), "game lower");
    // Only the directory asked for is searched.
    EXPECT_EQ(ReadFirstLine(OpenGameFile("RACE.NM", FO_ROOTDIR)), "root upper");
}

TEST_F(GameFileTest, MixedCaseNameIsNotFoundByTheRetry) {
    // The lookup tries the name as given and then all in capitals; "Pdata.hst" is neither. This
    // relies on a file system that distinguishes case.
    game.WriteText("Pdata.hst", "x");
    EXPECT_EQ(OpenGameFile("pdata.hst", FO_GAMEDIR | FO_OPTIONAL), nullptr);
}

TEST_F(GameFileTest, TextFlagOpensInTextMode) {
    game.WriteText("hullfunc.txt", "a\r\nb");
    // Text mode drops the carriage return before the line feed, while binary mode below hands both
    // through.
    EXPECT_EQ(ReadFirstLine(OpenGameFile("hullfunc.txt", FO_GAMEDIR | FO_TEXT)), "a\n");
    EXPECT_EQ(ReadFirstLine(OpenGameFile("hullfunc.txt", FO_GAMEDIR)), "a\r\n");
}

TEST_F(GameFileTest, MissingRequiredFileQuotesTheLastPathTried) {
    struct Case {
        int flags;
        std::string expectedDir;
    };
    // The message names the capitals form in the last directory searched, which for FO_EITHERDIR
    // is the root.
    for (const Case& c : {Case{FO_GAMEDIR, game.path()}, Case{FO_EITHERDIR, root.path()},
                          Case{FO_ROOTDIR, root.path()}}) {
        ChildResult r = RunIsolated([&] { OpenGameFile("pdata.hst", c.flags); });
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "Error: unable to open '" + c.expectedDir + "/PDATA.HST' for reading\r\n");
    }
}

TEST_F(GameFileTest, TrailingSeparatorIsKept) {
    // A separator is added without looking at the end of the directory, hence the double slash in
    // the message.
    std::string dir = game.path() + "/";
    GameDirectory = dir.c_str();
    ChildResult r = RunIsolated([] { OpenGameFile("ship.hst", FO_GAMEDIR); });
    EXPECT_EQ(r.out, "Error: unable to open '" + game.path() + "//SHIP.HST' for reading\r\n");
}

TEST_F(GameFileTest, OptionalMissingFileGivesNoStreamAndNoMessage) {
    ChildResult r = RunIsolated([] {
        if (OpenGameFile("nextturn.hst", FO_GAMEDIR | FO_OPTIONAL) == nullptr) printf("none");
    });
    EXPECT_EQ(r.status, 0);
    // The exact match also proves that nothing was printed before "none".
    EXPECT_EQ(r.out, "none");
}

TEST_F(GameFileTest, OverlongPathIsNotFoundAndNeverOverflows) {
    // 300 characters exceed the usual 255-byte limit for one path component, so the system refuses
    // the name. Both messages must still quote the directory in full.
    std::string longDir(300, 'd');
    GameDirectory = longDir.c_str();
    EXPECT_EQ(OpenGameFile("ship.hst", FO_GAMEDIR | FO_OPTIONAL), nullptr);
    ChildResult r = RunIsolated([] { OpenGameFile("ship.hst", FO_GAMEDIR); });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "Error: unable to open '" + longDir + "/SHIP.HST' for reading\r\n");
    ChildResult w = RunIsolated([] { CreateGameFile("NAVRANK.LOG", FO_GAMEDIR); });
    EXPECT_EQ(w.status, 255);
    EXPECT_EQ(w.out, "Error: unable to open '" + longDir +
                         "/NAVRANK.LOG' for writing: File name too long\r\n");
}

TEST_F(GameFileTest, ProgrammingFaultsAssert) {
    // FO_OPTIONAL excuses a missing file but not a name of this length, which counts as a fault of
    // the caller.
    const std::string longName(40, 'n');
    // The faults are a null name, flags that choose no directory, an overlong name, and
    // FO_EITHERDIR when creating, where one definite place is needed.
    for (auto body : std::vector<std::function<void()>>{
             [] { OpenGameFile(nullptr, FO_GAMEDIR); },
             [] { OpenGameFile("x", FO_TEXT | FO_OPTIONAL); },
             [&] { OpenGameFile(longName.c_str(), FO_GAMEDIR | FO_OPTIONAL); },
             [] { CreateGameFile(nullptr, FO_GAMEDIR); },
             [] { CreateGameFile("x", FO_TEXT); },
             [] { CreateGameFile("x", FO_GAMEDIR | FO_EITHERDIR); },
         }) {
        ChildResult r = RunIsolated(body);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out.rfind("Error: Assertion failed! File: gamefile.cpp  Line: ", 0), 0u)
            << r.out;
    }
}

TEST_F(GameFileTest, CreateTruncatesOrAppendsInTheChosenDirectory) {
    game.WriteText("NAVRANK.LOG", "old contents");
    FILE* f = CreateGameFile("NAVRANK.LOG", FO_GAMEDIR | FO_TEXT);
    fputs("new\n", f);
    fclose(f);
    EXPECT_EQ(game.ReadText("NAVRANK.LOG"), "new\r\n");
    // Opened without FO_TEXT, so the appended "\n" stays bare, while the earlier text-mode line
    // ended in "\r\n".
    f = CreateGameFile("NAVRANK.LOG", FO_GAMEDIR | FO_APPEND);
    fputs("more\n", f);
    fclose(f);
    EXPECT_EQ(game.ReadText("NAVRANK.LOG"), "new\r\nmore\n");
    f = CreateGameFile("out.bin", FO_ROOTDIR);
    fclose(f);
    EXPECT_TRUE(root.Exists("out.bin"));
    // With both directory flags set, the file goes to the game directory.
    f = CreateGameFile("both.bin", FO_ROOTDIR | FO_GAMEDIR);
    fclose(f);
    EXPECT_TRUE(game.Exists("both.bin"));
}

TEST_F(GameFileTest, CreateFailureQuotesPathAndSystemError) {
    // Missing parent directories are not created, so the open fails and the system's reason ends
    // the message.
    std::string missing = game.path() + "/no/such";
    GameDirectory = missing.c_str();
    ChildResult r = RunIsolated([] { CreateGameFile("NAVRANK.TXT", FO_GAMEDIR | FO_TEXT); });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "Error: unable to open '" + missing +
                         "/NAVRANK.TXT' for writing: No such file or directory\r\n");
}

// Large input files share one read buffer while they are read one after
// another; files open at the same time must each keep their own bytes, in
// text mode too, and the buffer must be free again once they are closed.
TEST_F(GameFileTest, LargeFilesOpenTogetherEachReadTheirOwnBytes) {
    const size_t sizes[] = {40000, 70000, 9000, 100};
    const char* names[] = {"a.dat", "b.dat", "c.dat", "d.dat"};
    std::vector<Bytes> contents;
    for (size_t k = 0; k < 4; ++k) {
        Bytes b(sizes[k]);
        // The step k + 3 differs per file, so bytes from another file's buffer would not match.
        // Values run from 1 to 251.
        for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>((i * (k + 3)) % 251 + 1);
        game.WriteBytes(names[k], b);
        contents.push_back(b);
    }
    game.WriteText("t.txt", std::string(50000, 'x') + "\r\nend\r\n");
    // The second round opens the files again after all were closed, which shows whether the shared
    // buffer was released.
    for (int round = 0; round < 2; ++round) {
        FILE* f[4];
        for (size_t k = 0; k < 4; ++k) f[k] = OpenGameFile(names[k], FO_GAMEDIR);
        FILE* text = OpenGameFile("t.txt", FO_GAMEDIR | FO_TEXT);
        std::vector<Bytes> got(4);
        std::string line;
        char piece[1000];
        // Takes a small piece from each file in turn, so their refills interleave, and ends after
        // a pass in which no file gave anything.
        for (bool more = true; more;) {
            more = false;
            for (size_t k = 0; k < 4; ++k) {
                unsigned char block[777];
                size_t n = fread(block, 1, sizeof block, f[k]);
                got[k].insert(got[k].end(), block, block + n);
                more = more || n > 0;
            }
            if (fgets(piece, sizeof piece, text)) {
                line += piece;
                more = true;
            }
        }
        for (size_t k = 0; k < 4; ++k)
            EXPECT_EQ(got[k], contents[k]) << names[k] << " round " << round;
        // The two line ends lose their carriage returns in text mode; the 50000 characters before
        // them arrive over many fgets calls.
        EXPECT_EQ(line, std::string(50000, 'x') + "\nend\n") << "round " << round;
        // Closed in another order than opened, so the next round meets the
        // shared buffer released by whichever file held it.
        for (size_t k : {size_t{2}, size_t{0}, size_t{3}, size_t{1}}) fclose(f[k]);
        fclose(text);
    }
}

// Something that is not a regular file is found like a file, and every read
// of it fails at once in either mode: a failure, never an end of file.
TEST_F(GameFileTest, SomethingNotARegularFileIsFoundAndEveryReadFails) {
    const int errors[] = {EAGAIN, EAGAIN, ENODEV, EISDIR};  // in the order of kOddKinds
    for (OddKind kind : kOddKinds) {
        SCOPED_TRACE(kOddKindNames[kind]);
        ASSERT_TRUE(PutOddFile(game.File("ship.hst"), kind));
        for (int flags :
             {FO_GAMEDIR | FO_OPTIONAL, FO_GAMEDIR | FO_TEXT | FO_OPTIONAL, int{FO_GAMEDIR}}) {
            const int before = OpenGameFileCount();
            FILE* f = OpenGameFile("ship.hst", flags);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(IsNonRegularGameFile(f), 1);
            EXPECT_EQ(OpenGameFileCount(), before + 1);
            for (int attempt = 0; attempt < 2; ++attempt) {
                unsigned char block[16];
                errno = 0;
                EXPECT_EQ(fread(block, 1, sizeof block, f), 0u);
                EXPECT_EQ(errno, errors[kind]);
                char line[16];
                EXPECT_EQ(fgets(line, sizeof line, f), nullptr);
                EXPECT_TRUE(ferror(f));
                EXPECT_FALSE(feof(f));
            }
            fclose(f);
            EXPECT_EQ(OpenGameFileCount(), before);
        }
    }
    game.WriteText("race.nm", "x");
    FILE* regular = OpenGameFile("race.nm", FO_GAMEDIR);
    EXPECT_EQ(IsNonRegularGameFile(regular), 0);
    fclose(regular);
    EXPECT_EQ(IsNonRegularGameFile(nullptr), 0);
    EXPECT_EQ(IsNonRegularGameFile(stdout), 0);
}

// The search stops there as at any file: the root directory's file stays
// hidden, and so does the name in capitals behind a directory of the name.
TEST_F(GameFileTest, SomethingNotARegularFileHidesWhatIsSearchedAfterIt) {
    root.WriteText("race.nm", "root");
    game.Subdir("race.nm");
    game.WriteText("RACE.NM", "game upper");
    FILE* f = OpenGameFile("race.nm", FO_EITHERDIR);
    EXPECT_EQ(IsNonRegularGameFile(f), 1);
    fclose(f);
    std::remove(game.File("RACE.NM").c_str());
    rmdir(game.File("race.nm").c_str());
    game.Subdir("RACE.NM");
    f = OpenGameFile("race.nm", FO_EITHERDIR | FO_TEXT | FO_OPTIONAL);
    EXPECT_EQ(IsNonRegularGameFile(f), 1);
    fclose(f);
    rmdir(game.File("RACE.NM").c_str());
    EXPECT_EQ(ReadFirstLine(OpenGameFile("race.nm", FO_EITHERDIR)), "root");
}

// Nothing is opened, so nothing learns of the search: a FIFO's writer is
// neither let through nor drained, and no open is seen at all.
TEST_F(GameFileTest, SomethingNotARegularFileIsNeverOpened) {
    for (OddKind kind : {ODD_FIFO, ODD_DIRECTORY}) {
        SCOPED_TRACE(kOddKindNames[kind]);
        const std::string path = game.File("pdata.hst");
        ASSERT_TRUE(PutOddFile(path, kind));
        int writer = -1;
        if (kind == ODD_FIFO) {
            // Read and write at once: this end never waits for the other.
            writer = open(path.c_str(), O_RDWR | O_NONBLOCK);
            ASSERT_GE(writer, 0);
            ASSERT_EQ(write(writer, "data", 4), 4);
        }
        int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, path.c_str(), IN_OPEN | IN_ACCESS), 0);
        for (int flags : {int{FO_GAMEDIR}, FO_GAMEDIR | FO_TEXT}) {
            FILE* f = OpenGameFile("pdata.hst", flags | FO_OPTIONAL);
            ASSERT_NE(f, nullptr);
            char block[8];
            EXPECT_EQ(fread(block, 1, sizeof block, f), 0u);
            fclose(f);
        }
        alignas(inotify_event) char events[4096];
        EXPECT_LT(read(watch, events, sizeof events), 0) << "the search opened it";
        close(watch);
        if (writer >= 0) {
            char block[8];
            EXPECT_EQ(read(writer, block, sizeof block), 4);
            close(writer);
        }
        std::filesystem::remove(path);
    }
}

// A fatal end while a stand-in is open: the restart closes it like a file.
TEST_F(GameFileTest, AStandInLeftOpenIsClosedAfterAFatalEnd) {
    ASSERT_TRUE(PutOddFile(game.File("gen.hst"), ODD_DIRECTORY));
    const int before = OpenGameFileCount();
    OpenGameFile("gen.hst", FO_GAMEDIR);
    OpenGameFile("gen.hst", FO_GAMEDIR | FO_TEXT);
    EXPECT_EQ(OpenGameFileCount(), before + 2);
    CloseGameFilesAfterFatalEnd();
    EXPECT_EQ(OpenGameFileCount(), before);
}

TEST(TextHelpers, SkipBlanks) {
    struct Case {
        const char* text;
        int offset;  // -1: none
    } cases[] = {{"", -1}, {" \t\r\n\v\f", -1}, {"abc", 0}, {"  \tx y", 3}, {"\r\n#", 2}};
    for (const Case& c : cases) {
        std::string s = c.text;
        char* got = SkipBlanks(s.data());
        // The result points into the text itself, or is null if it holds nothing but blanks. In "
        // \tx y" two spaces and a tab are skipped, giving offset 3.
        char* want = c.offset < 0 ? nullptr : s.data() + c.offset;
        EXPECT_EQ(got, want) << c.text;
    }
    EXPECT_EQ(SkipBlanks(nullptr), nullptr);
}

TEST(TextHelpers, TrimTrailingBlanks) {
    struct Case {
        const char* text;
        const char* trimmed;
    } cases[] = {
        {"", ""}, {"value \r\n", "value"}, {"  a b\t", "  a b"}, {" \t\f ", ""}, {"x", "x"}};
    for (const Case& c : cases) {
        std::string s = c.text;
        TrimTrailingBlanks(s.data());
        // Trimming happens in place by ending the text earlier, so the comparison goes by the
        // terminator; s.size() still has the old length.
        EXPECT_STREQ(s.c_str(), c.trimmed);
    }
}

}  // namespace

namespace {

// The directory is named by what is wrong with it, before any file in it.
TEST(DirectoryProblemTest, TellsEachKindOfUnusableDirectory) {
    GameDir game;
    game.WriteText("file", "x");
    ASSERT_EQ(symlink("loop", game.File("loop").c_str()), 0);
    ASSERT_EQ(symlink(game.path().c_str(), game.File("link").c_str()), 0);
    struct Case {
        std::string Path;
        const char* Problem;
    };
    const Case cases[] = {
        {game.path(), nullptr},
        {game.File("link"), nullptr},
        {game.File("missing"), "No such file or directory"},
        {game.File("file"), "Not a directory"},
        {game.File("file") + "/x", "Not a directory"},
        {game.File("loop"), "Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        const char* problem = DirectoryProblem(c.Path.c_str());
        if (!c.Problem)
            EXPECT_EQ(problem, nullptr) << c.Path;
        else
            EXPECT_STREQ(problem, c.Problem) << c.Path;
    }
    if (geteuid() != 0) {
        ASSERT_EQ(mkdir(game.File("closed").c_str(), 0), 0);
        EXPECT_STREQ(DirectoryProblem(game.File("closed").c_str()), "Permission denied");
        // Searchable but not listable: a load opens its files by name.
        ASSERT_EQ(mkdir(game.File("unlisted").c_str(), 0100), 0);
        EXPECT_EQ(DirectoryProblem(game.File("unlisted").c_str()), nullptr);
    }
}

}  // namespace
