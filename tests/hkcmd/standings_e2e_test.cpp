// hostkit scores and history end to end: the same numbers as navrank's
// table, each export format parsed back, the history file kept safe, the
// chart well-formed and the page seen in a real browser.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hkcmd/history.h"
#include "kit/core/cp437.h"
#include "tests/support/browser.h"
#include "tests/support/fixture.h"
#include "tests/support/hostkitrun.h"
#include "tests/support/isolate.h"
#include "tests/support/json.h"
#include "tests/support/markup.h"
#include "tests/support/season.h"
#include "tools/samplegame.h"

using namespace hostkit;

namespace {

using testjson::Json;

ChildResult Hostkit(std::vector<std::string> args, const ProgramOptions& options = {}) {
    args.insert(args.begin(), HostkitBinary());
    return RunProgramWith(args, "", options);
}

ChildResult Navrank(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {NavrankBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    GameDir cwd;
    return RunProgram(argv, cwd.path());
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// navrank's table from its standard output: from the heading to the totals.
std::string NavrankTable(const std::string& out) {
    size_t start = out.find("race        \xB3");
    size_t end = out.find("total       \xB3", start);
    if (start == std::string::npos || end == std::string::npos) return "";
    end = out.find('\n', end);
    std::string table;
    for (const std::string& line : Lines(out.substr(start, end + 1 - start))) table += line + "\n";
    return table;
}

// One race row of navrank's full table, split at the bars.
struct TableRow {
    std::string Adjective;
    std::vector<unsigned long> Numbers;  // ships, tech 10 .. 1, score
};

std::vector<TableRow> RaceRows(const std::string& cp437Table) {
    std::vector<TableRow> rows;
    std::vector<std::string> lines = Lines(cp437Table);
    for (size_t i = 2; i + 2 < lines.size(); ++i) {
        TableRow row;
        std::string field;
        std::vector<std::string> fields;
        for (char c : lines[i] + "\xB3") {
            if (c == '\xB3') {
                fields.push_back(field);
                field.clear();
            } else {
                field += c;
            }
        }
        row.Adjective = fields[0].substr(0, fields[0].find_last_not_of(' ') + 1);
        for (size_t f = 1; f < fields.size(); ++f) row.Numbers.push_back(std::stoul(fields[f]));
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> CsvFields(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"')
                field += line[++i];
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    fields.push_back(field);
    return fields;
}

// A game with a few ships the table has no place for, and race 2 named
// with a comma, a quote and a code page 437 letter.
SampleGame OddGame(unsigned ships, uint32_t seed) {
    SampleGame g = MakeSampleGame(ships, seed);
    g.Adjectives[2] = "Bry,nd\"\x81";
    std::erase_if(g.Ships, [](const SampleShip& s) { return s.Slot >= 495; });
    for (uint16_t slot : NumberList{495, 496, 497})
        g.Ships.push_back({slot, static_cast<uint16_t>(slot == 495 ? 12 : 3),
                           static_cast<uint16_t>(slot == 496 ? 200 : 10)});
    return g;
}

TEST(HostkitScores, SameNumbersAsNavrankInEveryFormat) {
    struct Case {
        unsigned Ships;
        uint32_t Seed;
    };
    const Case games[] = {{0, 1}, {40, 7}, {300, 20261218u}, {480, 99}};
    for (const Case& g : games) {
        GameDir dir;
        SampleGame game = OddGame(g.Ships, g.Seed);
        ASSERT_TRUE(WriteSampleGame(dir.path(), game));
        for (int alt = 0; alt <= 1; ++alt) {
            SCOPED_TRACE(testing::Message()
                         << g.Ships << " ships, seed " << g.Seed << (alt ? ", -a" : ""));
            ChildResult nav = Navrank(alt ? std::vector<std::string>{"-a", dir.path()}
                                          : std::vector<std::string>{dir.path()});
            ASSERT_EQ(nav.status, 0);
            std::string table = NavrankTable(nav.out);
            ASSERT_FALSE(table.empty()) << nav.out;
            std::vector<TableRow> rows = RaceRows(table);

            std::vector<std::string> flags =
                alt ? std::vector<std::string>{"--alt"} : std::vector<std::string>{};
            auto scores = [&](const std::string& format) {
                std::vector<std::string> args = {"scores", "--format", format};
                args.insert(args.end(), flags.begin(), flags.end());
                args.push_back(dir.path());
                return Hostkit(args);
            };

            // Text: navrank's table, as UTF-8 with line feeds.
            ChildResult text = scores("text");
            ASSERT_EQ(text.status, 0) << text.err;
            EXPECT_EQ(text.out, Utf8Of(table));
            // The left-out ships named as navrank names them.
            for (const std::string& line : Lines(text.err))
                EXPECT_NE(nav.out.find(line + "\r\n"), std::string::npos) << line;
            EXPECT_NE(text.err.find("ship 496 left out of the scores: hull 200"),
                      std::string::npos);

            // JSON, parsed back.
            ChildResult json = scores("json");
            ASSERT_EQ(json.status, 0) << json.err;
            const Json j = Json::Parse(json.out);
            ASSERT_TRUE(j.Exists()) << json.out;
            ASSERT_EQ(j["races"].Size(), rows.size());
            EXPECT_EQ(j["left_out"], 2);  // the owner 12 and hull 200 ships
            std::map<unsigned long, int> higher;
            for (size_t i = 0; i < rows.size(); ++i) {
                const Json& r = j["races"][i];
                EXPECT_EQ(r["adjective"].String(), Utf8Of(rows[i].Adjective));
                EXPECT_EQ(r["ships"], rows[i].Numbers[0]);
                for (int t = 10; t >= 1; --t)
                    EXPECT_EQ(r["ships_by_tech_level"][std::to_string(t)],
                              rows[i].Numbers[static_cast<size_t>(11 - t)]);
                EXPECT_EQ(r["score"], rows[i].Numbers[11]);
                int rank = 1;
                for (const TableRow& o : rows) rank += o.Numbers[11] > rows[i].Numbers[11];
                EXPECT_EQ(r["rank"], rank);
            }
            EXPECT_EQ(j["total"]["ships"], game.Ships.size() - 2);

            // CSV, parsed back: the same numbers as the JSON.
            ChildResult csv = scores("csv");
            ASSERT_EQ(csv.status, 0) << csv.err;
            std::vector<std::string> lines = Lines(csv.out);
            ASSERT_EQ(lines.size(), rows.size() + 1);
            EXPECT_EQ(
                lines[0],
                "player,race,adjective,ships,tech10,tech9,tech8,tech7,tech6,tech5,tech4,tech3,"
                "tech2,tech1,score,rank,navrank_label");
            for (size_t i = 0; i < rows.size(); ++i) {
                std::vector<std::string> f = CsvFields(lines[i + 1]);
                ASSERT_EQ(f.size(), 17u) << lines[i + 1];
                const Json& r = j["races"][i];
                EXPECT_EQ(std::stoi(f[0]), r["player"].Int());
                EXPECT_EQ(std::stoi(f[1]), r["race"].Int());
                EXPECT_EQ(f[2], r["adjective"].String());
                for (size_t k = 0; k < 12; ++k) EXPECT_EQ(std::stoul(f[3 + k]), rows[i].Numbers[k]);
                EXPECT_EQ(std::stoi(f[15]), r["rank"].Int());
                EXPECT_EQ(f[16], r["navrank_label"].String());
            }
        }
    }
}

TEST(HostkitScores, FailuresAndUsage) {
    GameDir dir;
    ASSERT_TRUE(WriteSampleGame(dir.path(), MakeSmallGame()));
    std::filesystem::remove(dir.File("ship.hst"));
    ChildResult r = Hostkit({"scores", dir.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("unable to open"), std::string::npos) << r.err;

    EXPECT_EQ(Hostkit({"scores", "--format", "xml", dir.path()}).status, 2);
    EXPECT_EQ(Hostkit({"scores"}).status, 2);
    EXPECT_EQ(Hostkit({"history", dir.path(), "--turn", "0"}).status, 2);
}

// ---- history --------------------------------------------------------------

const char* const kHistory = "navrank-history.csv";

struct TurnGame {
    unsigned Ships;
    uint32_t Seed;
};

void WriteTurn(const GameDir& dir, uint16_t turn, const TurnGame& t, int withHeader = 1) {
    SampleGame g = MakeSampleGame(t.Ships, t.Seed);
    g.Turn = turn;
    g.WithTurnHeader = withHeader;
    ASSERT_TRUE(WriteSampleGame(dir.path(), g));
}

std::map<int, std::vector<std::vector<std::string>>> RowsByTurn(const std::string& csv) {
    std::map<int, std::vector<std::vector<std::string>>> out;
    std::vector<std::string> lines = Lines(csv);
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> f = CsvFields(lines[i]);
        out[std::stoi(f.at(1))].push_back(f);
    }
    return out;
}

std::vector<std::string> DirectoryEntries(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(HostkitHistory, TurnsAccumulateAndTheSameTurnIsReplaced) {
    GameDir dir;
    const TurnGame turns[] = {{60, 1}, {90, 2}, {120, 3}};
    for (uint16_t t = 1; t <= 3; ++t) {
        WriteTurn(dir, t, turns[t - 1]);
        ChildResult r = Hostkit({"history", dir.path()});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("turn " + std::to_string(t) + " recorded"), std::string::npos)
            << r.out;
    }
    std::string before = dir.ReadText(kHistory);
    auto byTurn = RowsByTurn(before);
    ASSERT_EQ(byTurn.size(), 3u);
    for (uint16_t t = 1; t <= 3; ++t) {
        // The recorded rows are the races of `hostkit scores` for that turn, then the totals.
        WriteTurn(dir, t, turns[t - 1]);
        const Json j = Json::Parse(Hostkit({"scores", "--format", "json", dir.path()}).out);
        ASSERT_TRUE(j.IsObject());
        const auto& rows = byTurn[t];
        ASSERT_EQ(rows.size(), j["races"].Size() + 1);
        for (size_t i = 0; i < j["races"].Size(); ++i) {
            EXPECT_EQ(rows[i][2], std::to_string(j["races"][i]["race"].Int()));
            EXPECT_EQ(rows[i][4], std::to_string(j["races"][i]["ships"].Int()));
            EXPECT_EQ(rows[i][5], std::to_string(j["races"][i]["score"].Int()));
        }
        EXPECT_EQ(rows.back()[2], "0");
        EXPECT_EQ(rows.back()[4], std::to_string(j["total"]["ships"].Int()));
    }

    // Turn 3 again, hosted differently: its rows replaced, the others kept byte for byte.
    WriteTurn(dir, 3, {200, 42});
    ChildResult again = Hostkit({"history", dir.path()});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("turn 3 replaced"), std::string::npos);
    std::string after = dir.ReadText(kHistory);
    auto afterByTurn = RowsByTurn(after);
    ASSERT_EQ(afterByTurn.size(), 3u);
    EXPECT_EQ(afterByTurn[1], byTurn[1]);
    EXPECT_EQ(afterByTurn[2], byTurn[2]);
    EXPECT_EQ(afterByTurn[3].back()[4], "200");
    // Recording it once more changes nothing.
    ASSERT_EQ(Hostkit({"history", dir.path()}).status, 0);
    EXPECT_EQ(dir.ReadText(kHistory), after);
    // No temporary file is left behind.
    for (const std::string& name : DirectoryEntries(dir.path()))
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

TEST(HostkitHistory, TheTurnNumberComesFromTheHeaderOrFromTurn) {
    GameDir dir;
    WriteTurn(dir, 4, {30, 5}, 0);
    ChildResult missing = Hostkit({"history", dir.path()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("--turn"), std::string::npos) << missing.err;
    EXPECT_FALSE(dir.Exists(kHistory));

    ChildResult given = Hostkit({"history", dir.path(), "--turn", "7"});
    ASSERT_EQ(given.status, 0) << given.err;
    EXPECT_EQ(RowsByTurn(dir.ReadText(kHistory)).count(7), 1u);

    WriteTurn(dir, 8, {30, 5});
    std::string kept = dir.ReadText(kHistory);
    ChildResult mismatch = Hostkit({"history", dir.path(), "--turn", "9"});
    EXPECT_EQ(mismatch.status, 1);
    EXPECT_NE(mismatch.err.find("does not match turn 8"), std::string::npos) << mismatch.err;
    EXPECT_EQ(dir.ReadText(kHistory), kept);
    ASSERT_EQ(Hostkit({"history", dir.path(), "--turn", "8"}).status, 0);
    EXPECT_EQ(RowsByTurn(dir.ReadText(kHistory)).size(), 2u);
}

TEST(HostkitHistory, AFailedWriteOrLoadKeepsTheOldHistory) {
    GameDir dir;
    WriteTurn(dir, 1, {300, 1});
    ASSERT_EQ(Hostkit({"history", dir.path()}).status, 0);
    const std::string old = dir.ReadText(kHistory);
    const std::vector<std::string> entries = DirectoryEntries(dir.path());

    // A full disk, as a file-size limit smaller than the new history.
    WriteTurn(dir, 2, {300, 2});
    ProgramOptions limited;
    limited.beforeExec = [] {
        rlimit lim{200, 200};
        setrlimit(RLIMIT_FSIZE, &lim);
    };
    ChildResult full = Hostkit({"history", dir.path()}, limited);
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("the previous history was kept"), std::string::npos) << full.err;
    EXPECT_EQ(dir.ReadText(kHistory), old);
    EXPECT_EQ(DirectoryEntries(dir.path()), entries);

    // A game that cannot be loaded.
    dir.Resize("ship.hst", 100);
    ChildResult damaged = Hostkit({"history", dir.path()});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_EQ(dir.ReadText(kHistory), old);

    // The chart has no directory to go to: found before anything is recorded.
    WriteTurn(dir, 2, {300, 2});
    ChildResult noChart =
        Hostkit({"history", dir.path(), "--svg", dir.File("no-such-dir/chart.svg")});
    EXPECT_EQ(noChart.status, 1);
    EXPECT_NE(noChart.err.find("nothing was recorded"), std::string::npos) << noChart.err;
    EXPECT_EQ(dir.ReadText(kHistory), old);

    // The chart fails as it is written (a limit above the history's size, below
    // the chart's): the history is recorded, the status says so.
    ProgramOptions roomForTheHistory;
    roomForTheHistory.beforeExec = [] {
        rlimit lim{4000, 4000};
        setrlimit(RLIMIT_FSIZE, &lim);
    };
    ChildResult chartFails =
        Hostkit({"history", dir.path(), "--svg", dir.File("chart.svg")}, roomForTheHistory);
    EXPECT_EQ(chartFails.status, 1);
    EXPECT_NE(chartFails.out.find("turn 2 recorded"), std::string::npos) << chartFails.out;
    EXPECT_EQ(RowsByTurn(dir.ReadText(kHistory)).size(), 2u);
    EXPECT_FALSE(dir.Exists("chart.svg"));
}

TEST(HostkitHistory, ADamagedOrForeignHistoryIsRefusedAndKept) {
    GameDir dir;
    WriteTurn(dir, 1, {50, 1});
    ASSERT_EQ(Hostkit({"history", dir.path()}).status, 0);
    WriteTurn(dir, 2, {60, 2});
    ASSERT_EQ(Hostkit({"history", dir.path()}).status, 0);
    const std::string good = dir.ReadText(kHistory);
    std::vector<std::string> lines = Lines(good);
    auto join = [](const std::vector<std::string>& ls) {
        std::string s;
        for (const std::string& l : ls) s += l + "\n";
        return s;
    };
    auto replaceLine = [&](size_t n, const std::string& from, const std::string& to) {
        std::vector<std::string> ls = lines;
        ls[n].replace(ls[n].find(from), from.size(), to);
        return join(ls);
    };
    auto withLine = [&](const std::string& extra) {
        std::vector<std::string> ls = lines;
        ls.push_back(extra);
        return join(ls);
    };
    struct Case {
        const char* Name;
        std::string Text;
        const char* Says;
    };
    const Case cases[] = {
        {"empty", "", "damaged"},
        {"cut in the last line", good.substr(0, good.size() - 7), "damaged"},
        {"another header", replaceLine(0, "score", "points"), "not a navrank history"},
        {"not CSV at all", std::string("\x89PNG\r\n\x1a\n\0\0", 10), "damaged"},
        {"a score that does not add up",
         replaceLine(1, "," + CsvFields(lines[1])[5] + ",", ",999999,"), "add up"},
        {"a row twice", withLine(lines[1]), "twice"},
        {"a field missing", replaceLine(2, "Sample Game,", ""), "fields"},
        {"a turn without totals", withLine("Sample Game,9,1,Aurelian,1,10,1,0,0,0,0,0,0,0,0,0"),
         "totals"},
        {"another game's name",
         [&] {
             std::string s = good;
             for (size_t p; (p = s.find("Sample Game")) != std::string::npos;)
                 s.replace(p, 11, "Other Game");
             return s;
         }(),
         "another game"},
        {"another game's races",
         [&] {
             std::string s = good;
             for (size_t p; (p = s.find(",Aurelian,")) != std::string::npos;)
                 s.replace(p, 10, ",Zorgian,");
             return s;
         }(),
         "another game"},
    };
    WriteTurn(dir, 3, {70, 3});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        dir.WriteText(kHistory, c.Text);
        ChildResult r = Hostkit({"history", dir.path(), "--html", dir.File("page.html")});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.Says), std::string::npos) << r.err;
        EXPECT_EQ(dir.ReadText(kHistory), c.Text);
        EXPECT_FALSE(dir.Exists("page.html"));
    }
    dir.WriteText(kHistory, good);
    ASSERT_EQ(Hostkit({"history", dir.path()}).status, 0);
    EXPECT_EQ(RowsByTurn(dir.ReadText(kHistory)).size(), 3u);
}

// ---- chart and page -------------------------------------------------------

// Eight turns of a growing game; race 5 is named "<script>" and race 6
// carries a quote, an ampersand and a control byte.
void WriteSeason(const GameDir& dir, int turns) {
    for (int t = 1; t <= turns; ++t) {
        SampleGame g =
            MakeSampleGame(static_cast<unsigned>(80 + 50 * t), static_cast<uint32_t>(1000 + t * 7));
        g.Turn = static_cast<uint16_t>(t);
        g.Adjectives[5] = "<script>";
        g.Adjectives[6] = "F&\"x\x01";
        ASSERT_TRUE(WriteSampleGame(dir.path(), g));
        std::vector<std::string> args = {"history", dir.path()};
        if (t == turns) {
            args.insert(args.end(),
                        {"--svg", dir.File("chart.svg"), "--html", dir.File("standings.html")});
        }
        ChildResult r = Hostkit(args);
        ASSERT_EQ(r.status, 0) << r.err;
    }
}

// An ordinary game over `turns` turns, recorded turn by turn, with the page
// of the last.
void WriteOrdinarySeason(const GameDir& dir, int turns) {
    for (int t = 1; t <= turns; ++t) {
        ASSERT_TRUE(WriteSampleGame(dir.path(), SeasonTurn(t)));
        std::vector<std::string> args = {"history", dir.path()};
        if (t == turns) args.insert(args.end(), {"--html", dir.File("standings.html")});
        ChildResult r = Hostkit(args);
        ASSERT_EQ(r.status, 0) << r.err;
    }
}

std::string UtcNow() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

TEST(HostkitHistory, ChartIsWellFormedSvgWithEscapedNames) {
    GameDir dir;
    const std::string before = UtcNow();
    WriteSeason(dir, 8);
    const std::string after = UtcNow();
    const std::string file = dir.ReadText("chart.svg");
    MarkupDoc svg = MarkupDoc::Xml(file);
    ASSERT_TRUE(svg.ok()) << svg.errors();
    EXPECT_EQ(svg.Count("//svg:script | //script"), 0u);
    EXPECT_EQ(svg.Count("//svg:g[@data-race]/svg:polyline"), 11u);  // one line per race
    std::vector<std::string> legend = svg.Texts("//svg:g[starts-with(@class, 'legend')]/svg:text");
    ASSERT_EQ(legend.size(), 11u);
    EXPECT_EQ(legend[4], "5 <script>");
    EXPECT_EQ(legend[5], "6 F&\"x\xEF\xBF\xBD");
    std::vector<std::string> turns = svg.Texts("//svg:text[@text-anchor='middle' and . != 'turn']");
    EXPECT_EQ(turns, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));

    // python3's own XML parser agrees, where it is installed.
    if (system("python3 -c 'import xml.etree.ElementTree' >/dev/null 2>&1") == 0) {
        ChildResult py =
            RunProgram({"/bin/sh", "-c",
                        "python3 -c \"import sys, xml.etree.ElementTree as E; "
                        "r = E.parse(sys.argv[1]).getroot(); "
                        "print(len(r.findall('.//{http://www.w3.org/2000/svg}polyline')))\" " +
                            dir.File("chart.svg")});
        EXPECT_EQ(py.status, 0) << py.err;
        EXPECT_EQ(py.out, "22\n");  // the lines and their legend entries
    }

    const std::string html = dir.ReadText("standings.html");
    for (const MarkupDoc& page : {MarkupDoc::Xml(html), MarkupDoc::Html(html)}) {
        ASSERT_TRUE(page.ok()) << page.errors();
        EXPECT_EQ(page.Count("//script | //svg:script"), 0u);
        EXPECT_EQ(page.Count("//@src | //@href"), 0u);
        EXPECT_EQ(page.Texts("//tr[@data-race='5']/td[2]"), std::vector<std::string>{"5 <script>"});
    }
    // The page holds the very drawing of the file.
    EXPECT_NE(html.find(file.substr(file.find("<svg"))), std::string::npos);
    std::vector<std::string> generated =
        MarkupDoc::Xml(html).Texts("//p[@class='generated']/time/@datetime");
    ASSERT_EQ(generated.size(), 1u);
    EXPECT_LE(before, generated[0]);
    EXPECT_LE(generated[0], after);
}

// ---- in a real browser ------------------------------------------------------

// History rows of a long game: 11 races from turn `first` on for `turns`
// turns, each fleet growing or shrinking at its own pace with some noise and
// moving up the tech levels; `names` replaces the adjectives when given.
std::vector<hkcmd::HistoryRow> LongGame(int first, int turns, int squared,
                                        const std::vector<std::string>& names = {}) {
    std::vector<hkcmd::HistoryRow> rows;
    uint32_t noise = 12345;
    for (int t = 0; t < turns; ++t) {
        hkcmd::HistoryRow total;
        total.Game = "Long Game";
        total.Turn = first + t;
        total.Adjective = "total";
        for (int r = 1; r <= 11; ++r) {
            noise = noise * 1103515245u + 12345u;
            hkcmd::HistoryRow row;
            row.Game = total.Game;
            row.Turn = total.Turn;
            row.Race = r;
            row.Adjective = names.empty() ? "Race " + std::string(1, static_cast<char>('A' + r - 1))
                                          : names[static_cast<size_t>(r - 1)];
            // 500 ships at most in the game: 45 a race.
            const int ships = std::clamp(
                8 + (r % 5) * 3 + (r - 6) * 12 * t / turns + static_cast<int>(noise >> 28), 0, 45);
            for (int i = 0; i < ships; ++i) {
                const auto level =
                    static_cast<size_t>(std::clamp(1 + 8 * t / turns + (i + r) % 3, 1, 10));
                ++row.Ships[level];
                row.Score += static_cast<uint32_t>(squared ? level * level : level);
            }
            row.Ships[0] = static_cast<uint16_t>(ships);
            if (ships == 0) continue;
            for (size_t k = 0; k <= 10; ++k)
                total.Ships[k] = static_cast<uint16_t>(total.Ships[k] + row.Ships[k]);
            total.Score += row.Score;
            rows.push_back(row);
        }
        rows.push_back(total);
    }
    return rows;
}

// The page of that game as `hostkit page` draws it from its history.
std::string LongGamePage(const GameDir& dir, const std::vector<hkcmd::HistoryRow>& rows,
                         int squared) {
    dir.WriteText(kHistory, hkcmd::HistoryText(rows, squared));
    ChildResult r = Hostkit({"page", dir.path(), "--html", dir.File("standings.html")});
    EXPECT_EQ(r.status, 0) << r.err;
    return dir.ReadText("standings.html");
}

// What the page promises on any screen from 360 px on, light or dark.
void ExpectReadable(const PageLayout& layout, const std::string& what, const PageFrame& frame,
                    bool dark) {
    SCOPED_TRACE(what + " at " + std::to_string(frame.Width) + " x " +
                 std::to_string(frame.Height) + (dark ? ", dark" : ""));
    ASSERT_EQ(layout.Error, "");
    EXPECT_EQ(layout.Dark, dark);
    EXPECT_EQ(layout.ViewWidth, frame.Width);
    // Nothing to scroll sideways, not even the table in its box; no text
    // outside the screen, cut off by a box or the chart, or out of its cell;
    // no two texts of the chart on each other.
    EXPECT_LE(layout.ScrollWidth, layout.ViewWidth);
    for (const auto& [content, view] : layout.Boxes) EXPECT_LE(content, view);
    for (const std::string& text : layout.Outside) ADD_FAILURE() << text;
    for (const std::string& pair : layout.Overlaps) ADD_FAILURE() << pair;
    // Every text at 12 px or more as drawn, the chart's too.
    EXPECT_GE(layout.TextFontMin, 12.0) << layout.SmallestText;
    EXPECT_GT(layout.ChartTexts, 0u);
    EXPECT_GE(layout.ChartFontMin, 12.0);
    EXPECT_LE(layout.ChartFontMax, 20.0);
    // On a phone the whole chart fits the screen: with the lines in view,
    // so is the legend.
    if (frame.Width <= 400) {
        EXPECT_LE(layout.ChartHeight, layout.ViewHeight);
    }
    // Light or dark as asked, with text and lines that stand out.
    const double background = Luminance(layout.BodyBackground);
    if (dark) {
        EXPECT_LT(background, 0.05) << layout.BodyBackground;
    } else {
        EXPECT_GT(background, 0.9) << layout.BodyBackground;
    }
    EXPECT_GE(Contrast(layout.BodyColor, layout.BodyBackground), 7.0) << layout.BodyColor;
    ASSERT_FALSE(layout.ChartBackgrounds.empty());
    const std::string& chart = layout.ChartBackgrounds[0];
    EXPECT_NEAR(Luminance(chart), background, 0.05) << chart;
    for (const std::string& fill : layout.ChartTextFills)
        EXPECT_GE(Contrast(fill, chart), 4.5) << fill;
    if (dark) {
        for (const std::string& stroke : layout.LineStrokes)
            EXPECT_GE(Contrast(stroke, chart), 3.0) << stroke;
    }
}

TEST(HostkitHistory, StandingsPageInABrowser) {
    if (!HaveChromium()) GTEST_SKIP() << "chromium is not installed (Debian package chromium)";
    GameDir dir;
    WriteSeason(dir, 8);
    std::string page = "file://" + dir.File("standings.html");
    std::string work = dir.Subdir("browser");

    // The DOM as the browser builds it: every race a row, the names text.
    std::vector<std::string> dump = {"/usr/bin/timeout",
                                     "120",
                                     "/usr/bin/chromium",
                                     "--headless",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--user-data-dir=" + work + "/profile"};
    if (geteuid() == 0) dump.push_back("--no-sandbox");
    dump.insert(dump.end(), {"--dump-dom", page});
    ChildResult dom = RunProgram(dump, dir.path());
    ASSERT_EQ(dom.status, 0) << dom.err;
    auto byTurn = RowsByTurn(dir.ReadText(kHistory));
    const auto& last = byTurn[8];
    ASSERT_EQ(last.size(), 12u);  // 11 races and the totals
    for (size_t i = 0; i + 1 < last.size(); ++i) {
        std::string row = "<tr data-race=\"" + last[i][2] + "\">";
        EXPECT_NE(dom.out.find(row), std::string::npos) << row;
    }
    EXPECT_NE(dom.out.find("<span class=\"no\">5</span> &lt;script&gt;</td>"), std::string::npos);
    EXPECT_EQ(dom.out.find("<script"), std::string::npos);
    EXPECT_NE(dom.out.find("<svg"), std::string::npos);
    EXPECT_NE(dom.out.find("<polyline"), std::string::npos);

    // An ordinary game of twenty turns; long games of 40 and 400 turns; the
    // widest names race.nm holds, squared scores and five-digit turns.
    GameDir ordinary, forty, fourHundred, wide;
    WriteOrdinarySeason(ordinary, 20);
    const std::vector<std::string> wideNames = {"WWWWWWWWWWWW", "MMMMMMMMMMMM", "mmmmmmmmmmmm",
                                                "Wmwmwmwmwmwm", "@@@@@@@@@@@@", "%%%%%%%%%%%%",
                                                "WWWWWW WWWWW", "OQOQOQOQOQOQ", "wwwwwwwwwwww",
                                                "GGGGGGGGGGGG", "HHHHHHHHHHHH"};
    struct Page {
        const char* Name;
        std::string Html;
    };
    const Page pages[] = {
        {"hostile names", dir.ReadText("standings.html")},
        {"twenty turns", ordinary.ReadText("standings.html")},
        // From turn 10: a two-digit label where the score axis ends.
        {"forty turns", LongGamePage(forty, LongGame(10, 40, 0), 0)},
        {"four hundred turns", LongGamePage(fourHundred, LongGame(1, 400, 0), 0)},
        {"wide names, five-digit turns", LongGamePage(wide, LongGame(65136, 400, 1, wideNames), 1)},
    };
    // Phones held upright, and a desktop.
    const PageFrame sizes[] = {{"", 360, 640}, {"", 400, 700}, {"", 1000, 900}};
    std::vector<PageFrame> frames;
    std::vector<std::string> names;
    for (const Page& p : pages) {
        ASSERT_FALSE(p.Html.empty()) << p.Name;
        for (PageFrame size : sizes) {
            size.Html = p.Html;
            frames.push_back(size);
            names.push_back(p.Name);
        }
    }
    for (bool dark : {false, true}) {
        const std::vector<PageLayout> layouts = MeasurePages(frames, dark, work);
        ASSERT_EQ(layouts.size(), frames.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            ExpectReadable(layouts[i], names[i], frames[i], dark);
            // Names of race.nm's usual length keep to one line even at 360 px.
            if (names[i] != std::string("wide names, five-digit turns")) {
                for (const std::string& cell : layouts[i].WrappedCells)
                    ADD_FAILURE() << names[i] << " at " << frames[i].Width << ": " << cell;
            }
        }
    }

    // Screenshots: a desktop in the light scheme, a phone in the dark one.
    std::string error;
    const std::string url = "file://" + ordinary.File("standings.html");
    std::string light = Screenshot(url, 1000, 1250, false, work, &error);
    EXPECT_EQ(PngSize(light), std::make_pair(1000u, 1250u)) << error;
    std::string dark = Screenshot(url, 400, 1400, true, work, &error);
    EXPECT_EQ(PngSize(dark), std::make_pair(400u, 1400u)) << error;
    // A blank page of the same size compresses to almost nothing; the
    // standings page with its table and chart does not.
    ordinary.WriteText("blank.html", "<!DOCTYPE html><html><body></body></html>");
    std::string blank =
        Screenshot("file://" + ordinary.File("blank.html"), 1000, 1250, false, work, &error);
    EXPECT_EQ(PngSize(blank), std::make_pair(1000u, 1250u)) << error;
    EXPECT_GT(light.size(), 5 * blank.size());
    EXPECT_NE(light, dark);

    // Kept for the README when asked for.
    for (const auto& [variable, png] :
         {std::make_pair("STANDINGS_PNG", &light), std::make_pair("STANDINGS_DARK_PNG", &dark)}) {
        if (const char* keep = getenv(variable)) {
            std::ofstream out(keep, std::ios::binary);
            out << *png;
        }
    }
}

}  // namespace
