// hostkit league end to end: a page per game with this turn's standings and
// the recorded ones, an index of them all, a failing game named and passed
// over, an output directory checked before anything is written, and the
// games left as they were.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/browser.h"
#include "tests/support/fixture.h"
#include "tests/support/hostkitrun.h"
#include "tests/support/isolate.h"
#include "tests/support/json.h"
#include "tests/support/markup.h"
#include "tests/support/season.h"
#include "tools/samplegame.h"

namespace {

using testjson::Json;
namespace fs = std::filesystem;

ChildResult Hostkit(std::vector<std::string> args) {
    args.insert(args.begin(), HostkitBinary());
    return RunProgram(args);
}

// Every file below `dir` with its bytes, to see that a run changed nothing.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        files[e.path().string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A game of the season at `turn`, its host files in `dir`, the shared
// specification files in `root`; turns before it recorded when asked.
void WriteGame(const std::string& root, const std::string& dir, int turn, int recordedTurns,
               uint32_t seed = 7) {
    fs::create_directories(dir);
    for (int t = 1; t <= recordedTurns; ++t) {
        SampleGame g = SeasonTurn(t, seed);
        ASSERT_TRUE(WriteSpecFiles(root, g) && WriteHostFiles(dir, g));
        ChildResult r = Hostkit({"history", dir, root});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    SampleGame g = SeasonTurn(turn, seed);
    ASSERT_TRUE(WriteSpecFiles(root, g) && WriteHostFiles(dir, g));
}

// The score table the page should show: `hostkit scores` of the game now.
std::vector<std::vector<std::string>> ExpectedTable(const std::string& dir,
                                                    const std::string& root) {
    ChildResult r = Hostkit({"scores", "--format", "json", dir, root});
    EXPECT_EQ(r.status, 0) << r.err;
    const Json j = Json::Parse(r.out);
    EXPECT_TRUE(j.IsObject()) << r.out;
    std::vector<std::vector<std::string>> table;
    for (const Json& race : j["races"].Items())
        table.push_back({std::to_string(race["rank"].Int()), std::to_string(race["race"].Int()),
                         std::to_string(race["ships"].Int()), std::to_string(race["score"].Int())});
    std::stable_sort(table.begin(), table.end(), [](const auto& a, const auto& b) {
        return std::stoi(a[0]) < std::stoi(b[0]);
    });
    return table;
}

std::vector<std::vector<std::string>> PageTable(const MarkupDoc& page) {
    std::vector<std::vector<std::string>> table;
    const size_t rows = page.Count("//tbody/tr");
    for (size_t i = 1; i <= rows; ++i) {
        const std::string row = "//tbody/tr[" + std::to_string(i) + "]";
        table.push_back({page.Texts(row + "/td[1]")[0], page.Texts(row + "/@data-race")[0],
                         page.Texts(row + "/td[3]")[0], page.Texts(row + "/td[4]")[0]});
    }
    return table;
}

TEST(HostkitLeague, WritesAPagePerGameAndAnIndex) {
    GameDir top;
    const std::string root = top.Subdir("root");
    const std::string out = top.Subdir("www");
    const std::string games = top.Subdir("games");
    // alpha: five turns recorded, the sixth not yet; beta: its turn
    // recorded, then hosted again; gamma: damaged; delta: no turn header,
    // three turns recorded; a game with markup in its directory's name and
    // no history; and a second "alpha".
    const std::string alpha = games + "/alpha", beta = games + "/beta", gamma = games + "/gamma",
                      delta = games + "/delta", odd = games + "/<b>&\"x",
                      alpha2 = top.Subdir("other") + "/alpha";
    WriteGame(root, alpha, 6, 5);
    WriteGame(root, beta, 2, 0, 11);
    ASSERT_EQ(Hostkit({"history", beta, root}).status, 0);
    ASSERT_TRUE(WriteHostFiles(beta, SeasonTurn(2, 99)));
    WriteGame(root, gamma, 3, 2, 12);
    fs::resize_file(gamma + "/ship.hst", 100);
    WriteGame(root, delta, 4, 3, 13);
    fs::remove(delta + "/nextturn.hst");
    fs::remove(delta + "/auxdata.hst");
    WriteGame(root, odd, 1, 0, 14);
    WriteGame(root, alpha2, 3, 1, 15);
    const auto before = Snapshot(games);

    ChildResult r =
        Hostkit({"league", out, alpha, beta, gamma, delta, odd, alpha2, "--root", root});
    EXPECT_EQ(r.status, 1) << r.err;
    // The kit's messages under the game's directory, then why it failed.
    EXPECT_NE(r.err.find(gamma + ": Error: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Error: " + gamma + ": the game could not be loaded: "), std::string::npos)
        << r.err;
    // The two alphas apart by the directories they lie in.
    EXPECT_EQ(Entries(out),
              (std::vector<std::string>{"_b___x.html", "beta.html", "delta.html",
                                        "games-alpha.html", "index.html", "other-alpha.html"}));
    EXPECT_NE(r.out.find("index written to " + out + "/index.html"), std::string::npos) << r.out;
    // Nothing recorded, nothing left behind in the games.
    EXPECT_EQ(Snapshot(games), before);

    struct Page {
        std::string Dir, File, Place;
        int Turn;
        size_t Turns;  // in the chart
    };
    const Page pages[] = {{alpha, "games-alpha.html", "games/alpha", 6, 6},
                          {beta, "beta.html", "beta", 2, 1},
                          {delta, "delta.html", "delta", 3, 3},
                          {odd, "_b___x.html", "<b>&\"x", 1, 1},
                          {alpha2, "other-alpha.html", "other/alpha", 3, 2}};
    for (const Page& p : pages) {
        SCOPED_TRACE(p.File);
        const std::string html = top.ReadText("www/" + p.File);
        MarkupDoc page = MarkupDoc::Xml(html);
        ASSERT_TRUE(page.ok()) << page.errors();
        EXPECT_EQ(page.Count("//script | //svg:script | //@src"), 0u);
        EXPECT_EQ(page.Count("//meta[@http-equiv='Content-Security-Policy']"), 1u);
        EXPECT_EQ(page.Texts("//@href"), std::vector<std::string>{"index.html"});
        EXPECT_EQ(page.Texts("//h1"),
                  std::vector<std::string>{"Standings after turn " + std::to_string(p.Turn)});
        EXPECT_EQ(page.Texts("/html/head/title"),
                  std::vector<std::string>{"Sample Game (" + p.Place + "): standings after turn " +
                                           std::to_string(p.Turn)});
        // The chart holds every turn: the recorded ones and this one.
        const std::string firstLine = "(//svg:g[@data-race]/svg:polyline)[1]/@points";
        const std::string points = page.Texts(firstLine).at(0);
        EXPECT_EQ(static_cast<size_t>(std::count(points.begin(), points.end(), ',')), p.Turns);
        // Without a turn header the page is the last turn recorded.
        if (p.Dir != delta) {
            EXPECT_EQ(PageTable(page), ExpectedTable(p.Dir, root));
        }
    }

    const std::string html = top.ReadText("www/index.html");
    MarkupDoc index = MarkupDoc::Xml(html);
    ASSERT_TRUE(index.ok()) << index.errors();
    EXPECT_EQ(index.Count("//script | //svg:script | //@src"), 0u);
    EXPECT_EQ(index.Texts("//@href"),
              (std::vector<std::string>{"games-alpha.html", "beta.html", "delta.html",
                                        "_b___x.html", "other-alpha.html"}));
    EXPECT_EQ(index.Texts("//li/p[@class='game']"),
              (std::vector<std::string>{alpha, beta, delta, odd, alpha2}));
    EXPECT_EQ(index.Count("//li[@class='failed']"), 1u);
    EXPECT_EQ(index.Texts("//li[@class='failed']/h2"), std::vector<std::string>{gamma});
    // Why, in the kit's words.
    const std::vector<std::string> why = index.Texts("//li[@class='failed']/p");
    ASSERT_EQ(why.size(), 1u);
    EXPECT_EQ(why[0].rfind("Not read: the game could not be loaded: ", 0), 0u) << why[0];
    EXPECT_GT(why[0].size(), std::string("Not read: the game could not be loaded: ").size());
    EXPECT_NE(r.err.find(why[0].substr(10)), std::string::npos) << why[0];
    EXPECT_EQ(index.Count("//svg:svg[@class='spark']"), 5u);
    EXPECT_EQ(index.Texts("//p[@class='game' and not(ancestor::li)]"),
              std::vector<std::string>{"6 games, 1 not read"});
    // alpha's leader and turn, as hostkit scores has them.
    const Json scores = Json::Parse(Hostkit({"scores", "--format", "json", alpha, root}).out);
    std::string leader;
    for (const Json& race : scores["races"].Items())
        if (race["rank"] == 1)
            leader = std::to_string(race["race"].Int()) + " " + race["adjective"].String() + " (" +
                     std::to_string(race["score"].Int()) + ").";
    ASSERT_FALSE(leader.empty());
    EXPECT_EQ(index.Texts("//li[1]/p[2]"), std::vector<std::string>{"Turn 6. Leader: " + leader});

    // A second run over the same directory replaces every page in place.
    ChildResult again =
        Hostkit({"league", out, alpha, beta, gamma, delta, odd, alpha2, "--root", root});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(Entries(out).size(), 6u);
}

TEST(HostkitLeague, RefusesAnOutputDirectoryItCannotTrust) {
    GameDir top;
    const std::string game = top.Subdir("game");
    WriteGame(game, game, 2, 1);
    const auto before = Snapshot(game);
    const std::string target = top.Subdir("target");
    top.WriteText("file", "x");
    ASSERT_EQ(symlink(target.c_str(), top.File("link").c_str()), 0);
    const std::string locked = top.Subdir("locked");
    chmod(locked.c_str(), 0555);
    struct Case {
        std::string Dir;
        const char* Says;
    };
    std::vector<Case> cases = {{top.File("missing"), "No such file"},
                               {top.File("file"), "is not a directory"},
                               {top.File("link"), "symbolic link"},
                               {top.File("link") + "/", "symbolic link"}};
    // root may write anywhere.
    if (geteuid() != 0) cases.push_back({locked, "cannot write in"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Dir);
        ChildResult r = Hostkit({"league", c.Dir, game});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.Says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    chmod(locked.c_str(), 0755);
    EXPECT_TRUE(Entries(target).empty());
    EXPECT_TRUE(Entries(locked).empty());
    EXPECT_FALSE(top.Exists("missing"));
    EXPECT_EQ(Snapshot(game), before);

    // The command line itself: both the directory and a game are needed.
    EXPECT_EQ(Hostkit({"league"}).status, 2);
    EXPECT_EQ(Hostkit({"league", target}).status, 2);
    EXPECT_TRUE(Entries(target).empty());
}

TEST(HostkitLeague, AGameWithADamagedOrForeignHistoryIsPassedOver) {
    GameDir top;
    const std::string out = top.Subdir("www");
    const std::string good = top.Subdir("good"), damaged = top.Subdir("damaged"),
                      foreign = top.Subdir("foreign");
    WriteGame(good, good, 3, 2);
    WriteGame(damaged, damaged, 3, 2);
    WriteGame(foreign, foreign, 3, 2);
    const std::string history = "/navrank-history.csv";
    {
        std::string text = top.ReadText("damaged" + history);
        top.WriteText("damaged" + history, text.substr(0, text.size() - 5));
        text = top.ReadText("foreign" + history);
        for (size_t p; (p = text.find("Sample Game")) != std::string::npos;)
            text.replace(p, 11, "Other Game");
        top.WriteText("foreign" + history, text);
    }
    ChildResult r = Hostkit({"league", out, damaged, good, foreign});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(damaged + ": '" + damaged + history + "' is damaged"), std::string::npos)
        << r.err;
    EXPECT_NE(
        r.err.find(foreign + ": its navrank-history.csv was not used: it belongs to another game"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(Entries(out), (std::vector<std::string>{"good.html", "index.html"}));
    MarkupDoc index = MarkupDoc::Xml(top.ReadText("www/index.html"));
    ASSERT_TRUE(index.ok()) << index.errors();
    EXPECT_EQ(index.Texts("//li[@class='failed']/h2"),
              (std::vector<std::string>{damaged, foreign}));
    EXPECT_NE(index.Texts("//li[@class='failed'][2]/p")[0].find("another game"), std::string::npos);

    // Every game good: status 0.
    ChildResult fine = Hostkit({"league", out, good});
    EXPECT_EQ(fine.status, 0) << fine.err;
}

// Three games whose directories are all called "game", one of them in a
// directory whose name holds control bytes and whose history is damaged.
TEST(HostkitLeague, GamesOfOneNameGetPagesOfTheirOwnAndAFailureItsReason) {
    GameDir top;
    const std::string out = top.Subdir("www");
    const std::string a = top.File("a/game"), b = top.File("b/game"),
                      c = top.File("c\x01\x1b[31m/game"), d = top.File("d/game");
    WriteGame(a, a, 3, 2, 21);
    WriteGame(b, b, 3, 2, 22);
    WriteGame(c, c, 3, 2, 23);
    fs::create_directories(d);
    {
        std::string text = top.ReadText("c\x01\x1b[31m/game/navrank-history.csv");
        top.WriteText("c\x01\x1b[31m/game/navrank-history.csv", text.substr(0, text.size() - 9));
    }
    ChildResult r = Hostkit({"league", out, a, b, c, d});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Entries(out), (std::vector<std::string>{"a-game.html", "b-game.html", "index.html"}));
    // Titled apart though the games have one name.
    std::vector<std::string> titles;
    for (const char* file : {"www/a-game.html", "www/b-game.html"}) {
        MarkupDoc page = MarkupDoc::Xml(top.ReadText(file));
        ASSERT_TRUE(page.ok()) << page.errors();
        for (const std::string& t : page.Texts("/html/head/title")) titles.push_back(t);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Sample Game (a/game): standings after turn 3",
                                                "Sample Game (b/game): standings after turn 3"}));

    const std::string html = top.ReadText("www/index.html");
    // Not one control byte reaches the page.
    EXPECT_EQ(std::count_if(html.begin(), html.end(),
                            [](char ch) {
                                const auto u = static_cast<unsigned char>(ch);
                                return (u < 0x20 && u != '\n') || u == 0x7F;
                            }),
              0);
    for (const MarkupDoc& index : {MarkupDoc::Xml(html), MarkupDoc::Html(html)}) {
        ASSERT_TRUE(index.ok()) << index.errors();
        EXPECT_EQ(index.Texts("//@href"), (std::vector<std::string>{"a-game.html", "b-game.html"}));
        const std::vector<std::string> why = index.Texts("//li[@class='failed']/p");
        ASSERT_EQ(why.size(), 2u);
        // The damaged history, its path's control bytes shown as glyphs (a
        // smiling face, a left arrow) rather than dropped or sent raw.
        EXPECT_NE(why[0].find("c\xE2\x98\xBA\xE2\x86\x90[31m/game/navrank-history.csv' is damaged"),
                  std::string::npos)
            << why[0];
        // The empty directory: the first thing the kit could not read.
        EXPECT_NE(why[1].find("the game could not be loaded: "), std::string::npos) << why[1];
        EXPECT_NE(why[1].find("'"), std::string::npos) << why[1];
    }
    // Standard error names the game at every line of its failure.
    EXPECT_NE(r.err.find("Error: " + c + ": '" + c + "/navrank-history.csv' is damaged"),
              std::string::npos)
        << r.err;
    for (const std::string& line : SplitLines(r.err)) {
        if (line.find(d) == std::string::npos) {
            EXPECT_NE(line.find(c), std::string::npos) << line;
        }
    }
}

TEST(HostkitLeague, AFullDiskFailsThePagesNotTheProcess) {
    GameDir top;
    const std::string out = top.Subdir("www");
    const std::string game = top.Subdir("game");
    WriteGame(game, game, 3, 2);
    // A file-size limit far below a page.
    ProgramOptions limited;
    limited.beforeExec = [] {
        rlimit lim{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &lim);
    };
    ChildResult r = RunProgramWith({HostkitBinary(), "league", out, game}, "", limited);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("written"), std::string::npos) << r.out;
    // Nothing half-written is left.
    EXPECT_TRUE(Entries(out).empty());
}

TEST(HostkitLeague, IndexAndPagesInABrowser) {
    if (!HaveChromium()) GTEST_SKIP() << "chromium is not installed (Debian package chromium)";
    GameDir top;
    const std::string out = top.Subdir("www");
    std::vector<std::string> args = {"league", out};
    for (uint32_t seed : {7u, 8u, 9u}) {
        const std::string dir = top.File("league-number-" + std::to_string(seed) + "/game");
        WriteGame(dir, dir, 12, 11, seed);
        args.push_back(dir);
    }
    // A game that fails, with a long reason to show.
    args.push_back(top.Subdir(std::string(60, 'x')));
    ChildResult r = Hostkit(args);
    ASSERT_EQ(r.status, 1) << r.err;
    const std::string work = top.Subdir("browser");
    std::vector<PageFrame> frames;
    for (const char* file : {"index.html", "league-number-8-game.html"})
        for (const PageFrame& size : {PageFrame{"", 360, 640}, PageFrame{"", 400, 700}})
            frames.push_back({top.ReadText(std::string("www/") + file), size.Width, size.Height});
    for (bool dark : {false, true}) {
        const std::vector<PageLayout> layouts = MeasurePages(frames, dark, work);
        ASSERT_EQ(layouts.size(), frames.size());
        for (size_t i = 0; i < layouts.size(); ++i) {
            const PageLayout& layout = layouts[i];
            SCOPED_TRACE(std::string(i < 2 ? "index" : "page") + " at " +
                         std::to_string(frames[i].Width) + (dark ? " dark" : " light"));
            ASSERT_EQ(layout.Error, "");
            EXPECT_EQ(layout.Dark, dark);
            EXPECT_LE(layout.ScrollWidth, layout.ViewWidth);
            for (const auto& [content, view] : layout.Boxes) EXPECT_LE(content, view);
            for (const std::string& text : layout.Outside) ADD_FAILURE() << text;
            for (const std::string& pair : layout.Overlaps) ADD_FAILURE() << pair;
            EXPECT_GE(layout.TextFontMin, 12.0) << layout.SmallestText;
            EXPECT_GE(Contrast(layout.BodyColor, layout.BodyBackground), 7.0);
            EXPECT_EQ(Luminance(layout.BodyBackground) < 0.05, dark) << layout.BodyBackground;
            ASSERT_FALSE(layout.ChartBackgrounds.empty());
            for (const std::string& bg : layout.ChartBackgrounds)
                EXPECT_NEAR(Luminance(bg), Luminance(layout.BodyBackground), 0.05) << bg;
            if (dark) {
                for (const std::string& stroke : layout.LineStrokes)
                    EXPECT_GE(Contrast(stroke, layout.ChartBackgrounds[0]), 3.0) << stroke;
            }
        }
    }
}

}  // namespace
