// The history against what a hostile or unlucky operator leaves: its rows in
// any order, damaged files, temporary files of killed runs, a game directory
// that is missing or may only be read, names that would drive a terminal,
// and many games in one run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hkcmd/command.h"
#include "hkcmd/history.h"
#include "tests/support/fixture.h"
#include "tests/support/hostkitrun.h"
#include "tests/support/isolate.h"
#include "tests/support/terminal.h"
#include "tools/samplegame.h"

namespace {

const char* const kHistory = "navrank-history.csv";
const char* const kLock = "navrank-history.csv.lock";
const char* const kHeader =
    "game,turn,race,adjective,ships,score,tech10,tech9,tech8,tech7,tech6,tech5,tech4,tech3,"
    "tech2,tech1";

// A hang is a failure, not a stalled suite.
void Watchdog() { alarm(30); }

ChildResult Hostkit(std::vector<std::string> args, const std::function<void()>& before = {}) {
    args.insert(args.begin(), HostkitBinary());
    ProgramOptions options;
    options.beforeExec = [before] {
        Watchdog();
        if (before) before();
    };
    return RunProgramWith(args, "", options);
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

void WriteGame(const GameDir& dir, uint16_t turn, unsigned ships = 40) {
    SampleGame g = MakeSampleGame(ships, 700u + turn);
    g.Turn = turn;
    ASSERT_TRUE(WriteSampleGame(dir.path(), g));
}

// (turn, race) of each row of a history our writer made (no quoted commas
// before the race: the game name is plain).
std::vector<std::pair<int, int>> TurnsAndRaces(const std::string& csv) {
    std::vector<std::pair<int, int>> order;
    std::vector<std::string> lines = SplitLines(csv);
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        size_t a = l.find(','), b = l.find(',', a + 1), c = l.find(',', b + 1);
        order.emplace_back(std::stoi(l.substr(a + 1, b - a - 1)),
                           std::stoi(l.substr(b + 1, c - b - 1)));
    }
    return order;
}

hkcmd::HistoryRow Row(int turn, int race, const std::string& name, size_t level, uint16_t ships) {
    hkcmd::HistoryRow r;
    r.Game = "G";
    r.Turn = turn;
    r.Race = race;
    r.Adjective = race == 0 ? "total" : name;
    r.Ships[0] = ships;
    r.Ships[level] = ships;
    r.Score = static_cast<uint32_t>(level * ships);
    return r;
}

// ---- the order of the rows ----------------------------------------------

TEST(HostkitHistoryRows, WrittenByTurnAndRaceWithTheTotalsLastAndReadInTheFilesOrder) {
    // Given in no order: turns 9, 1, 65535 and 4; races 11, 2 and 7.
    std::vector<hkcmd::HistoryRow> given;
    for (int turn : {9, 1, 65535, 4})
        for (int race : {0, 11, 2, 7})
            given.push_back(Row(turn, race, "R" + std::to_string(race), 3, race == 0 ? 9 : 3));
    const std::string text = hkcmd::HistoryText(given);
    std::vector<std::pair<int, int>> expected;
    for (int turn : {1, 4, 9, 65535})
        for (int race : {2, 7, 11, 0}) expected.emplace_back(turn, race);
    EXPECT_EQ(SplitLines(text)[0], kHeader);
    EXPECT_EQ(TurnsAndRaces(text), expected);

    // Read back row for row as the file holds them, and written again the same.
    std::vector<hkcmd::HistoryRow> rows;
    std::string error;
    ASSERT_EQ(hkcmd::ParseHistory(text, &rows, &error), 1) << error;
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(std::make_pair(rows[i].Turn, rows[i].Race), expected[i]) << i;
        EXPECT_EQ(rows[i].Adjective, rows[i].Race ? "R" + std::to_string(rows[i].Race) : "total");
    }
    EXPECT_EQ(hkcmd::HistoryText(rows), text);

    // A file in another order (an editor's, say) is read in its own order;
    // written again it is in ours.
    const std::vector<std::string> lines = SplitLines(text);
    const std::string shuffled = std::string(kHeader) + "\n" + lines[8] + "\n" + lines[1] + "\n" +
                                 lines[5] + "\n" + lines[7] + "\n" + lines[6] + "\n" + lines[2] +
                                 "\n" + lines[3] + "\n" + lines[4] + "\n";
    ASSERT_EQ(hkcmd::ParseHistory(shuffled, &rows, &error), 1) << error;
    const std::vector<std::pair<int, int>> fileOrder = {{4, 0}, {1, 2}, {4, 2},  {4, 11},
                                                        {4, 7}, {1, 7}, {1, 11}, {1, 0}};
    ASSERT_EQ(rows.size(), fileOrder.size());
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(std::make_pair(rows[i].Turn, rows[i].Race), fileOrder[i]) << i;
    EXPECT_EQ(hkcmd::HistoryText(rows), std::string(kHeader) + "\n" + lines[1] + "\n" + lines[2] +
                                            "\n" + lines[3] + "\n" + lines[4] + "\n" + lines[5] +
                                            "\n" + lines[6] + "\n" + lines[7] + "\n" + lines[8] +
                                            "\n");
}

TEST(HostkitHistoryRows, TurnsRecordedOutOfOrderAreKeptInTurnOrder) {
    GameDir dir;
    SampleGame g = MakeSampleGame(60, 5);
    g.WithTurnHeader = 0;
    ASSERT_TRUE(WriteSampleGame(dir.path(), g));
    for (const char* turn : {"5", "2", "9", "2", "1"}) {
        ChildResult r = Hostkit({"history", dir.path(), "--turn", turn});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const std::vector<std::pair<int, int>> order = TurnsAndRaces(dir.ReadText(kHistory));
    std::vector<int> turns;
    for (size_t i = 0; i < order.size(); ++i) {
        if (turns.empty() || turns.back() != order[i].first) turns.push_back(order[i].first);
        // Within a turn races rise and the totals come last.
        if (i + 1 < order.size() && order[i + 1].first == order[i].first) {
            EXPECT_NE(order[i].second, 0) << i;
            EXPECT_LT(order[i].second, order[i + 1].second == 0 ? 12 : order[i + 1].second) << i;
        } else {
            EXPECT_EQ(order[i].second, 0) << i;
        }
    }
    EXPECT_EQ(turns, (std::vector<int>{1, 2, 5, 9}));
}

// ---- damaged histories -----------------------------------------------------

// A row as our writer puts it, `count` ships of one tech level.
std::string Line(const std::string& turn, const std::string& race, const std::string& name,
                 int level, const std::string& count, const std::string& score = "") {
    std::string line = "G," + turn + "," + race + "," + name + "," + count + ",";
    line += score.empty() ? std::to_string(level * std::stoi(count)) : score;
    for (int t = 10; t >= 1; --t) line += "," + (t == level ? count : std::string("0"));
    return line;
}

// One turn of one race and its totals.
std::string Turn(const std::string& turn, const std::string& race = "3", int level = 4,
                 const std::string& count = "7", const std::string& name = "Calvessan") {
    return Line(turn, race, name, level, count) + "\n" + Line(turn, "0", "total", level, count) +
           "\n";
}

TEST(HostkitHistoryDamage, EveryBoundIsHeldAndABrokenFileNeverReadInPart) {
    const std::string head = std::string(kHeader) + "\n";
    const std::string good = head + Turn("1") + Turn("2", "11", 10, "5");
    struct Case {
        const char* Name;
        std::string Text;
        const char* Says;  // null: read
    };
    const Case cases[] = {
        // The edges that are a history.
        {"turns 1 and 65535", head + Turn("1") + Turn("65535"), nullptr},
        {"race 11, 500 ships of level 10", head + Turn("3", "11", 10, "500"), nullptr},
        {"line ends CR LF",
         [&] {
             std::string s;
             for (const std::string& l : SplitLines(good)) s += l + "\r\n";
             return s;
         }(),
         nullptr},
        // Numbers out of range or not plain decimals.
        {"turn 0", head + Turn("0"), "line 2: a turn, race, ship count or score that is not"},
        {"turn 65536", head + Turn("65536"), "line 2: a turn, race"},
        {"turn 2^64 + 1, which wraps", head + Turn("18446744073709551617"), "line 2: a turn"},
        {"turn with a leading zero", head + Turn("01"), "line 2: a turn"},
        {"turn with a sign", head + Turn("+1"), "line 2: a turn"},
        {"turn with a space", head + Turn(" 1"), "line 2: a turn"},
        {"turn empty", head + Turn(""), "line 2: a turn"},
        {"race 12", head + Turn("1", "12"), "line 2: a turn"},
        {"race -1", head + Turn("1", "-1"), "line 2: a turn"},
        {"501 ships", head + Turn("1", "3", 1, "501"), "line 2: a turn"},
        {"a score past 32 bits", head + Line("1", "3", "C", 1, "1", "4294967296") + "\n",
         "line 2: a turn"},
        {"a tech count of 501",
         head +
             "G,1,3,C,500,501,0,0,0,0,0,0,0,0,0,501\nG,1,0,total,500,501,0,0,0,0,0,0,0,0,0,501\n",
         "line 2: a ship count that is not a number in range"},
        // Sums that do not hold.
        {"a score off by one", head + Line("1", "3", "C", 4, "7", "29") + "\n",
         "line 2: the ships"},
        {"counts that do not make the ships",
         head + "G,1,3,C,8,28,0,0,0,0,0,0,7,0,0,0\nG,1,0,total,8,28,0,0,0,0,0,0,7,0,0,0\n",
         "line 2: the ships by tech level do not add up"},
        {"totals that disagree",
         head + Line("1", "3", "C", 4, "7") + "\n" + Line("1", "0", "total", 4, "6") + "\n",
         "the totals row of turn 1 does not match its races"},
        {"a turn without totals", good + Line("3", "3", "C", 4, "7") + "\n",
         "turn 3 has no totals row"},
        {"a race twice", good + Line("2", "11", "C", 10, "5") + "\n",
         "line 6: turn 2 race 11 is there twice"},
        {"totals not named so",
         head + Line("1", "3", "C", 4, "7") + "\n" + Line("1", "0", "Calvessan", 4, "7") + "\n",
         "line 3: the totals row is not named 'total'"},
        // The shape of the file.
        {"the last line without its line end", good.substr(0, good.size() - 1), "line 5"},
        {"the last line cut short", good.substr(0, good.size() - 3) + "\n", "line 5: 15 fields"},
        {"a field too many", head + "G,1,3,C,7,28,0,0,0,0,0,0,7,0,0,0,0\n",
         "line 2: 17 fields, not 16"},
        {"a blank line", head + Turn("1") + "\n" + Turn("2"), "line 4: 1 fields, not 16"},
        {"a header with a column more", std::string(kHeader) + ",tech0\n" + Turn("1"),
         "not a navrank history"},
        {"a NUL in a name", head + Turn("1", "3", 4, "7", std::string("Cal\0vessan", 10)),
         "line 2"},
        {"a quote left open", head + Turn("1", "3", 4, "7", "\"Calvessan"), "not closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<hkcmd::HistoryRow> rows = {Row(1, 1, "stale", 1, 1)};
        std::string error;
        const int read = hkcmd::ParseHistory(c.Text, &rows, &error);
        if (!c.Says) {
            EXPECT_EQ(read, 1) << error;
            EXPECT_EQ(rows.size(),
                      static_cast<size_t>(std::count(c.Text.begin(), c.Text.end(), '\n') - 1));
            // What was read is written again as it was, but for the line ends.
            std::string lf = c.Text;
            for (size_t p; (p = lf.find('\r')) != std::string::npos;) lf.erase(p, 1);
            EXPECT_EQ(hkcmd::HistoryText(rows), lf);
            continue;
        }
        EXPECT_EQ(read, 0);
        EXPECT_TRUE(Contains(error, c.Says)) << error;
    }
}

// Through the program: refused before the game is looked at, the file kept,
// and page draws nothing from it.
TEST(HostkitHistoryDamage, ADamagedHistoryIsKeptAsItIs) {
    GameDir dir;
    WriteGame(dir, 3);
    const std::string head = std::string(kHeader) + "\n";
    const std::string texts[] = {
        head + Turn("65536"),
        head + Turn("1", "12"),
        head + Turn("1").substr(0, Turn("1").size() - 1),
        head + "G,1,3,C,7,28,0,0,0,0,0,0,7,0,0,0,0\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        dir.WriteText(kHistory, text);
        ChildResult r = Hostkit({"history", dir.path(), "--html", dir.File("p.html")});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Contains(r.err, "Error: '" + dir.File(kHistory) + "' is damaged: line "))
            << r.err;
        EXPECT_TRUE(Contains(r.err, "; it was left unchanged\n")) << r.err;
        EXPECT_EQ(r.out, "");
        ChildResult page = Hostkit({"page", dir.path(), "--svg", dir.File("p.svg")});
        EXPECT_EQ(page.status, 1);
        EXPECT_TRUE(Contains(page.err, "is damaged: line ")) << page.err;
        EXPECT_EQ(dir.ReadText(kHistory), text);
        EXPECT_FALSE(dir.Exists("p.html"));
        EXPECT_FALSE(dir.Exists("p.svg"));
    }
}

// ---- temporary files of killed runs -------------------------------------

std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

std::set<std::string> Temporaries(const std::string& dir) {
    std::set<std::string> found;
    for (const std::string& name : Names(dir))
        if (Contains(name, ".tmp-")) found.insert(name);
    return found;
}

TEST(HostkitHistoryTemporaries, ThoseKilledRunsLeftAreRemovedAndNothingElse) {
    GameDir dir;
    WriteGame(dir, 1);
    const std::string web = dir.Subdir("web");
    const std::string big(1 << 20, 'x');
    dir.WriteText("keep.txt", "precious\n");
    // What killed runs of history and page leave: the history's beside it,
    // the chart's and page's beside them.
    const std::vector<std::string> stale = {
        dir.File("navrank-history.csv.tmp-a1B2c3"),
        dir.File("navrank-history.csv.tmp-000000"),
        web + "/chart.svg.tmp-Zz9Yy8",
        web + "/page.html.tmp-QWERTY",
    };
    for (const std::string& path : stale) {
        FILE* f = fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr) << path;
        fwrite(big.data(), 1, big.size(), f);
        fclose(f);
    }
    // Names that are not those of our temporary files, and files that are
    // not ours whatever their name.
    const std::vector<std::string> others = {
        "navrank-history.csv.tmp-ABCDE",    // five letters
        "navrank-history.csv.tmp-ABCDEFG",  // seven
        "navrank-history.csv.tmp-AB.DEF",   // not a letter or digit
        "navrank-history.csv.tmp_ABCDEF",   // another mark
        "navrank-history.csv.bak",
        "xnavrank-history.csv.tmp-ABCDEF",  // another file's
        "chart.svg.tmp-ABCDEF",             // the chart is written elsewhere
        "navrank-history.csv.lock.tmp-ABCDEF",
    };
    for (const std::string& name : others) dir.WriteText(name, "someone's\n");
    dir.Subdir("navrank-history.csv.tmp-DIR123");
    dir.WriteText("navrank-history.csv.tmp-DIR123/inside", "x");
    ASSERT_EQ(
        symlink(dir.File("keep.txt").c_str(), dir.File("navrank-history.csv.tmp-LINK12").c_str()),
        0);
    ASSERT_EQ(
        link(dir.File("keep.txt").c_str(), dir.File("navrank-history.csv.tmp-HARD12").c_str()), 0);
    const bool root = geteuid() == 0;
    if (root) {
        dir.WriteText("navrank-history.csv.tmp-OTHER1", "another user's\n");
        ASSERT_EQ(chown(dir.File("navrank-history.csv.tmp-OTHER1").c_str(), 4242, 4242), 0);
    }
    const std::set<std::string> before = Names(dir.path());

    ChildResult r =
        Hostkit({"history", dir.path(), "--svg", web + "/chart.svg", "--html", web + "/page.html"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::set<std::string> expected = before;
    expected.erase("navrank-history.csv.tmp-a1B2c3");
    expected.erase("navrank-history.csv.tmp-000000");
    expected.insert({kHistory, kLock});
    EXPECT_EQ(Names(dir.path()), expected);
    EXPECT_EQ(Names(web), (std::set<std::string>{"chart.svg", "page.html"}));
    for (const std::string& name : others) EXPECT_EQ(dir.ReadText(name), "someone's\n") << name;
    EXPECT_EQ(dir.ReadText("keep.txt"), "precious\n");
    EXPECT_EQ(dir.ReadText("navrank-history.csv.tmp-DIR123/inside"), "x");

    // page, holding the lock too, clears its own files' leftovers.
    dir.WriteText("web/chart.svg.tmp-abcdef", "half a chart");
    dir.WriteText("web/page.html.tmp-abcdef", "half a page");
    ChildResult page = Hostkit({"page", dir.path(), "--svg", web + "/chart.svg"});
    ASSERT_EQ(page.status, 0) << page.err;
    EXPECT_EQ(Names(web),
              (std::set<std::string>{"chart.svg", "page.html", "page.html.tmp-abcdef"}));
}

TEST(HostkitHistoryTemporaries, ALiveRunsTemporaryIsLeftWhileItHoldsTheLock) {
    GameDir dir;
    WriteGame(dir, 1);
    // A run in the middle of its write: the lock held, its temporary file there.
    int held = open(dir.File(kLock).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const std::string live = "navrank-history.csv.tmp-L1veRn";
    dir.WriteText(live, "the live run's rows\n");
    StartedProgram waiting =
        StartCapturedProgram({HostkitBinary(), "history", dir.path()}, dir.File("run"), Watchdog);
    sleep(1);
    EXPECT_FALSE(HasEnded(waiting));
    EXPECT_TRUE(dir.Exists(live));
    // That run dies without a word: what it left is now stale.
    close(held);
    ChildResult done = WaitProgram(waiting);
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_FALSE(dir.Exists(live));
    EXPECT_TRUE(dir.Exists(kHistory));
}

// Kills the process at its first call of any of `calls`, as a kill at that
// moment of the write would; in a child before exec.
void KillAt(std::initializer_list<long> calls) {
#if defined(__x86_64__)
    constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
    _exit(93);
#endif
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    for (long call : calls) {
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(call), 0, 1));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        _exit(93);
}

TEST(HostkitHistoryTemporaries, ARunKilledWhileWritingLeavesWhatTheNextRunRemoves) {
    GameDir dir;
    WriteGame(dir, 1, 300);
    ASSERT_EQ(Hostkit({"history", dir.path()}).status, 0);
    const std::string first = dir.ReadText(kHistory);
    WriteGame(dir, 2, 300);
    const std::string web = dir.Subdir("web");
    // The history is flushed before it is renamed; the chart is not.
    ChildResult killed = Hostkit({"history", dir.path()}, [] { KillAt({SYS_fsync}); });
    if (killed.status == 93) GTEST_SKIP() << "no seccomp filters here";
    EXPECT_EQ(killed.status, 128 + SIGSYS) << killed.err;
    EXPECT_EQ(dir.ReadText(kHistory), first);
    const std::set<std::string> left = Temporaries(dir.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.begin()->rfind("navrank-history.csv.tmp-", 0), 0u) << *left.begin();
    EXPECT_GT(std::filesystem::file_size(dir.File(*left.begin())), first.size());

    ChildResult page = Hostkit({"page", dir.path(), "--svg", web + "/chart.svg"}, [] {
        KillAt({SYS_rename, SYS_renameat, SYS_renameat2});
    });
    EXPECT_EQ(page.status, 128 + SIGSYS) << page.err;
    ASSERT_EQ(Temporaries(web).size(), 1u);
    EXPECT_EQ(Temporaries(web).begin()->rfind("chart.svg.tmp-", 0), 0u);

    ChildResult next = Hostkit({"history", dir.path(), "--svg", web + "/chart.svg"});
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_TRUE(Contains(next.out, "turn 2 recorded")) << next.out;
    EXPECT_EQ(Temporaries(dir.path()), std::set<std::string>{});
    EXPECT_EQ(Names(web), std::set<std::string>{"chart.svg"});
}

// ---- the game directory -----------------------------------------------------

// Runs `body` as a user who owns none of the test's files; 0 when this
// process cannot (not root). Non-root runs get the same situation from
// modes alone.
std::function<void()> AsOtherUser() {
    if (geteuid() != 0) return {};
    return [] {
        if (setgid(4343) != 0 || setuid(4242) != 0) _exit(94);
    };
}

TEST(HostkitGameDirectory, HistoryAndPageNameAGameDirectoryTheyCannotUse) {
    GameDir dir;
    dir.WriteText("file", "not a directory\n");
    const std::string closed = dir.Subdir("closed");
    ASSERT_EQ(chmod(closed.c_str(), 0), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    struct Case {
        std::string Dir;
        const char* Why;
        bool NeedsOtherUser;
    };
    const Case cases[] = {
        {dir.File("missing"), "No such file or directory", false},
        {dir.File("file"), "Not a directory", false},
        {closed, "Permission denied", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Dir);
        std::function<void()> as = geteuid() == 0 && c.NeedsOtherUser ? AsOtherUser() : nullptr;
        for (const char* command : {"history", "page"}) {
            SCOPED_TRACE(command);
            ChildResult r = Hostkit({command, c.Dir, "--svg", dir.File("c.svg")}, as);
            if (r.status == 97) GTEST_SKIP() << "the other user cannot run " << HostkitBinary();
            EXPECT_EQ(r.status, 1);
            // One line that names the directory first (the command line
            // may ask before the subcommand does).
            const std::string says = "Error: game directory '" + c.Dir + "': " + c.Why;
            EXPECT_EQ(r.err.rfind(says, 0), 0u) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_FALSE(dir.Exists("c.svg"));
        }
    }
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"closed", "file"}));
    chmod(closed.c_str(), 0755);
}

TEST(HostkitGameDirectory, AUserWhoMayOnlyReadItDrawsThePage) {
    GameDir dir;
    WriteGame(dir, 1);
    ASSERT_EQ(Hostkit({"history", dir.path()}).status, 0);
    WriteGame(dir, 2);
    ASSERT_EQ(Hostkit({"history", dir.path()}).status, 0);
    const std::string history = dir.ReadText(kHistory);
    GameDir out;
    ASSERT_EQ(chmod(out.path().c_str(), 0777), 0);
    std::function<void()> reader = AsOtherUser();
    struct Case {
        const char* Name;
        int LockMode;  // -1: no lock file
    };
    const Case cases[] = {
        {"no lock file yet", -1}, {"a lock it may not read", 0}, {"a lock it may read", 0644}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        std::remove(dir.File(kLock).c_str());
        if (c.LockMode >= 0) {
            dir.WriteText(kLock, "");
            ASSERT_EQ(chmod(dir.File(kLock).c_str(), static_cast<mode_t>(c.LockMode)), 0);
        }
        // Non-root: the directory's own owner may not write it either.
        if (!reader) {
            ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
        }
        const std::set<std::string> names = Names(dir.path());
        std::remove((out.path() + "/p.html").c_str());
        ChildResult r = Hostkit(
            {"page", dir.path(), "--svg", out.File("p.svg"), "--html", out.File("p.html")}, reader);
        if (r.status == 97) GTEST_SKIP() << "the other user cannot run " << HostkitBinary();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(out.Exists("p.html"));
        EXPECT_TRUE(Contains(out.ReadText("p.html"), "Standings after turn 2"))
            << out.ReadText("p.html");
        EXPECT_EQ(Names(dir.path()), names);
        EXPECT_EQ(dir.ReadText(kHistory), history);
    }

    // A lock it can take is taken: the page waits for a run holding it.
    int held = open(dir.File(kLock).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    StartedProgram waiting =
        StartCapturedProgram({HostkitBinary(), "page", dir.path(), "--html", out.File("q.html")},
                             out.File("run"), [reader] {
                                 Watchdog();
                                 if (reader) reader();
                             });
    sleep(1);
    EXPECT_FALSE(HasEnded(waiting));
    EXPECT_FALSE(out.Exists("q.html"));
    close(held);
    ChildResult done = WaitProgram(waiting);
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_TRUE(out.Exists("q.html"));
    chmod(dir.path().c_str(), 0755);
}

// ---- names on a terminal, many games ------------------------------------------

TEST(HostkitHistoryMessages, AnotherGamesNamesReachATerminalAsGlyphs) {
    GameDir dir;
    WriteGame(dir, 2);
    std::string foreign = std::string(kHeader) + "\n" + Turn("1", "3", 4, "7", "Cal\\x1B[2Jvessan");
    // The game's own name, so the race is what differs.
    for (size_t p; (p = foreign.find("\nG,")) != std::string::npos;)
        foreign.replace(p, 3, "\nSample Game,");
    dir.WriteText(kHistory, foreign);
    ChildResult piped = Hostkit({"history", dir.path()});
    EXPECT_EQ(piped.status, 1);
    EXPECT_TRUE(
        Contains(piped.err, "it belongs to another game (race 3 is 'Cal\x1b[2Jvessan' there"))
        << piped.err;
    ChildResult screen = RunOnTerminal({HostkitBinary(), "history", dir.path()}, "");
    EXPECT_EQ(screen.status, 1);
    EXPECT_TRUE(Contains(screen.out, "race 3 is 'Cal\u2190[2Jvessan' there")) << screen.out;
    EXPECT_EQ(dir.ReadText(kHistory), foreign);
}

TEST(HostkitHistoryOfGames, EachGamesPartIsHandedOnBeforeTheNextGameIsBegun) {
    GameDir top;
    const std::string a = top.Subdir("a"), broken = top.Subdir("broken"), c = top.Subdir("c");
    for (const std::string& d : {a, broken, c}) {
        SampleGame g = MakeSampleGame(30, 9);
        g.Turn = 4;
        ASSERT_TRUE(WriteSampleGame(d, g));
    }
    std::filesystem::remove(broken + "/ship.hst");
    auto run = [](const std::vector<std::string>& dirs) {
        return RunIsolated([&] {
            hkcmd::HistoryRequest request;
            size_t calls = 0;
            int status = hkcmd::HistoryOfGames(
                dirs, request, [&](const std::string& report, const std::string& messages) {
                    // The next game is not begun: its lock is not made yet.
                    const bool next = calls + 1 < dirs.size() &&
                                      std::filesystem::exists(dirs[calls + 1] + "/" + kLock);
                    printf("part %zu next %d\n%s", calls, next, report.c_str());
                    fputs(messages.c_str(), stderr);
                    ++calls;
                });
            fflush(nullptr);
            _exit(status);
        });
    };
    ChildResult three = run({a, broken, c});
    EXPECT_EQ(three.status, 1);
    const std::string recorded = " recorded in ";
    EXPECT_EQ(three.out, "part 0 next 0\nturn 4" + recorded + a + "/" + kHistory +
                             " (1 turn in all)\npart 1 next 0\npart 2 next 0\nturn 4" + recorded +
                             c + "/" + kHistory + " (1 turn in all)\n");
    for (const std::string& line : SplitLines(three.err))
        EXPECT_EQ(line.rfind(broken + ": ", 0), 0u) << line;
    EXPECT_TRUE(Contains(three.err, broken + ": Error: the game could not be loaded")) << three.err;

    // One game is History's own words.
    ChildResult one = run({broken});
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(one.out, "part 0 next 0\n");
    EXPECT_EQ(one.err.rfind("Error: ", 0), 0u) << one.err;
}

}  // namespace
