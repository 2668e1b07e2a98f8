// The history's formula (--alt), hostkit page drawing from the history
// alone, and the chart and page refused before anything is recorded.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hkcmd/history.h"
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

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

void WriteTurn(const GameDir& dir, uint16_t turn, unsigned ships) {
    SampleGame g = MakeSampleGame(ships, 500u + turn);
    g.Turn = turn;
    ASSERT_TRUE(WriteSampleGame(dir.path(), g));
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == ',')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

TEST(HostkitHistoryFormula, AltRecordsSquaredScoresAndNeverMixesThem) {
    GameDir dir;
    WriteTurn(dir, 1, 120);
    ChildResult first = Hostkit({"history", "--alt", dir.path()});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string alt = dir.ReadText(kHistory);
    std::vector<std::string> lines = SplitLines(alt);
    EXPECT_EQ(lines[0],
              "game,turn,race,adjective,ships,squared_score,tech10,tech9,tech8,tech7,tech6,tech5,"
              "tech4,tech3,tech2,tech1");
    // The races' scores are those of scores --alt.
    const Json j = Json::Parse(Hostkit({"scores", "--alt", "--format", "json", dir.path()}).out);
    ASSERT_TRUE(j.IsObject());
    ASSERT_EQ(lines.size(), j["races"].Size() + 2);
    uint64_t total = 0;
    for (size_t i = 0; i < j["races"].Size(); ++i) {
        EXPECT_EQ(Fields(lines[i + 1])[5], std::to_string(j["races"][i]["score"].Int()));
        total += j["races"][i]["score"].Unsigned();
    }
    EXPECT_EQ(Fields(lines[lines.size() - 1])[5], std::to_string(total));

    // A second turn with --alt adds to it; without, it is refused and kept.
    WriteTurn(dir, 2, 150);
    ChildResult plain = Hostkit({"history", dir.path()});
    EXPECT_EQ(plain.status, 1);
    EXPECT_TRUE(Contains(plain.err, "squares of the hull tech levels")) << plain.err;
    EXPECT_TRUE(Contains(plain.err, "with --alt")) << plain.err;
    EXPECT_EQ(dir.ReadText(kHistory), alt);
    ASSERT_EQ(Hostkit({"history", "--alt", dir.path()}).status, 0);
    EXPECT_EQ(SplitLines(dir.ReadText(kHistory)).size(), lines.size() + j["races"].Size() + 1);

    // A plain history (the only kind older runs made) refuses --alt.
    GameDir other;
    WriteTurn(other, 1, 120);
    ASSERT_EQ(Hostkit({"history", other.path()}).status, 0);
    const std::string kept = other.ReadText(kHistory);
    EXPECT_TRUE(Contains(SplitLines(kept)[0], ",score,"));
    ChildResult squared = Hostkit({"history", "--alt", other.path()});
    EXPECT_EQ(squared.status, 1);
    EXPECT_TRUE(Contains(squared.err, "plain sum")) << squared.err;
    EXPECT_TRUE(Contains(squared.err, "without --alt")) << squared.err;
    EXPECT_EQ(other.ReadText(kHistory), kept);
}

// The header decides how each row's score must add up.
TEST(HostkitHistoryFormula, TheHeaderDecidesHowScoresAddUp) {
    hkcmd::HistoryRow race;
    race.Game = "G";
    race.Turn = 3;
    race.Race = 2;
    race.Adjective = "Bryndic";
    race.Ships[0] = 3;
    race.Ships[4] = 2;  // 2 x 4, or 2 x 16
    race.Ships[10] = 1;
    hkcmd::HistoryRow total = race;
    total.Race = 0;
    total.Adjective = "total";
    struct Case {
        const char* Name;
        int Written;  // the formula of the header
        uint32_t Score;
        int Reads;  // 1: read, with that formula
    };
    const Case cases[] = {
        {"plain, plain sums", 0, 18, 1},
        {"squared, squared sums", 1, 132, 1},
        {"plain header, squared sums", 0, 132, 0},
        {"squared header, plain sums", 1, 18, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        race.Score = total.Score = c.Score;
        const std::string text = hkcmd::HistoryText({race, total}, c.Written);
        std::vector<hkcmd::HistoryRow> rows;
        std::string error;
        int squared = -1;
        EXPECT_EQ(hkcmd::ParseHistory(text, &rows, &error, &squared), c.Reads) << error;
        if (c.Reads) {
            EXPECT_EQ(squared, c.Written);
            EXPECT_EQ(hkcmd::HistoryText(rows, squared), text);
        } else {
            EXPECT_TRUE(Contains(error, "add up")) << error;
        }
    }
    // The totals row keeps its name.
    race.Score = total.Score = 18;
    total.Adjective = "Bryndic";
    std::vector<hkcmd::HistoryRow> rows;
    std::string error;
    EXPECT_EQ(hkcmd::ParseHistory(hkcmd::HistoryText({race, total}), &rows, &error), 0);
    EXPECT_TRUE(Contains(error, "totals row")) << error;
}

// What the page shows of a turn when only the history is at hand.
TEST(HostkitPage, TheStandingsOfARecordedTurnAreThatTurnsRows) {
    auto row = [](int turn, int race, const char* name, uint16_t level, uint16_t ships) {
        hkcmd::HistoryRow r;
        r.Game = "G";
        r.Turn = turn;
        r.Race = race;
        r.Adjective = name;
        r.Ships[0] = ships;
        r.Ships[level] = ships;
        r.Score = static_cast<uint32_t>(level * ships);
        return r;
    };
    // Turn 4 between turns 2 and 9, races out of order, a race only in turn 2.
    const std::vector<hkcmd::HistoryRow> rows = {
        row(9, 1, "Aurelian", 5, 1), row(4, 3, "Calvessan", 2, 3), row(2, 7, "Galmoran", 9, 4),
        row(4, 0, "total", 2, 9),    row(4, 1, "Aurelian", 2, 3),  row(4, 2, "Bryndic", 1, 3),
        row(2, 1, "Aurelian", 1, 1),
    };
    // Ranked by the recorded scores, equal scores by race number; nothing of
    // turns 2 and 9 and no totals row.
    const std::vector<hkcmd::RaceStanding> table = hkcmd::TurnStandings(rows, 4);
    ASSERT_EQ(table.size(), 3u);
    const int races[] = {1, 3, 2}, ranks[] = {1, 1, 3};
    const uint32_t scores[] = {6, 6, 3};
    const char* const names[] = {"Aurelian", "Calvessan", "Bryndic"};
    const size_t levels[] = {2, 2, 1};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(table[i].Race, races[i]);
        EXPECT_EQ(table[i].Score, scores[i]);
        EXPECT_EQ(table[i].Rank, ranks[i]);
        EXPECT_EQ(table[i].Adjective, names[i]);
        EXPECT_EQ(table[i].Ships[levels[i]], 3);
    }
    EXPECT_TRUE(hkcmd::TurnStandings(rows, 5).empty());
}

// The part of a document from `from` to the end of `to`; "" when absent.
std::string Section(const std::string& text, const std::string& from, const std::string& to) {
    size_t start = text.find(from);
    if (start == std::string::npos) return "";
    size_t end = text.find(to, start);
    return end == std::string::npos ? "" : text.substr(start, end + to.size() - start);
}

TEST(HostkitPage, DrawsFromTheHistoryAloneAndRecordsNothing) {
    GameDir dir;
    for (uint16_t t = 1; t <= 3; ++t) {
        WriteTurn(dir, t, 100u + 60u * t);
        std::vector<std::string> args = {"history", dir.path()};
        if (t == 3)
            args.insert(args.end(), {"--svg", dir.File("h.svg"), "--html", dir.File("h.html")});
        ChildResult r = Hostkit(args);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const std::string history = dir.ReadText(kHistory);
    // No file of the game is needed: only the history is read.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        std::string name = e.path().filename().string();
        if (name.rfind("navrank-history", 0) != 0 && name.rfind("h.", 0) != 0)
            std::filesystem::remove(e.path());
    }
    ChildResult page =
        Hostkit({"page", dir.path(), "--svg", dir.File("p.svg"), "--html", dir.File("p.html")});
    ASSERT_EQ(page.status, 0) << page.err;
    EXPECT_EQ(page.err, "");
    EXPECT_EQ(page.out, "chart written to " + dir.File("p.svg") + "\npage written to " +
                            dir.File("p.html") + "\n");
    EXPECT_EQ(dir.ReadText(kHistory), history);
    // The same chart, and the same table of the last turn with its changes,
    // as when that turn was recorded.
    EXPECT_EQ(dir.ReadText("p.svg"), dir.ReadText("h.svg"));
    const std::string drawn = dir.ReadText("p.html"), recorded = dir.ReadText("h.html");
    ASSERT_NE(Section(recorded, "<tbody", "</tbody>"), "");
    EXPECT_EQ(Section(drawn, "<tbody", "</tbody>"), Section(recorded, "<tbody", "</tbody>"));
    EXPECT_EQ(Section(drawn, "<svg", "</svg>"), Section(recorded, "<svg", "</svg>"));

    // Only the outputs asked for are written.
    ChildResult svgOnly = Hostkit({"page", dir.path(), "--svg", dir.File("only.svg")});
    EXPECT_EQ(svgOnly.status, 0) << svgOnly.err;
    EXPECT_TRUE(dir.Exists("only.svg"));
    EXPECT_FALSE(dir.Exists("only.html"));
}

TEST(HostkitPage, NoHistoryOrADamagedOneWritesNothing) {
    GameDir dir;
    ChildResult none = Hostkit({"page", dir.path(), "--html", dir.File("p.html")});
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(Contains(none.err, "there is no history")) << none.err;
    EXPECT_EQ(none.out, "");
    // Not even a lock is left where there was nothing to draw.
    EXPECT_FALSE(dir.Exists(std::string(kHistory) + ".lock"));
    EXPECT_FALSE(dir.Exists("p.html"));

    const struct {
        const char* Name;
        std::string Text;
        const char* Says;
    } cases[] = {
        {"empty", "", "damaged"},
        {"a header alone",
         "game,turn,race,adjective,ships,score,tech10,tech9,tech8,tech7,tech6,tech5,tech4,tech3,"
         "tech2,tech1\n",
         "no turn"},
        {"not ours", "a,b\n", "not a navrank history"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        dir.WriteText(kHistory, c.Text);
        ChildResult r = Hostkit({"page", dir.path(), "--svg", dir.File("p.svg")});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Contains(r.err, c.Says)) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(dir.Exists("p.svg"));
        EXPECT_EQ(dir.ReadText(kHistory), c.Text);
    }
}

TEST(HostkitHistoryOutputs, AnOutputThatCannotBeWrittenRecordsNothing) {
    GameDir dir;
    WriteTurn(dir, 1, 80);
    ASSERT_EQ(Hostkit({"history", dir.path()}).status, 0);
    WriteTurn(dir, 2, 90);
    const std::string history = dir.ReadText(kHistory);
    dir.WriteText("keep.txt", "precious\n");
    const std::string locked = dir.Subdir("locked");
    chmod(locked.c_str(), 0555);
    const std::string ship = dir.ReadText("ship.hst");
    struct Case {
        const char* Name;
        std::vector<std::string> Outputs;  // option, path, ...
        const char* Says;
        bool NeedsNonRoot;  // root writes anywhere
    };
    const Case cases[] = {
        {"a missing directory",
         {"--html", dir.File("no-such-dir/p.html")},
         "No such file or directory",
         false},
        {"a file for a directory", {"--svg", dir.File("keep.txt/c.svg")}, "Not a directory", false},
        {"a directory that may not be written",
         {"--svg", locked + "/c.svg"},
         "Permission denied",
         true},
        {"the history itself", {"--html", dir.File(kHistory)}, "it is the score history", false},
        {"the history's lock",
         {"--svg", dir.File(std::string(kHistory) + ".lock")},
         "it is the score history",
         false},
        {"a file of the game", {"--html", dir.File("SHIP.HST")}, "it is a file of the game", false},
        {"one file twice",
         {"--svg", dir.File("same.svg"), "--html", dir.path() + "/./same.svg"},
         "name one file",
         false},
        {"the second output bad",
         {"--svg", dir.File("c.svg"), "--html", dir.File("no/p.html")},
         "No such file or directory",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.NeedsNonRoot && geteuid() == 0) continue;
        for (const char* command : {"history", "page"}) {
            SCOPED_TRACE(command);
            std::vector<std::string> args = {command, dir.path()};
            args.insert(args.end(), c.Outputs.begin(), c.Outputs.end());
            ChildResult r = Hostkit(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(Contains(r.err, c.Says)) << r.err;
            if (std::string(command) == "history") {
                EXPECT_TRUE(Contains(r.err, "nothing was recorded")) << r.err;
            }
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(dir.ReadText(kHistory), history);
            EXPECT_EQ(dir.ReadText("keep.txt"), "precious\n");
            EXPECT_EQ(dir.ReadText("ship.hst"), ship);
            EXPECT_FALSE(dir.Exists("c.svg"));
            EXPECT_FALSE(dir.Exists("same.svg"));
        }
    }
    chmod(locked.c_str(), 0755);
}

}  // namespace
