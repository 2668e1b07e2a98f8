// hostkit against an unlucky or hostile environment: standard output that
// takes nothing, outputs that are links or special files, a history that is
// huge, locked or recorded twice at once, and names made to run in a
// spreadsheet.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "hkcmd/files.h"
#include "tests/support/fixture.h"
#include "tests/support/hostkitrun.h"
#include "tests/support/isolate.h"
#include "tools/samplegame.h"

namespace {

const char* const kHistory = "navrank-history.csv";
const char* const kLock = "navrank-history.csv.lock";

// A hang is a failure, not a stalled suite.
void Watchdog() { alarm(30); }

ChildResult Hostkit(std::vector<std::string> args, ProgramOptions options = {}) {
    args.insert(args.begin(), HostkitBinary());
    if (!options.beforeExec) options.beforeExec = Watchdog;
    return RunProgramWith(args, "", options);
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Fields of one CSV line as a spreadsheet reads them: quotes removed and
// doubled quotes undone, nothing else.
std::vector<std::string> SpreadsheetFields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// The turns recorded in a history, by the second field of each row.
std::map<int, int> RowsPerTurn(const std::string& csv) {
    std::map<int, int> turns;
    std::vector<std::string> lines = SplitLines(csv);
    for (size_t i = 1; i < lines.size(); ++i) ++turns[std::stoi(SpreadsheetFields(lines[i]).at(1))];
    return turns;
}

void WriteGame(const GameDir& dir, uint16_t turn, unsigned ships = 40, int withHeader = 1) {
    SampleGame g = MakeSampleGame(ships, 1000u + turn);
    g.Turn = turn;
    g.WithTurnHeader = withHeader;
    ASSERT_TRUE(WriteSampleGame(dir.path(), g));
}

std::vector<std::string> TemporaryFiles(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (Contains(e.path().filename().string(), ".tmp-")) found.push_back(e.path().string());
    return found;
}

// ---- standard output ------------------------------------------------------

TEST(HostkitOutput, StandardOutputThatTakesNothingIsAFailure) {
    GameDir dir;
    WriteGame(dir, 1);
    GameDir other;
    WriteGame(other, 2);
    GameDir places;
    const std::string pages = places.Subdir("pages");
    const std::string svg = places.File("chart.svg");
    int samples = 0;
    const std::vector<std::vector<std::string>> commands = {
        {"dump", dir.path(), "ship.hst"},
        {"check", "--json", dir.path()},
        {"check", "--root", ".", dir.path(), other.path()},
        {"check", "--json", "--root", ".", dir.path(), other.path()},
        {"scores", dir.path()},
        {"scores", "--format", "json", dir.path()},
        {"scores", "--format", "csv", dir.path()},
        {"scores", "--root", ".", dir.path(), other.path()},
        {"scores", "--format", "json", "--root", ".", dir.path(), other.path()},
        {"scores", "--format", "csv", "--root", ".", dir.path(), other.path()},
        {"history", dir.path()},
        {"page", dir.path(), "--svg", svg},
        {"league", pages, dir.path(), other.path()},
        {"diff", dir.path(), other.path()},
        {"diff", "--format", "json", dir.path(), other.path()},
        {"sample", "NEW"},  // a new directory each time
        {"--help"},
        {"scores", "--help"},
        {"sample", "--help"},
        {"--version"},
    };
    struct Console {
        const char* Name;
        ProgramOptions Options;
        const char* Says;
    };
    const Console consoles[] = {
        {"on a full device", {"/dev/full", Watchdog}, "No space left on device"},
        // Whatever opens in its place, the output is lost.
        {"closed",
         {"",
          [] {
              Watchdog();
              close(1);
          }},
         ""},
    };
    for (const Console& console : consoles) {
        for (const auto& command : commands) {
            SCOPED_TRACE(std::string(console.Name) + ": " + command[0] + " " + command.back());
            auto args = [&] {
                std::vector<std::string> a = command;
                if (a.back() == "NEW") a.back() = places.File("sample" + std::to_string(++samples));
                return a;
            };
            // Each of them succeeds when it can write.
            ASSERT_EQ(Hostkit(args()).status, 0);
            ChildResult r = Hostkit(args(), console.Options);
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_TRUE(
                Contains(r.err, std::string("unable to write to standard output: ") + console.Says))
                << r.err;
        }
    }
}

// ---- outputs that are not regular files -------------------------------------

TEST(HostkitFiles, OutputsAreNeverWrittenThroughALinkOrIntoASpecialFile) {
    struct Kind {
        const char* Name;
        // Puts it at `path`; 0 when it cannot be made here.
        bool (*Make)(const GameDir& dir, const std::string& path);
        const char* Says;
    };
    const Kind kinds[] = {
        {"a link to a file",
         [](const GameDir& dir, const std::string& path) {
             return symlink(dir.File("keep.txt").c_str(), path.c_str()) == 0;
         },
         "it is a symbolic link"},
        {"a link to nothing",
         [](const GameDir& dir, const std::string& path) {
             return symlink(dir.File("made-through-the-link").c_str(), path.c_str()) == 0;
         },
         "it is a symbolic link"},
        {"a link as /dev/stdout is",
         [](const GameDir&, const std::string& path) {
             return symlink("/proc/self/fd/1", path.c_str()) == 0;
         },
         "it is a symbolic link"},
        {"a FIFO",
         [](const GameDir&, const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; },
         "not a regular file"},
        {"a directory",
         [](const GameDir&, const std::string& path) { return mkdir(path.c_str(), 0755) == 0; },
         "not a regular file"},
        {"a device",
         [](const GameDir&, const std::string& path) {
             return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
         },
         "not a regular file"},
    };
    struct Target {
        const char* Name;
        const char* File;
        const char* Option;  // null: the history's own file
        const char* Unable;
    };
    const Target targets[] = {
        {"the history", kHistory, nullptr, "unable to write"},
        {"the lock", kLock, nullptr, "unable to lock"},
        {"the chart", "chart.svg", "--svg", "unable to write"},
        {"the page", "page.html", "--html", "unable to write"},
    };
    for (const Target& target : targets) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(target.Name) + " as " + kind.Name);
            GameDir dir;
            WriteGame(dir, 1);
            dir.WriteText("keep.txt", "precious\n");
            const std::string path = dir.File(target.File);
            if (!kind.Make(dir, path)) {
                // Only root makes devices.
                if (geteuid() == 0) ADD_FAILURE() << "cannot make it: " << strerror(errno);
                continue;
            }
            struct stat before {};
            ASSERT_EQ(lstat(path.c_str(), &before), 0);
            std::vector<std::string> args = {"history", dir.path()};
            if (target.Option) args.insert(args.end(), {target.Option, path});
            ChildResult r = Hostkit(args);
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_TRUE(
                Contains(r.err, std::string(target.Unable) + " '" + path + "': " + kind.Says))
                << r.err;
            // Nothing was replaced, nothing written through.
            struct stat after {};
            ASSERT_EQ(lstat(path.c_str(), &after), 0);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(dir.ReadText("keep.txt"), "precious\n");
            EXPECT_FALSE(dir.Exists("made-through-the-link"));
            EXPECT_EQ(TemporaryFiles(dir.path()), std::vector<std::string>{});
            // An unusable chart or page is found before the turn is recorded.
            if (target.Option) {
                EXPECT_FALSE(dir.Exists(kHistory));
                EXPECT_EQ(r.out, "");
            }
        }
    }
}

TEST(HostkitFiles, AFileHoldsATextOnlyAsARegularFileOfExactlyItsBytes) {
    GameDir dir;
    const std::string text = "a,b\n1,2\n";
    dir.WriteText("same", text);
    dir.WriteText("other", "a,b\n1,3\n");
    dir.WriteText("longer", text + "3");
    dir.WriteText("shorter", text.substr(0, text.size() - 1));
    dir.WriteText("empty", "");
    ASSERT_EQ(symlink(dir.File("same").c_str(), dir.File("link").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(dir.File("directory").c_str(), 0755), 0);
    const struct {
        const char* Name;
        const std::string& Text;
        int Holds;
    } cases[] = {
        {"same", text, 1},    {"other", text, 0},   {"longer", text, 0},
        {"shorter", text, 0}, {"missing", text, 0}, {"empty", "", 1},
        {"link", text, 0},    {"fifo", "", 0},      {"directory", "", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hkcmd::FileHolds(dir.File(c.Name), c.Text), c.Holds) << c.Name;
}

TEST(HostkitHistory, ATurnRecordedAgainAsItWasRewritesNothing) {
    GameDir dir;
    WriteGame(dir, 1);
    ASSERT_EQ(Hostkit({"history", dir.path()}).status, 0);
    WriteGame(dir, 2);
    const std::vector<std::string> args = {"history", dir.path(), "--svg", dir.File("chart.svg")};
    ASSERT_EQ(Hostkit(args).status, 0);
    auto inode = [&](const char* name) {
        struct stat st {};
        EXPECT_EQ(lstat(dir.File(name).c_str(), &st), 0) << name;
        return st.st_ino;
    };
    const std::string history = dir.ReadText(kHistory), chart = dir.ReadText("chart.svg");
    const ino_t historyFile = inode(kHistory), chartFile = inode("chart.svg");

    // Every rewrite is a new file renamed into place, so the same inode is
    // the proof that neither was touched.
    ChildResult again = Hostkit(args);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "turn 2 unchanged in " + dir.File(kHistory) +
                             " (2 turns in all)\nchart unchanged in " + dir.File("chart.svg") +
                             "\n");
    EXPECT_EQ(inode(kHistory), historyFile);
    EXPECT_EQ(inode("chart.svg"), chartFile);
    EXPECT_EQ(dir.ReadText(kHistory), history);

    // A chart that differs from the history's is drawn again.
    dir.WriteText("chart.svg", chart + " ");
    ChildResult redrawn = Hostkit(args);
    ASSERT_EQ(redrawn.status, 0) << redrawn.err;
    EXPECT_TRUE(Contains(redrawn.out, "chart written to")) << redrawn.out;
    EXPECT_EQ(dir.ReadText("chart.svg"), chart);

    // Turn 2 hosted again with other ships: its rows are replaced.
    WriteGame(dir, 2, 55);
    ChildResult replaced = Hostkit(args);
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_TRUE(Contains(replaced.out, "turn 2 replaced")) << replaced.out;
    EXPECT_TRUE(Contains(replaced.out, "chart written to")) << replaced.out;
    EXPECT_NE(inode(kHistory), historyFile);
    EXPECT_NE(dir.ReadText(kHistory), history);
}

TEST(HostkitFiles, TheHistoryKeepsItsModeAndOwner) {
    GameDir dir;
    auto umaskOf = [](mode_t mask) {
        ProgramOptions o;
        o.beforeExec = [mask] {
            Watchdog();
            umask(mask);
        };
        return o;
    };
    auto modeOf = [&](const char* name) {
        struct stat st {};
        EXPECT_EQ(stat(dir.File(name).c_str(), &st), 0) << name;
        return st.st_mode & 07777;
    };
    // New files are made as any new file is.
    WriteGame(dir, 1);
    ASSERT_EQ(Hostkit({"history", dir.path(), "--svg", dir.File("chart.svg")}, umaskOf(077)).status,
              0);
    EXPECT_EQ(modeOf(kHistory), 0600u);
    EXPECT_EQ(modeOf("chart.svg"), 0600u);

    // Existing ones keep theirs, whatever the umask.
    ASSERT_EQ(chmod(dir.File(kHistory).c_str(), 0640), 0);
    ASSERT_EQ(chmod(dir.File("chart.svg").c_str(), 0604), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(dir.File(kHistory).c_str(), 4242, 4343), 0);
    }
    WriteGame(dir, 2);
    ChildResult r = Hostkit({"history", dir.path(), "--svg", dir.File("chart.svg")}, umaskOf(022));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(RowsPerTurn(dir.ReadText(kHistory)).size(), 2u);
    EXPECT_EQ(modeOf(kHistory), 0640u);
    EXPECT_EQ(modeOf("chart.svg"), 0604u);
    if (!root) GTEST_SKIP() << "the owner part needs root";
    struct stat st {};
    ASSERT_EQ(stat(dir.File(kHistory).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4242u);
    EXPECT_EQ(st.st_gid, 4343u);

    // A user who could replace the history but not give it back its owner
    // leaves it as it is.
    ASSERT_EQ(chown(dir.File(kHistory).c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(dir.File(kHistory).c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(dir.File(kLock).c_str(), 0644), 0);
    const std::string old = dir.ReadText(kHistory);
    WriteGame(dir, 3);
    ProgramOptions other;
    other.beforeExec = [] {
        Watchdog();
        if (setgid(4343) != 0 || setuid(4242) != 0) _exit(94);
    };
    ChildResult refused = Hostkit({"history", dir.path()}, other);
    // A checkout inside a private directory (mktemp -d) keeps the binary from
    // that user.
    if (refused.status == 97) GTEST_SKIP() << "the other user cannot run " << HostkitBinary();
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(Contains(refused.err, "unable to write '" + dir.File(kHistory) +
                                          "': its owner cannot be kept: Operation not permitted"))
        << refused.err;
    EXPECT_EQ(dir.ReadText(kHistory), old);
    ASSERT_EQ(stat(dir.File(kHistory).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(TemporaryFiles(dir.path()), std::vector<std::string>{});
}

TEST(HostkitFiles, AHistoryLargerThanAnyRealOneIsRefusedBeforeItIsRead) {
    // The longest real history (65,535 turns of 12 rows) stays under the
    // bound; the bound itself is still read.
    constexpr off_t kBound = off_t{256} << 20;
    struct Case {
        const char* Name;
        off_t Size;
        bool Refused;
    };
    const Case cases[] = {
        {"1 GiB", off_t{1} << 30, true},
        {"one byte over the bound", kBound + 1, true},
        {"the bound", kBound, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GameDir dir;
        WriteGame(dir, 1);
        // Sparse: only what hostkit reads costs memory.
        int fd = open(dir.File(kHistory).c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, c.Size), 0);
        close(fd);
        StartedProgram p = StartCapturedProgram({HostkitBinary(), "history", dir.path()},
                                                dir.File("run"), Watchdog);
        long rssKiB = 0;
        ChildResult r = WaitProgram(p, &rssKiB);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(Contains(r.err, "more than a history of 65535 turns can hold"), c.Refused)
            << r.err;
        if (c.Refused) {
            EXPECT_LT(rssKiB, 128 * 1024);
        } else {
            EXPECT_TRUE(Contains(r.err, "is damaged")) << r.err;
        }
        EXPECT_EQ(std::filesystem::file_size(dir.File(kHistory)), static_cast<uintmax_t>(c.Size));
    }
}

// ---- two runs at once -------------------------------------------------------

TEST(HostkitHistory, TwoRunsAtOnceNeverLoseATurn) {
    GameDir dir;
    WriteGame(dir, 1, 30, 0);
    constexpr int kPairs = 40;
    for (int pair = 0; pair < kPairs; ++pair) {
        StartedProgram runs[2];
        for (int k = 0; k < 2; ++k)
            runs[k] = StartCapturedProgram({HostkitBinary(), "history", dir.path(), "--turn",
                                            std::to_string(2 * pair + k + 1)},
                                           dir.File("run" + std::to_string(k)), Watchdog);
        for (const StartedProgram& run : runs) {
            ChildResult r = WaitProgram(run);
            EXPECT_EQ(r.status, 0) << r.err;
        }
    }
    std::map<int, int> turns = RowsPerTurn(dir.ReadText(kHistory));
    EXPECT_EQ(turns.size(), static_cast<size_t>(2 * kPairs));
    for (int t = 1; t <= 2 * kPairs; ++t) EXPECT_EQ(turns.count(t), 1u) << "turn " << t;
}

TEST(HostkitHistory, ARunWaitsForTheOneBeforeItAndGivesUpInTime) {
    // Two games, each locked as a run holding its history would lock it.
    GameDir released, held;
    WriteGame(released, 1);
    WriteGame(held, 1);
    auto lock = [](const GameDir& dir) {
        int fd = open(dir.File(kLock).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(flock(fd, LOCK_EX), 0);
        return fd;
    };
    int releasedLock = lock(released);
    int heldLock = lock(held);
    StartedProgram waiting = StartCapturedProgram({HostkitBinary(), "history", released.path()},
                                                  released.File("run"), Watchdog);
    StartedProgram givingUp =
        StartCapturedProgram({HostkitBinary(), "history", held.path()}, held.File("run"), Watchdog);
    sleep(2);
    EXPECT_FALSE(HasEnded(waiting));
    EXPECT_FALSE(HasEnded(givingUp));
    close(releasedLock);
    ChildResult done = WaitProgram(waiting);
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(RowsPerTurn(released.ReadText(kHistory)).count(1), 1u);

    ChildResult gaveUp = WaitProgram(givingUp);
    close(heldLock);
    EXPECT_EQ(gaveUp.status, 1);
    EXPECT_TRUE(Contains(gaveUp.err, "unable to lock '" + held.File(kLock) +
                                         "': another run has held it for 10 seconds; the "
                                         "history was left unchanged"))
        << gaveUp.err;
    EXPECT_FALSE(held.Exists(kHistory));
}

// ---- CSV in a spreadsheet -----------------------------------------------------

// What a spreadsheet would take for a formula or a command, or that is no text.
void ExpectSpreadsheetSafe(const std::string& csv) {
    for (const std::string& line : SplitLines(csv)) {
        for (char c : line) {
            auto u = static_cast<unsigned char>(c);
            EXPECT_FALSE((u < 32 && c != '\t') || u == 127) << "control byte in: " << line;
        }
        for (const std::string& field : SpreadsheetFields(line))
            EXPECT_TRUE(field.empty() ||
                        std::string("=+-@\t\r").find(field[0]) == std::string::npos)
                << "'" << field << "' in: " << line;
    }
}

TEST(HostkitCsv, TextThatWouldRunInASpreadsheetIsMarkedAndReadBack) {
    struct Name {
        std::string Adjective;
        std::string Written;  // the field as the file holds it
    };
    const Name names[12] = {
        {},
        {"=1+2", "\"'=1+2\""},
        {"+SUM(A1)", "\"'+SUM(A1)\""},
        {"-2+3,x", "\"'-2+3,x\""},
        {"@cmd", "\"'@cmd\""},
        {"\tTab", "\"'\tTab\""},
        {"\rCR", "\"'\\x0DCR\""},
        {"'=quoted", "\"''=quoted\""},
        {"a\\x41b\\", "a\\x5Cx41b\\"},
        {"C\x01\x1b[2J\x7f", "C\\x01\\x1B[2J\\x7F"},
        {"Say \"hi\"", "\"Say \"\"hi\"\"\""},
        {"it's fine", "it's fine"},
    };
    GameDir dir;
    SampleGame g = MakeSampleGame(300, 7);
    g.Turn = 1;
    for (size_t r = 1; r <= 11; ++r) g.Adjectives[r] = names[r].Adjective;
    const std::string plain = "GameName = Sample Game\r\n";
    ASSERT_NE(g.Pconfig.find(plain), std::string::npos);
    g.Pconfig.replace(g.Pconfig.find(plain), plain.size(), "GameName = =HYPERLINK(\"x\")\r\n");
    ASSERT_TRUE(WriteSampleGame(dir.path(), g));

    ChildResult first = Hostkit({"history", dir.path()});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string csv = dir.ReadText(kHistory);
    ExpectSpreadsheetSafe(csv);
    std::vector<std::string> lines = SplitLines(csv);
    ASSERT_EQ(lines.size(), 13u);  // the header, 11 races and the totals
    for (size_t r = 1; r <= 11; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(lines[r].rfind("\"'=HYPERLINK(\"\"x\"\")\",1," + std::to_string(r) + "," +
                                     names[r].Written + ",",
                                 0),
                  0u)
            << lines[r];
    }
    // The reader gives every name back exactly: a second turn would be
    // refused as another game's otherwise.
    g.Turn = 2;
    ASSERT_TRUE(WriteSampleGame(dir.path(), g));
    ChildResult second = Hostkit({"history", dir.path()});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(RowsPerTurn(dir.ReadText(kHistory)).size(), 2u);

    // The score export is written the same way.
    ChildResult scores = Hostkit({"scores", "--format", "csv", dir.path()});
    ASSERT_EQ(scores.status, 0) << scores.err;
    ExpectSpreadsheetSafe(scores.out);
    std::vector<std::string> rows = SplitLines(scores.out);
    ASSERT_EQ(rows.size(), 12u);
    for (size_t r = 1; r <= 11; ++r) {
        // Player, race and adjective first; navrank's label, the same here, last.
        const std::string number = std::to_string(r);
        EXPECT_EQ(rows[r].rfind(number + "," + number + "," + names[r].Written + ",", 0), 0u)
            << rows[r];
        EXPECT_TRUE(rows[r].ends_with("," + names[r].Written)) << rows[r];
    }
}

}  // namespace
