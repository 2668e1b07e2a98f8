// hostkit scores, check and history over several games in one run: each
// game's part is what a run of that game alone gives, a game that fails is
// named and the rest still come, and the command line tells a root from a
// game only by --root or by the older two-directory form.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/hostkitrun.h"
#include "tests/support/isolate.h"
#include "tools/samplegame.h"

namespace {

using Json = nlohmann::ordered_json;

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
        Json all = Json::parse(json.out, nullptr, false);
        ASSERT_TRUE(all.is_array()) << json.out;
        // Laid out as one document would be, not as pieces put together.
        EXPECT_EQ(json.out, all.dump(2) + "\n");
        ASSERT_EQ(all.size(), 4u);
        for (size_t i = 0; i < all.size(); ++i) {
            const std::string dir = league.All()[i];
            SCOPED_TRACE(dir);
            ASSERT_EQ(all[i].begin().key(), "game");
            EXPECT_EQ(all[i]["game"], dir);
            Json rest = all[i];
            rest.erase("game");
            if (dir == league.Broken) {
                ASSERT_EQ(rest.size(), 1u);
                ASSERT_TRUE(rest["error"].is_array());
                ASSERT_FALSE(rest["error"].empty());
                EXPECT_TRUE(Contains(rest["error"][0].get<std::string>(), "unable to open"));
            } else {
                EXPECT_EQ(rest, Json::parse(alone(dir, "json")));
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
    EXPECT_EQ(Json::parse(none.out, nullptr, false).size(), 2u) << none.out;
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
    Json all = Json::parse(json.out, nullptr, false);
    ASSERT_TRUE(all.is_array()) << json.out;
    ASSERT_EQ(all.size(), 4u);
    for (size_t i = 0; i < all.size(); ++i) {
        const std::string dir = league.All()[i];
        ChildResult one = alone(dir, true);
        EXPECT_EQ(all[i]["game"], dir);
        EXPECT_EQ(all[i]["problems"], Json::parse(one.out)) << dir;
        EXPECT_EQ(all[i]["problems"].empty(), one.status == 0) << dir;
    }
    // Only the broken game has problems: without it, status 0.
    ChildResult good = Hostkit({"check", "--root", league.Root, league.First, league.Second});
    EXPECT_EQ(good.status, 0) << good.out;
    EXPECT_EQ(good.out, league.First + ":\n\n" + league.Second + ":\n");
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

}  // namespace
