// hostkit scores, check and history over several games in one run: each
// game's part is what a run of that game alone gives, a game that fails is
// named and the rest still come, and the command line tells a root from a
// game only by --root or by the older two-directory form.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "hkcmd/csv.h"
#include "tests/support/fixture.h"
#include "tests/support/hostkitrun.h"
#include "tests/support/isolate.h"
#include "tests/support/json.h"
#include "tools/samplegame.h"

namespace {

using testjson::Json;

const char* const kHistory = "navrank-history.csv";

ChildResult Hostkit(std::vector<std::string> args) {
    args.insert(args.begin(), HostkitBinary());
    return RunProgram(args);
}

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Four games, in the order they are given: one with specification files of
// its own (other tech levels, so a kit that kept them would score the next
// game wrongly), two on the shared root with different fleets, and one whose
// ship.hst is missing, between them.
struct League {
    GameDir Top;
    std::string Root, Own, First, Broken, Second;
    League() {
        Root = Top.Subdir("root");
        Own = Top.Subdir("own");
        First = Top.Subdir("first");
        Broken = Top.Subdir("broken");
        Second = Top.Subdir("second");
        SampleGame base = MakeSampleGame(0);
        EXPECT_TRUE(WriteSpecFiles(Root, base));
        SampleGame own = MakeSampleGame(200, 3);
        for (size_t h = 1; h <= 105; ++h)
            own.HullTech[h] = static_cast<uint16_t>(11 - (h % 10 + 1));
        EXPECT_TRUE(WriteSampleGame(Own, own));
        EXPECT_TRUE(WriteHostFiles(First, MakeSampleGame(90, 11)));
        EXPECT_TRUE(WriteHostFiles(Broken, MakeSampleGame(50, 12)));
        std::filesystem::remove(Broken + "/ship.hst");
        SampleGame second = MakeSampleGame(300, 13);
        second.Turn = 7;
        EXPECT_TRUE(WriteHostFiles(Second, second));
    }
    std::vector<std::string> All() const { return {Own, First, Broken, Second}; }
    std::vector<std::string> Good() const { return {Own, First, Second}; }
};

TEST(HostkitManyGames, ScoresOfEachGameAreThoseOfItsOwnRun) {
    League league;
    for (int alt = 0; alt <= 1; ++alt) {
        SCOPED_TRACE(alt ? "--alt" : "plain");
        std::vector<std::string> flags = {"scores", "--root", league.Root};
        if (alt) flags.push_back("--alt");
        auto alone = [&](const std::string& dir, const std::string& format) {
            ChildResult r = Hostkit(With(flags, {"--format", format, dir}));
            EXPECT_EQ(r.status, 0) << r.err;
            return r.out;
        };

        // Text: each table under its directory, a blank line between them.
        ChildResult text = Hostkit(With(flags, league.All()));
        EXPECT_EQ(text.status, 1);
        std::string expected;
        for (const std::string& dir : league.Good())
            expected += (expected.empty() ? "" : "\n") + dir + ":\n" + alone(dir, "text");
        EXPECT_EQ(text.out, expected);
        // The broken game's messages name it; it is reported as not loaded.
        EXPECT_TRUE(Contains(text.err, league.Broken + ": Error: unable to open")) << text.err;
        EXPECT_TRUE(Contains(text.err, "the game in '" + league.Broken + "' could not be loaded"))
            << text.err;
        EXPECT_FALSE(Contains(text.err, league.First + ":")) << text.err;

        // JSON: one array in the order given, each object its game's own with
        // "game" first; the broken game with its messages and nothing else.
        ChildResult json = Hostkit(With(flags, With({"--format", "json"}, league.All())));
        EXPECT_EQ(json.status, 1);
        const Json all = Json::Parse(json.out);
        ASSERT_TRUE(all.IsArray()) << json.out;
        // Laid out as one document would be, not as pieces put together.
        EXPECT_EQ(json.out, testjson::LaidOut(json.out));
        ASSERT_EQ(all.Size(), 4u);
        for (size_t i = 0; i < all.Size(); ++i) {
            const std::string dir = league.All()[i];
            SCOPED_TRACE(dir);
            const std::vector<std::string> keys = all[i].Keys();
            ASSERT_FALSE(keys.empty());
            ASSERT_EQ(keys[0], "game");
            EXPECT_EQ(all[i]["game"], dir);
            const Json rest = all[i].Without("game");
            if (dir == league.Broken) {
                ASSERT_EQ(rest.Size(), 1u);
                ASSERT_TRUE(rest["error"].IsArray());
                ASSERT_FALSE(rest["error"].Empty());
                EXPECT_TRUE(Contains(rest["error"][0].String(), "unable to open"));
            } else {
                // The same members in the same order.
                const Json one = Json::Parse(alone(dir, "json"));
                ASSERT_TRUE(one.Exists());
                EXPECT_EQ(rest.Text(), one.Text());
            }
        }

        // CSV: one header with a game column, each game's rows behind its name.
        ChildResult csv = Hostkit(With(flags, With({"--format", "csv"}, league.All())));
        EXPECT_EQ(csv.status, 1);
        std::string rows;
        std::string header;
        for (const std::string& dir : league.Good()) {
            std::string one = alone(dir, "csv");
            size_t firstLine = one.find('\n') + 1;
            header = "game," + one.substr(0, firstLine);
            for (size_t at = firstLine; at < one.size();) {
                size_t end = one.find('\n', at) + 1;
                rows += dir + "," + one.substr(at, end - at);
                at = end;
            }
        }
        EXPECT_EQ(csv.out, header + rows);
    }

    // Every game loads: status 0.
    ChildResult good =
        Hostkit(With({"scores", "--format", "json", "--root", league.Root}, league.Good()));
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(good.err, "");
    // None loads: an empty list in JSON and an empty CSV table are still
    // documents, and the status says so.
    ChildResult none = Hostkit(
        {"scores", "--format", "json", "--root", league.Root, league.Broken, league.Broken});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(Json::Parse(none.out).Size(), 2u) << none.out;
}

TEST(HostkitManyGames, ARootIsNeverTakenForAGameByItsPlace) {
    League league;
    const std::string one = Hostkit({"scores", "--root", league.Root, league.First}).out;
    ASSERT_NE(one, "");
    struct Case {
        const char* Name;
        std::vector<std::string> Args;
        int Status;
        std::string Out;  // "-": not compared
        const char* Says;
    };
    const Case cases[] = {
        {"GAMEDIR ROOTDIR as before", {"scores", league.First, league.Root}, 0, one, ""},
        {"one game and --root", {"scores", league.First, "--root", league.Root}, 0, one, ""},
        {"three directories without --root",
         {"scores", league.First, league.Second, league.Root},
         2,
         "",
         "--root"},
        {"check: three directories without --root",
         {"check", league.First, league.Second, league.Root},
         2,
         "",
         "--root"},
        {"history: three directories without --root",
         {"history", league.First, league.Second, league.Root},
         2,
         "",
         "--root"},
        {"history: a chart of several games",
         {"history", "--root", league.Root, league.First, league.Second, "--svg",
          league.Top.File("chart.svg")},
         2,
         "",
         "one game"},
        {"page: nothing to draw", {"page", league.First}, 2, "", "--svg"},
        {"page: one game only", {"page", league.First, league.Second, "--svg", "x.svg"}, 2, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ChildResult r = Hostkit(c.Args);
        EXPECT_EQ(r.status, c.Status) << r.err;
        if (c.Out != "-") {
            EXPECT_EQ(r.out, c.Out);
        }
        EXPECT_TRUE(Contains(r.err, c.Says)) << r.err;
    }
    // A usage error records nothing.
    EXPECT_FALSE(league.Top.Exists("first/" + std::string(kHistory)));
    EXPECT_FALSE(league.Top.Exists("chart.svg"));
}

TEST(HostkitManyGames, CheckListsEachGamesProblemsUnderIt) {
    League league;
    auto alone = [&](const std::string& dir, bool json) {
        std::vector<std::string> args = {"check", "--root", league.Root};
        if (json) args.push_back("--json");
        args.push_back(dir);
        return Hostkit(args);
    };
    ChildResult text = Hostkit(With({"check", "--root", league.Root}, league.All()));
    EXPECT_EQ(text.status, 1);
    std::string expected;
    for (const std::string& dir : league.All())
        expected += (expected.empty() ? "" : "\n") + dir + ":\n" + alone(dir, false).out;
    EXPECT_EQ(text.out, expected);

    ChildResult json = Hostkit(With({"check", "--json", "--root", league.Root}, league.All()));
    EXPECT_EQ(json.status, 1);
    const Json all = Json::Parse(json.out);
    ASSERT_TRUE(all.IsArray()) << json.out;
    ASSERT_EQ(all.Size(), 4u);
    for (size_t i = 0; i < all.Size(); ++i) {
        const std::string dir = league.All()[i];
        ChildResult one = alone(dir, true);
        EXPECT_EQ(all[i]["game"], dir);
        const Json report = Json::Parse(one.out);
        ASSERT_TRUE(report.Exists()) << dir;
        EXPECT_EQ(all[i].Text(), report.Text()) << dir;
        EXPECT_EQ(all[i]["problems"].Empty(), one.status == 0) << dir;
    }
    // Only the broken game has problems: without it, status 0.
    ChildResult good = Hostkit({"check", "--root", league.Root, league.First, league.Second});
    EXPECT_EQ(good.status, 0) << good.out;
    EXPECT_EQ(good.out, league.First + ":\nno problems in " + league.First + "\n\n" +
                            league.Second + ":\nno problems in " + league.Second + "\n");
}

TEST(HostkitManyGames, HistoryRecordsEachGameAndGoesOnPastOneThatFails) {
    League league;
    // The reference: each good game recorded alone, in a copy of its own.
    GameDir copies;
    std::vector<std::string> expected;
    for (const std::string& dir : league.Good()) {
        std::string copy = copies.Subdir(std::filesystem::path(dir).filename().string());
        std::filesystem::copy(dir, copy, std::filesystem::copy_options::recursive);
        ChildResult r = Hostkit({"history", "--root", league.Root, copy});
        ASSERT_EQ(r.status, 0) << r.err;
        expected.push_back(
            copies.ReadText(std::filesystem::path(copy).filename().string() + "/" + kHistory));
    }
    // A damaged history in the first game: refused there, the others recorded.
    league.Top.WriteText("own/" + std::string(kHistory), "not a history\n");
    ChildResult r = Hostkit(With({"history", "--root", league.Root}, league.All()));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(league.Top.ReadText("own/" + std::string(kHistory)), "not a history\n");
    EXPECT_TRUE(Contains(r.err, league.Own + ": Error: '" + league.Own)) << r.err;
    EXPECT_TRUE(Contains(r.err, league.Broken + ": Error: the game could not be loaded")) << r.err;
    EXPECT_FALSE(league.Top.Exists("broken/" + std::string(kHistory)));
    EXPECT_EQ(league.Top.ReadText("first/" + std::string(kHistory)), expected[1]);
    EXPECT_EQ(league.Top.ReadText("second/" + std::string(kHistory)), expected[2]);
    EXPECT_TRUE(Contains(r.out, "turn 7 recorded in " + league.Second + "/" + kHistory)) << r.out;
}

// Every column of the CSV of several games is a field of its own: game
// directories and race names with commas, quotes, line feeds and formula
// marks, and a game where the race played is not navrank's label.
TEST(HostkitManyGames, EveryColumnOfTheCsvIsQuotedAsItsOwn) {
    GameDir top;
    const std::string root = top.Subdir("root");
    SampleGame names = MakeSampleGame(0);
    names.Adjectives[1] = "Com,ma";
    names.Adjectives[2] = "Say \"hi\"";
    names.Adjectives[3] = "Two\nlines";
    names.Adjectives[4] = "=1+2";
    names.Adjectives[5] = "Back\\x41";
    ASSERT_TRUE(WriteSpecFiles(root, names));
    const std::string plain = "PlayerRace = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11";
    std::vector<std::string> games;
    uint32_t seed = 40;
    for (const char* name : {"plain", "a,b", "say \"hi\"", "two\nlines", "=sum", "x\\x41"}) {
        games.push_back(top.Subdir(name));
        SampleGame g = MakeSampleGame(80, ++seed);
        ASSERT_NE(g.Pconfig.find(plain), std::string::npos);
        g.Pconfig.replace(g.Pconfig.find(plain), plain.size(),
                          "PlayerRace = 2, 3, 1, 5, 4, 6, 7, 8, 9, 10, 11");
        ASSERT_TRUE(WriteHostFiles(games.back(), g));
    }
    std::vector<std::string> args = {"scores", "--format", "csv", "--root", root};
    args.insert(args.end(), games.begin(), games.end());
    ChildResult csv = Hostkit(args);
    ASSERT_EQ(csv.status, 0) << csv.err;

    // What each field must read back as, from each game's own JSON.
    std::vector<std::vector<std::string>> expected = {
        {"game", "player", "race", "adjective", "ships", "tech10", "tech9", "tech8", "tech7",
         "tech6", "tech5", "tech4", "tech3", "tech2", "tech1", "score", "rank", "navrank_label"}};
    for (const std::string& dir : games) {
        ChildResult one = Hostkit({"scores", "--format", "json", "--root", root, dir});
        ASSERT_EQ(one.status, 0) << one.err;
        const Json parsed = Json::Parse(one.out);
        ASSERT_TRUE(parsed.IsObject()) << one.out;
        for (const Json& r : parsed["races"].Items()) {
            std::vector<std::string> row = {
                dir, std::to_string(r["player"].Int()), std::to_string(r["race"].Int()),
                r["adjective"].String(), std::to_string(r["ships"].Int())};
            for (int t = 10; t >= 1; --t)
                row.push_back(std::to_string(r["ships_by_tech_level"][std::to_string(t)].Int()));
            row.push_back(std::to_string(r["score"].Int()));
            row.push_back(std::to_string(r["rank"].Int()));
            row.push_back(r["navrank_label"].String());
            expected.push_back(row);
        }
    }
    ASSERT_EQ(expected[1][3], "Say \"hi\"");  // player 1 plays race 2
    ASSERT_EQ(expected[1][17], "Com,ma");
    std::vector<std::vector<std::string>> records;
    std::string error;
    ASSERT_TRUE(hkcmd::ReadCsv(csv.out, &records, &error)) << error << "\n" << csv.out;
    EXPECT_EQ(records, expected) << csv.out;
    // A row is one line, whatever its fields hold.
    EXPECT_EQ(static_cast<size_t>(std::count(csv.out.begin(), csv.out.end(), '\n')),
              expected.size())
        << csv.out;
}

// The many-games list repeated to `n` directories.
std::vector<std::string> Repeated(const std::vector<std::string>& dirs, size_t n) {
    std::vector<std::string> out;
    while (out.size() < n) out.push_back(dirs[out.size() % dirs.size()]);
    return out;
}

// The peak resident set (KiB) of a program run with its output dropped. A
// child reports at least what this process held when it forked, so this
// process reads no output while it measures.
long PeakResidentKiB(const std::vector<std::string>& argv) {
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        ExecProgram(argv);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
    return usage.ru_maxrss;
}

// Each game's part is written when it is done: over many games the
// documents are whole, and the memory does not grow with their number.
TEST(HostkitManyGames, ManyGamesMakeWholeDocumentsInMemoryThatDoesNotGrow) {
    League league;
    const std::vector<std::vector<std::string>> commands = {
        {"scores", "--format", "json"},
        {"scores", "--format", "csv"},
        {"scores"},
        {"check", "--json"},
        {"check"},
    };
    auto args = [&](const std::vector<std::string>& command, size_t games) {
        std::vector<std::string> a = {HostkitBinary()};
        a.insert(a.end(), command.begin(), command.end());
        a.push_back("--root");
        a.push_back(league.Root);
        for (const std::string& dir : Repeated(league.All(), games)) a.push_back(dir);
        return a;
    };
    // Thirty times the games: the list of their names is all that grows. The
    // sanitizers' allocator keeps what is freed, so only a plain build shows it.
#if defined(__SANITIZE_ADDRESS__)
    const bool measured = false;
#else
    const bool measured = true;
#endif
    for (const auto& command : commands) {
        if (!measured) break;
        const long few = PeakResidentKiB(args(command, 40));
        const long many = PeakResidentKiB(args(command, 1200));
        EXPECT_LT(many - few, 1024) << command[0] << " " << command.back() << ": " << few
                                    << " KiB for 40 games, " << many << " KiB for 1200";
    }
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0] + " " + command.back());
        ChildResult few = RunProgram(args(command, 40));
        ChildResult many = RunProgram(args(command, 1200));
        EXPECT_EQ(few.status, 1);  // the broken game among them
        EXPECT_EQ(many.status, 1);
        if (command.back() == "json" || command.back() == "--json") {
            const Json all = Json::Parse(many.out);
            ASSERT_TRUE(all.IsArray()) << many.out.substr(0, 200);
            ASSERT_EQ(all.Size(), 1200u);
            for (size_t i = 0; i < all.Size(); i += 97)
                EXPECT_EQ(all[i]["game"], league.All()[i % 4]);
            EXPECT_EQ(many.out, testjson::LaidOut(many.out));
        } else if (command.back() == "csv") {
            std::vector<std::vector<std::string>> records;
            std::vector<std::vector<std::string>> fewRecords;
            std::string error;
            ASSERT_TRUE(hkcmd::ReadCsv(many.out, &records, &error)) << error;
            ASSERT_TRUE(hkcmd::ReadCsv(few.out, &fewRecords, &error)) << error;
            EXPECT_EQ(records.size() - 1, (fewRecords.size() - 1) * 30);
        } else {
            // Forty games, thirty times over.
            std::string thirty = few.out;
            for (int i = 1; i < 30; ++i) thirty += "\n" + few.out;
            EXPECT_EQ(many.out, thirty);
        }
    }
}

}  // namespace
