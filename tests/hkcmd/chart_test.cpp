// The chart, the standings page and the league index in-process: hostile
// names stay text, libxml2 reads every document, the geometry follows the
// scores, and the page shows the history's scores as recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hkcmd/history.h"
#include "tests/support/markup.h"

using namespace hkcmd;

namespace {

struct Score {
    int Turn;
    int Race;
    uint32_t Points;
};

// History rows for the scores given, each turn closed by its totals row.
// Ships are left at zero: the page and chart must use the recorded score.
std::vector<HistoryRow> Rows(const std::vector<Score>& scores,
                             const std::map<int, std::string>& names = {},
                             const std::string& game = "Test Game") {
    std::vector<HistoryRow> rows;
    std::map<int, uint32_t> totals;
    for (const Score& s : scores) {
        HistoryRow r;
        r.Game = game;
        r.Turn = s.Turn;
        r.Race = s.Race;
        auto it = names.find(s.Race);
        r.Adjective = it == names.end() ? "Race" + std::to_string(s.Race) : it->second;
        r.Score = s.Points;
        rows.push_back(r);
        totals[s.Turn] += s.Points;
    }
    for (const auto& [turn, sum] : totals) {
        HistoryRow r;
        r.Game = game;
        r.Turn = turn;
        r.Adjective = "total";
        r.Score = sum;
        rows.push_back(r);
    }
    return rows;
}

std::string Page(const std::vector<HistoryRow>& rows, int turn, int inLeague = 0) {
    std::string html, error;
    EXPECT_TRUE(
        StandingsPageHtml(rows, turn, HistoryChartSvg(rows), 1767616496, inLeague, &html, &error))
        << error;
    return html;
}

std::vector<std::pair<double, double>> Points(const std::string& list) {
    std::vector<std::pair<double, double>> out;
    std::istringstream in(list);
    std::string pair;
    while (in >> pair) {
        size_t comma = pair.find(',');
        out.emplace_back(std::stod(pair.substr(0, comma)), std::stod(pair.substr(comma + 1)));
    }
    return out;
}

const std::set<std::string> kSvgElements = {"svg",      "title",  "style", "rect",
                                            "g",        "line",   "text",  "tspan",
                                            "polyline", "circle", "path",  "polygon"};
const std::set<std::string> kPageElements = {"html", "head",  "meta",   "title", "style", "body",
                                             "main", "nav",   "a",      "h1",    "h2",    "p",
                                             "div",  "table", "thead",  "tbody", "tr",    "th",
                                             "td",   "span",  "figure", "time",  "ul",    "li"};

void ExpectOnlyElements(const MarkupDoc& doc, const std::set<std::string>& page) {
    for (const std::string& name : doc.ElementNames())
        EXPECT_TRUE(page.count(name) || kSvgElements.count(name)) << "element " << name;
}

// ---- hostile text --------------------------------------------------------

TEST(HostkitMarkup, TextIsCleanedToWhatMarkupMayHold) {
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    struct Case {
        std::string In, Out;
    };
    const Case cases[] = {
        {"Aurelian", "Aurelian"},
        {"<script>&\"'", "<script>&\"'"},  // markup characters are the libraries' to escape
        {"a\x01"
         "b\x1b\x7f",
         "a" + r + "b" + r + r},
        {"tab\there\nline", "tab" + r + "here" + r + "line"},
        {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9A\x80",
         "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9A\x80"},
        {"\xFF", r},
        {"cut \xC3", "cut " + r},
        {"\xE2\x82", r + r},
        {"\xC3(x", r + "(x"},  // a lead byte without its continuation
        {"\xE2\x82(", r + r + "("},
        {"\xC0\xAF", r + r},                  // an overlong '/'
        {"\xED\xA0\x80", r + r + r},          // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // past the last plane
        {"\xC2\x85", r},                      // a C1 control
        {"\xEF\xBF\xBE", r},                  // a non-character
        {"\xEF\xB7\x90", r},                  // U+FDD0
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(MarkupText(c.In), c.Out) << c.In;
}

TEST(HostkitMarkup, HostileNamesStayTextInChartPageAndIndex) {
    const std::map<int, std::string> names = {
        {1, "<script>"},
        {2, "F&\"x\x01"},
        {3, "]]></text><a href=x>"},
        {4, "'onload='x"},
        {5, "{{chart}}"},
        {6, "\xFF\xFE broken"},
        {7, "&amp;&#0;"},
        {8, "</td></tr></table>"},
        {9, "<!--"},
        {10, "\xC2\x85\xED\xA0\x80"},
        {11, "Plain"},
    };
    std::vector<Score> scores;
    for (int turn = 1; turn <= 3; ++turn)
        for (int race = 1; race <= 11; ++race)
            scores.push_back({turn, race, static_cast<uint32_t>(race * 10 + turn)});
    const std::string game = "<b>G&\"ame</b>\x02";
    const std::vector<HistoryRow> rows = Rows(scores, names, game);

    const std::string chart = HistoryChartSvg(rows);
    MarkupDoc svg = MarkupDoc::Xml(SvgFileText(chart));
    ASSERT_TRUE(svg.ok()) << svg.errors();
    ExpectOnlyElements(svg, {});
    std::vector<std::string> labels;
    for (const auto& [race, name] : names)
        labels.push_back(std::to_string(race) + " " + MarkupText(name));
    EXPECT_EQ(svg.Texts("//svg:g[@data-race]/svg:title"), labels);
    EXPECT_EQ(svg.Texts("//svg:g[starts-with(@class, 'legend')]/svg:text"), labels);
    EXPECT_EQ(svg.Count("//@*[starts-with(name(), 'on')]"), 0u);
    EXPECT_EQ(svg.Count("//@href"), 0u);

    const std::string html = Page(rows, 3, 1);
    for (const MarkupDoc& page : {MarkupDoc::Xml(html), MarkupDoc::Html(html)}) {
        ASSERT_TRUE(page.ok()) << page.errors();
        ExpectOnlyElements(page, kPageElements);
        // Race by race in the table, number and name, as text.
        std::vector<std::string> cells = page.Texts("//tbody/tr/td[2]");
        std::vector<std::string> expected(labels.rbegin(),
                                          labels.rend());  // the highest score first
        EXPECT_EQ(cells, expected);
        EXPECT_EQ(page.Texts("//p[@class='game']"), std::vector<std::string>{MarkupText(game)});
        EXPECT_EQ(page.Texts("//@href"), std::vector<std::string>{"index.html"});
        EXPECT_EQ(page.Count("//@*[starts-with(name(), 'on')]"), 0u);
        EXPECT_EQ(page.Count("//meta[@http-equiv='Content-Security-Policy']"), 1u);
    }
    EXPECT_EQ(MarkupDoc::Xml(html).Count("//svg:svg"), 1u);

    std::vector<LeagueEntry> entries(2);
    entries[0].Dir = "games/<i>";
    entries[0].Page = "_i_.html";
    entries[0].Game = game;
    entries[0].Turn = 3;
    entries[0].Leaders = TurnStandings(rows, 3);
    entries[0].Leaders.resize(1);
    entries[0].Chart = HistoryChartSvg(rows, CHART_SMALL);
    entries[1].Dir = "games/\"><script>\x01";
    entries[1].Reason = "'x' is <damaged>";
    std::string index, error;
    ASSERT_TRUE(LeagueIndexHtml(entries, 1767616496, &index, &error)) << error;
    for (const MarkupDoc& doc : {MarkupDoc::Xml(index), MarkupDoc::Html(index)}) {
        ASSERT_TRUE(doc.ok()) << doc.errors();
        ExpectOnlyElements(doc, kPageElements);
        EXPECT_EQ(doc.Texts("//li/h2"),
                  (std::vector<std::string>{MarkupText(game), MarkupText(entries[1].Dir)}));
        EXPECT_EQ(doc.Texts("//@href"), std::vector<std::string>{"_i_.html"});
        EXPECT_NE(doc.Texts("//li[2]/p")[0].find("'x' is <damaged>"), std::string::npos);
        EXPECT_NE(doc.Texts("//li[1]/p[2]")[0].find("11 " + MarkupText(names.at(11))),
                  std::string::npos);
    }
}

// ---- the chart's geometry ------------------------------------------------

TEST(HostkitChart, LinesFollowTheScoresOverTheTurns) {
    // Turns 1, 2 and 5 (3 and 4 not recorded); race 2 has no row at turn 2.
    const std::vector<HistoryRow> rows =
        Rows({{1, 1, 10}, {2, 1, 40}, {5, 1, 25}, {1, 2, 0}, {5, 2, 37}, {2, 3, 3}});
    MarkupDoc svg = MarkupDoc::Xml(HistoryChartSvg(rows));
    ASSERT_TRUE(svg.ok()) << svg.errors();
    // The axes: the turn axis is the last horizontal line, the score axis the vertical one.
    const double left = std::stod(svg.Texts("(//svg:line[@class='axis'])[last()-1]/@x1")[0]);
    const double bottom = std::stod(svg.Texts("(//svg:line[@class='axis'])[last()]/@y1")[0]);
    const double right = std::stod(svg.Texts("(//svg:line[@class='axis'])[last()]/@x2")[0]);
    const double top = std::stod(svg.Texts("(//svg:line[@class='axis'])[last()-1]/@y1")[0]);
    // Score labels 0 up to a rounded top at or above the highest score.
    std::vector<std::string> scoreLabels = svg.Texts("//svg:text[@text-anchor='end']");
    ASSERT_GE(scoreLabels.size(), 2u);
    EXPECT_EQ(scoreLabels.front(), "0");
    const double topScore = std::stod(scoreLabels.back());
    EXPECT_GE(topScore, 40);
    EXPECT_LE(scoreLabels.size(), 6u);
    EXPECT_EQ(svg.Texts("//svg:text[@text-anchor='middle' and . != 'turn']"),
              (std::vector<std::string>{"1", "2", "5"}));

    const std::map<int, std::vector<uint32_t>> expected = {
        {1, {10, 40, 25}}, {2, {0, 0, 37}}, {3, {0, 3, 0}}};
    ASSERT_EQ(svg.Count("//svg:g[@data-race]/svg:polyline"), 3u);
    for (const auto& [race, points] : expected) {
        SCOPED_TRACE(race);
        auto line = Points(svg.Texts("//svg:g[@data-race='" + std::to_string(race) +
                                     "']/svg:polyline/@points")[0]);
        ASSERT_EQ(line.size(), 3u);
        EXPECT_DOUBLE_EQ(line[0].first, left);
        EXPECT_DOUBLE_EQ(line[2].first, right);
        // Turn 2 lies a quarter of the way from turn 1 to turn 5.
        EXPECT_NEAR(line[1].first, left + (right - left) / 4, 0.1);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(line[i].second, bottom - (bottom - top) * points[i] / topScore, 0.1) << i;
    }
}

TEST(HostkitChart, MarkersAndTurnLabelsThinOutOnLongGames) {
    struct Case {
        int Turns;
        size_t MinMarkers, MaxMarkers;  // per race
        size_t MaxLabels;
    };
    const Case cases[] = {{1, 1, 1, 1},   {10, 10, 10, 10}, {24, 24, 24, 9},
                          {25, 8, 13, 9}, {80, 8, 13, 9},   {400, 8, 13, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Turns);
        std::vector<Score> scores;
        for (int t = 1; t <= c.Turns; ++t)
            for (int race : {1, 2, 3}) scores.push_back({t, race, static_cast<uint32_t>(race * t)});
        MarkupDoc svg = MarkupDoc::Xml(HistoryChartSvg(Rows(scores)));
        ASSERT_TRUE(svg.ok()) << svg.errors();
        for (int race : {1, 2, 3}) {
            const std::string group = "//svg:g[@data-race='" + std::to_string(race) + "']";
            size_t markers =
                svg.Count(group + "/*[@class='mk solid' or @class='mk hollow' or @class='mk']");
            EXPECT_GE(markers, c.MinMarkers) << race;
            EXPECT_LE(markers, c.MaxMarkers) << race;
        }
        size_t labels = svg.Count("//svg:text[@text-anchor='middle' and . != 'turn']");
        EXPECT_LE(labels, c.MaxLabels);
        EXPECT_GE(labels, 1u);
        // Thinned markers of different races stand at different turns.
        if (c.Turns > 24) {
            std::vector<std::string> first = svg.Texts("//svg:g[@data-race='1']/svg:circle/@cx");
            std::vector<std::string> second = svg.Texts("//svg:g[@data-race='2']/svg:rect/@x");
            ASSERT_FALSE(first.empty());
            ASSERT_FALSE(second.empty());
            // The square's x is its left edge: put it back at the centre.
            EXPECT_NE(std::stod(first[0]), std::stod(second[0]) + 4.5);
        }
    }
}

TEST(HostkitChart, CoordinatesAreRoundedToATenth) {
    struct Case {
        double In;
        const char* Out;
    };
    const Case cases[] = {{0, "0"},        {12, "12"},        {12.34, "12.3"},
                          {12.36, "12.4"}, {0.96, "1"},       {-3.06, "-3.1"},
                          {-0.04, "0"},    {1234.96, "1235"}, {99999.9, "99999.9"},
                          {0.05, "0.1"},   {-7, "-7"}};
    for (const Case& c : cases) {
        std::string out = "x";
        AppendChartNumber(&out, c.In);
        EXPECT_EQ(out, std::string("x") + c.Out) << c.In;
    }
}

TEST(HostkitChart, TheSmallChartIsLinesOnly) {
    const std::vector<HistoryRow> rows = Rows({{1, 1, 10}, {2, 1, 40}, {1, 4, 5}, {2, 4, 50}});
    MarkupDoc svg = MarkupDoc::Xml(HistoryChartSvg(rows, CHART_SMALL));
    ASSERT_TRUE(svg.ok()) << svg.errors();
    EXPECT_EQ(svg.Count("//svg:text"), 0u);
    EXPECT_EQ(svg.Count("//svg:polyline"), 2u);
    EXPECT_EQ(svg.Texts("/svg:svg/@class"), std::vector<std::string>{"spark"});
    const double width = std::stod(svg.Texts("/svg:svg/@width")[0]);
    const double height = std::stod(svg.Texts("/svg:svg/@height")[0]);
    for (const std::string& list : svg.Texts("//svg:polyline/@points"))
        for (auto [x, y] : Points(list)) {
            EXPECT_GE(x, 0);
            EXPECT_LE(x, width);
            EXPECT_GE(y, 0);
            EXPECT_LE(y, height);
        }
    EXPECT_EQ(svg.Count("//svg:circle"), 0u);
    // One turn is no line at all: each race gets a dot.
    MarkupDoc one = MarkupDoc::Xml(HistoryChartSvg(Rows({{3, 1, 10}, {3, 4, 5}}), CHART_SMALL));
    ASSERT_TRUE(one.ok()) << one.errors();
    EXPECT_EQ(one.Count("//svg:g[@data-race]/svg:circle"), 2u);
}

// ---- the chart's layout ---------------------------------------------------

// The chart's text at its largest size (the narrowest screens), in user
// units, and a bound on how wide its characters are drawn: DejaVu Sans's
// digits are 0.64 em, its widest letter ('W') 0.99 em.
constexpr double kTextUnits = 23;
constexpr double kDigitEms = 0.7, kWidestEms = 1.0;
// Its box above and below the baseline, as a browser draws it.
constexpr double kAscentEms = 0.93, kDescentEms = 0.24;

double Number(const MarkupDoc& svg, const std::string& xpath) {
    std::vector<std::string> texts = svg.Texts(xpath);
    EXPECT_EQ(texts.size(), 1u) << xpath;
    return texts.empty() ? 0 : std::stod(texts[0]);
}

std::vector<double> Numbers(const MarkupDoc& svg, const std::string& xpath) {
    std::vector<double> out;
    for (const std::string& t : svg.Texts(xpath)) out.push_back(std::stod(t));
    return out;
}

struct Plot {
    double Left, Right, Top, Bottom, Width, Height;
};

Plot PlotOf(const MarkupDoc& svg) {
    return {Number(svg, "(//svg:line[@class='axis'])[last()]/@x1"),
            Number(svg, "(//svg:line[@class='axis'])[last()]/@x2"),
            Number(svg, "(//svg:line[@class='axis'])[last()-1]/@y1"),
            Number(svg, "(//svg:line[@class='axis'])[last()]/@y1"),
            Number(svg, "/svg:svg/@width"),
            Number(svg, "/svg:svg/@height")};
}

bool IsRoundStep(double step) {
    if (step < 1) return false;
    while (step >= 10 && std::fmod(step, 10) == 0) step /= 10;
    return step == 1 || step == 2 || step == 5;
}

TEST(HostkitChart, TheScoreAxisIsFittedToTheScores) {
    struct Case {
        const char* Name;
        std::vector<Score> Scores;
        double Low, High;  // the axis expected
    };
    std::vector<Score> growing, far, huge, equal;
    for (int t = 1; t <= 40; ++t)
        for (int r = 1; r <= 11; ++r) {
            growing.push_back({t, r, static_cast<uint32_t>(3 * t + 7 * r)});
            far.push_back({t, r, static_cast<uint32_t>(2000 + 5 * t + 13 * r)});
        }
    for (int r = 1; r <= 11; ++r) {
        huge.push_back({1, r, 4294967295u - static_cast<uint32_t>(r) * 1000000u});
        equal.push_back({1, r, 450});
        equal.push_back({2, r, 450});
    }
    const Case cases[] = {
        {"growing from near zero", growing, 0, 200},
        {"far from zero", far, 2000, 2400},
        {"every score equal", equal, 400, 500},
        {"equal on a step", {{1, 1, 400}, {2, 1, 400}}, 300, 500},
        {"every score zero", {{1, 1, 0}, {2, 2, 0}}, 0, 1},
        {"a single point", {{5, 3, 7}}, 6, 8},
        {"a score of one", {{1, 1, 1}}, 0, 2},
        {"one turn", {{9, 1, 120}, {9, 2, 480}, {9, 3, 300}}, 100, 500},
        {"huge scores", huge, 4282000000, 4294000000},
        {"zero to the largest", {{1, 1, 0}, {1, 2, 4294967295u}}, 0, 5000000000},
        // A race without a row at a turn had no ships: that is a score of 0.
        {"a turn without a row", {{1, 1, 900}, {1, 2, 950}, {2, 1, 990}}, 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        MarkupDoc svg = MarkupDoc::Xml(HistoryChartSvg(Rows(c.Scores)));
        ASSERT_TRUE(svg.ok()) << svg.errors();
        const Plot plot = PlotOf(svg);
        // Round bounds, the lowest and highest score between them, evenly
        // spaced labels at a round step: two to six intervals.
        std::vector<double> labels = Numbers(svg, "//svg:text[@text-anchor='end']");
        ASSERT_GE(labels.size(), 2u);
        EXPECT_LE(labels.size(), 7u);
        EXPECT_EQ(labels.front(), c.Low);
        EXPECT_EQ(labels.back(), c.High);
        const double step = labels[1] - labels[0];
        EXPECT_TRUE(IsRoundStep(step)) << step;
        for (size_t i = 1; i < labels.size(); ++i) EXPECT_EQ(labels[i] - labels[i - 1], step);
        uint32_t lowest = UINT32_MAX, highest = 0;
        for (const Score& s : c.Scores) {
            lowest = std::min(lowest, s.Points);
            highest = std::max(highest, s.Points);
        }
        if (std::string(c.Name) == "a turn without a row") lowest = 0;
        // No whole step wasted below the lowest score or above the highest;
        // equal scores a step from each bound at most.
        EXPECT_LE(c.Low, lowest);
        EXPECT_GE(c.High, highest);
        if (lowest == highest) {
            EXPECT_GE(c.Low + step, lowest);
            EXPECT_LE(c.High - step, highest);
        } else {
            EXPECT_GT(c.Low + step, lowest);
            EXPECT_LT(c.High - step, highest);
        }
        // Every point on the plot at its score; equal scores off its edges.
        const std::vector<double> ys = Numbers(svg, "//svg:text[@text-anchor='end']/@y");
        for (const std::string& list : svg.Texts("//svg:g[@data-race]/svg:polyline/@points"))
            for (auto [x, y] : Points(list)) {
                EXPECT_GE(x, plot.Left);
                EXPECT_LE(x, plot.Right);
                EXPECT_GE(y, plot.Top - 0.05);
                EXPECT_LE(y, plot.Bottom + 0.05);
                if (lowest == highest && highest != 0) {
                    EXPECT_GT(y, plot.Top + 1);
                    EXPECT_LT(y, plot.Bottom - 1);
                }
            }
        // The labels stand apart, and the widest has room left of the axis.
        for (size_t i = 1; i < ys.size(); ++i) EXPECT_GE(ys[i - 1] - ys[i], 1.2 * kTextUnits);
        for (const std::string& label : svg.Texts("//svg:text[@text-anchor='end']")) {
            const double x =
                Number(svg, "//svg:text[@text-anchor='end' and . = '" + label + "']/@x");
            EXPECT_GE(x - static_cast<double>(label.size()) * kDigitEms * kTextUnits, 0) << label;
            EXPECT_LT(x, plot.Left);
        }
    }
}

TEST(HostkitChart, TurnLabelsStandApartWithinTheDrawing) {
    struct Case {
        const char* Name;
        std::vector<int> Turns;
        std::vector<std::string> Labels;  // when it matters which
    };
    auto range = [](int first, int last, int by = 1) {
        std::vector<int> turns;
        for (int t = first; t <= last; t += by) turns.push_back(t);
        return turns;
    };
    const Case cases[] = {
        {"ten turns", range(1, 10), {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {"three turns far apart", {1, 2, 5}, {"1", "2", "5"}},
        {"one turn", {7}, {"7"}},
        {"two close, one far", {1, 2, 100}, {}},
        {"forty turns", range(1, 40), {"5", "10", "15", "20", "25", "30", "35", "40"}},
        {"four hundred turns",
         range(1, 400),
         {"50", "100", "150", "200", "250", "300", "350", "400"}},
        {"five-digit turns", range(65136, 65535), {}},
        {"ten five-digit turns", range(65000, 65009), {}},
        {"the whole range, sparsely", range(1, 65535, 997), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<Score> scores;
        for (int t : c.Turns)
            for (int race : {1, 2})
                scores.push_back({t, race, static_cast<uint32_t>(t % 97 + race)});
        MarkupDoc svg = MarkupDoc::Xml(HistoryChartSvg(Rows(scores)));
        ASSERT_TRUE(svg.ok()) << svg.errors();
        const Plot plot = PlotOf(svg);
        const std::string query = "//svg:text[@text-anchor='middle' and . != 'turn']";
        const std::vector<std::string> labels = svg.Texts(query);
        const std::vector<double> xs = Numbers(svg, query + "/@x");
        ASSERT_EQ(labels.size(), xs.size());
        ASSERT_GE(labels.size(), 1u);
        EXPECT_LE(labels.size(), 10u);
        if (!c.Labels.empty()) {
            EXPECT_EQ(labels, c.Labels);
        }
        if (c.Turns.size() > 1) {
            EXPECT_GE(labels.size(), 2u);
        }
        // Each label at its turn's place on the axis; none reaches another,
        // a score's label or the edge of the drawing.
        const double first = c.Turns.front(), last = c.Turns.back();
        const double turnTop = Number(svg, "(" + query + ")[1]/@y") - kAscentEms * kTextUnits;
        const double lowestScore = Numbers(svg, "//svg:text[@text-anchor='end']/@y").front();
        const double scoreLabelsRight = Numbers(svg, "//svg:text[@text-anchor='end']/@x").front();
        for (size_t i = 0; i < labels.size(); ++i) {
            const double turn = std::stod(labels[i]);
            EXPECT_GE(turn, first);
            EXPECT_LE(turn, last);
            const double at = last == first ? (plot.Left + plot.Right) / 2
                                            : plot.Left + (plot.Right - plot.Left) *
                                                              (turn - first) / (last - first);
            EXPECT_NEAR(xs[i], at, 0.1);
            const double half = static_cast<double>(labels[i].size()) * kDigitEms * kTextUnits / 2;
            EXPECT_GE(xs[i] - half, 0) << labels[i];
            if (xs[i] - half < scoreLabelsRight) {
                EXPECT_GE(turnTop, lowestScore + kDescentEms * kTextUnits) << labels[i];
            }
            EXPECT_LE(xs[i] + half, plot.Width) << labels[i];
            if (i > 0) {
                const double before =
                    static_cast<double>(labels[i - 1].size()) * kDigitEms * kTextUnits / 2;
                EXPECT_GE(xs[i] - half - (xs[i - 1] + before), 0.3 * kTextUnits)
                    << labels[i - 1] << " and " << labels[i];
            }
        }
    }
}

struct LegendEntry {
    double X, Y, SwatchY;
    std::vector<std::string> Lines;  // the text and each tspan
    std::string Text;
};

std::vector<LegendEntry> Legend(const MarkupDoc& svg) {
    std::vector<LegendEntry> entries;
    const size_t n = svg.Count("//svg:g[starts-with(@class, 'legend')]");
    for (size_t i = 1; i <= n; ++i) {
        const std::string g = "(//svg:g[starts-with(@class, 'legend')])[" + std::to_string(i) + "]";
        LegendEntry e;
        e.X = Number(svg, g + "/svg:text/@x");
        e.Y = Number(svg, g + "/svg:text/@y");
        e.SwatchY = Points(svg.Texts(g + "/svg:polyline/@points").at(0)).at(0).second;
        e.Text = svg.Texts(g + "/svg:text").at(0);
        e.Lines = svg.Texts(g + "/svg:text/text()[1]");
        for (const std::string& line : svg.Texts(g + "/svg:text/svg:tspan"))
            e.Lines.push_back(line);
        entries.push_back(e);
    }
    return entries;
}

TEST(HostkitChart, TheLegendHoldsEveryRaceInsideTheDrawing) {
    // One to eleven races: the last row of an odd count holds one entry.
    double previousHeight = 0;
    for (int races = 1; races <= 11; ++races) {
        SCOPED_TRACE(std::to_string(races) + " races");
        std::vector<Score> scores;
        for (int r = 1; r <= races; ++r) scores.push_back({1, r, static_cast<uint32_t>(r)});
        MarkupDoc svg = MarkupDoc::Xml(HistoryChartSvg(Rows(scores)));
        ASSERT_TRUE(svg.ok()) << svg.errors();
        const Plot plot = PlotOf(svg);
        const std::vector<LegendEntry> legend = Legend(svg);
        ASSERT_EQ(legend.size(), static_cast<size_t>(races));
        for (size_t i = 0; i < legend.size(); ++i) {
            const LegendEntry& e = legend[i];
            EXPECT_EQ(e.Text, std::to_string(i + 1) + " Race" + std::to_string(i + 1));
            // Two columns, row by row, below the plot and its axis labels,
            // the whole line inside the drawing.
            EXPECT_EQ(e.X, legend[i % 2].X);
            EXPECT_NEAR(e.SwatchY, e.Y - 0.35 * kTextUnits, 0.1);
            EXPECT_GT(e.Y - kTextUnits, plot.Bottom + 2 * kTextUnits);
            EXPECT_LE(e.Y + 0.3 * kTextUnits, plot.Height);
            if (i >= 2) {
                EXPECT_GE(e.Y - legend[i - 2].Y, 1.2 * kTextUnits);
            }
            if (i % 2 == 1) {
                EXPECT_EQ(e.Y, legend[i - 1].Y);
            }
        }
        EXPECT_NE(legend[0].X, races > 1 ? legend[1].X : -1);
        // A row more for every second race.
        if (races % 2 == 0) {
            EXPECT_EQ(plot.Height, previousHeight);
        } else {
            EXPECT_GT(plot.Height, previousHeight);
        }
        previousHeight = plot.Height;
    }
}

TEST(HostkitChart, LongNamesGoOnOverMoreLinesOfTheLegend) {
    const std::string wide(30, 'W');
    const std::string words = "The Most Serene Republic of Far Distant Stars";
    const std::map<int, std::string> names = {{1, wide}, {2, "Short"}, {3, words}, {4, wide}};
    std::vector<Score> scores;
    for (int r = 1; r <= 4; ++r) scores.push_back({1, r, static_cast<uint32_t>(r)});
    MarkupDoc svg = MarkupDoc::Xml(HistoryChartSvg(Rows(scores, names)));
    ASSERT_TRUE(svg.ok()) << svg.errors();
    const Plot plot = PlotOf(svg);
    const std::vector<LegendEntry> legend = Legend(svg);
    ASSERT_EQ(legend.size(), 4u);
    for (size_t i = 0; i < legend.size(); ++i) {
        SCOPED_TRACE(i);
        const LegendEntry& e = legend[i];
        // The lines make the name; in the widest letters each still fits
        // beside the next column (its swatch and gap 46 units wide) or
        // within the drawing.
        std::string joined;
        for (const std::string& line : e.Lines) joined += line;
        EXPECT_EQ(joined, std::to_string(i + 1) + " " + names.at(static_cast<int>(i + 1)));
        EXPECT_EQ(e.Text, joined);
        if (names.at(static_cast<int>(i + 1)) != wide) continue;
        const double limit = i % 2 == 0 ? legend[1].X - 46 : plot.Width;
        for (const std::string& line : e.Lines) {
            std::string shown = line;
            while (!shown.empty() && shown.back() == ' ') shown.pop_back();
            EXPECT_LE(e.X + static_cast<double>(shown.size()) * kWidestEms * kTextUnits, limit)
                << line;
        }
    }
    EXPECT_GE(legend[0].Lines.size(), 3u);
    EXPECT_EQ(legend[1].Lines.size(), 1u);
    EXPECT_GE(legend[2].Lines.size(), 2u);
    // Broken between words where it has them.
    for (size_t k = 0; k + 1 < legend[2].Lines.size(); ++k)
        EXPECT_EQ(legend[2].Lines[k].back(), ' ') << legend[2].Lines[k];
    // The next row starts below the last line of the row before.
    EXPECT_GE(legend[2].Y - legend[0].Y,
              static_cast<double>(legend[0].Lines.size()) * 1.2 * kTextUnits);
    EXPECT_LE(legend[2].Y + (static_cast<double>(legend[2].Lines.size()) - 1) * 1.2 * kTextUnits +
                  0.3 * kTextUnits,
              plot.Height);
}

// ---- the page --------------------------------------------------------------

TEST(HostkitPage, TableRanksTheRecordedScoresAndTheirChange) {
    // Turn 2 (the one before 4) has races 1, 2 and 3; at turn 4 race 3 is
    // gone, race 4 is new, 1 and 5 tie.
    const std::vector<HistoryRow> rows = Rows({{1, 1, 99},
                                               {2, 1, 30},
                                               {2, 2, 50},
                                               {2, 3, 20},
                                               {2, 5, 44},
                                               {4, 1, 44},
                                               {4, 2, 50},
                                               {4, 4, 12},
                                               {4, 5, 44}});
    struct Line {
        std::string Rank, Race, Score, Change, Class;
    };
    auto table = [](const std::string& html) {
        MarkupDoc page = MarkupDoc::Xml(html);
        EXPECT_TRUE(page.ok()) << page.errors();
        std::vector<Line> lines;
        const size_t n = page.Count("//tbody/tr");
        for (size_t i = 1; i <= n; ++i) {
            const std::string row = "//tbody/tr[" + std::to_string(i) + "]";
            lines.push_back({page.Texts(row + "/td[1]")[0], page.Texts(row + "/@data-race")[0],
                             page.Texts(row + "/td[4]")[0], page.Texts(row + "/td[5]")[0],
                             page.Texts(row + "/td[5]/@class")[0]});
        }
        return lines;
    };
    const std::vector<Line> expected = {{"1", "2", "50", "0", "num"},
                                        {"2", "1", "44", "+14", "num up"},
                                        {"2", "5", "44", "0", "num"},
                                        {"4", "4", "12", "new", "num"}};
    const std::string html = Page(rows, 4);
    std::vector<Line> lines = table(html);
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].Rank, expected[i].Rank);
        EXPECT_EQ(lines[i].Race, expected[i].Race);
        EXPECT_EQ(lines[i].Score, expected[i].Score);
        EXPECT_EQ(lines[i].Change, expected[i].Change);
        EXPECT_EQ(lines[i].Class, expected[i].Class);
    }
    MarkupDoc page = MarkupDoc::Xml(html);
    EXPECT_NE(page.Texts("//p[@class='note']")[0].find("since turn 2."), std::string::npos);
    EXPECT_EQ(page.Texts("//h1"), std::vector<std::string>{"Standings after turn 4"});
    EXPECT_EQ(page.Count("//nav"), 0u);
    // Rendering again gives the same page (the template is parsed once).
    EXPECT_EQ(Page(rows, 4), html);

    // Turn 2 against turn 1: a fall; turn 1 has nothing to compare with.
    std::vector<Line> second = table(Page(rows, 2));
    ASSERT_FALSE(second.empty());
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(second[2].Race, "1");
    EXPECT_EQ(second[2].Change,
              "\xE2\x88\x92"
              "69");
    EXPECT_EQ(second[2].Class, "num down");
    EXPECT_EQ(second[0].Change, "new");
    std::vector<Line> first = table(Page(rows, 1));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].Change, "\xE2\x80\x93");
    EXPECT_NE(MarkupDoc::Xml(Page(rows, 1)).Texts("//p[@class='note']")[0].find("no earlier turn"),
              std::string::npos);
}

TEST(HostkitPage, SaysWhenItWasGeneratedInUtc) {
    struct Case {
        std::time_t At;
        const char* Text;
    };
    const Case cases[] = {{0, "1970-01-01T00:00:00Z"},
                          {1767616496, "2026-01-05T12:34:56Z"},
                          {951782400, "2000-02-29T00:00:00Z"}};
    for (const Case& c : cases) EXPECT_EQ(UtcTimeText(c.At), c.Text);
    MarkupDoc page = MarkupDoc::Xml(Page(Rows({{1, 1, 5}}), 1));
    ASSERT_TRUE(page.ok()) << page.errors();
    EXPECT_EQ(page.Texts("//p[@class='generated']/time/@datetime"),
              std::vector<std::string>{"2026-01-05T12:34:56Z"});
}

TEST(HostkitLeague, PageNamesAreSafeAndDistinct) {
    std::set<std::string> taken;
    struct Case {
        const char* Dir;
        const char* Name;
    };
    const Case cases[] = {
        {"games/g1", "g1.html"},
        {"other/g1/", "g1-2.html"},
        {"g1", "g1-3.html"},
        {"games/<b>&x y", "_b__x_y.html"},
        {".", "game..html"},
        {"games/..", "game...html"},
        {"", "game.html"},
        {"index", "gameindex.html"},
        {"/", "_.html"},
        {"a/.hidden", "game.hidden.html"},
        {"G-2_x.y", "G-2_x.y.html"},
    };
    for (const Case& c : cases) EXPECT_EQ(LeaguePageName(c.Dir, &taken), c.Name) << c.Dir;
    std::string longName(300, 'x');
    std::string name = LeaguePageName(longName, &taken);
    EXPECT_LE(name.size(), 255u);
}

TEST(HostkitLeague, GamesWhoseDirectoriesShareANameStayApart) {
    struct Case {
        const char* Name;
        std::vector<std::string> Dirs;
        std::vector<std::string> Pages, Places;
    };
    const Case cases[] = {
        {"names of their own",
         {"games/alpha", "games/beta/", "gamma"},
         {"alpha.html", "beta.html", "gamma.html"},
         {"alpha", "beta", "gamma"}},
        {"three games called game",
         {"a/game", "b/game", "c/game"},
         {"a-game.html", "b-game.html", "c-game.html"},
         {"a/game", "b/game", "c/game"}},
        {"as far back as it takes",
         {"x/a/game", "y/a/game", "b/game", "z/alpha"},
         {"x-a-game.html", "y-a-game.html", "b-game.html", "alpha.html"},
         {"x/a/game", "y/a/game", "b/game", "alpha"}},
        {"one directory inside the other's name",
         {"game", "a/game"},
         {"game.html", "a-game.html"},
         {"game", "a/game"}},
        {"spelled differently",
         {"./a/game/", "/srv/b//game", "a/./other"},
         {"a-game.html", "b-game.html", "other.html"},
         {"a/game", "b/game", "other"}},
        {"one game twice",
         {"a/game", "a/game"},
         {"a-game.html", "a-game-2.html"},
         {"a/game", "a/game"}},
        {"alike once made safe",
         {"a b/game", "a_b/game"},
         {"a_b-game.html", "a_b-game-2.html"},
         {"a b/game", "a_b/game"}},
        {"no name of its own",
         {".", "/", "index"},
         {"game..html", "_.html", "gameindex.html"},
         {".", "/", "index"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<LeaguePlace> places = LeaguePlaces(c.Dirs);
        ASSERT_EQ(places.size(), c.Dirs.size());
        for (size_t i = 0; i < places.size(); ++i) {
            EXPECT_EQ(places[i].Page, c.Pages[i]) << c.Dirs[i];
            EXPECT_EQ(places[i].Place, c.Places[i]) << c.Dirs[i];
        }
    }
}

// A league page's title names the game and where it lies; a page of its own
// names the game.
TEST(HostkitLeague, PagesAreTitledByGameAndPlace) {
    const std::vector<HistoryRow> rows = Rows({{4, 1, 10}}, {}, "<Korvan> \x01Game");
    struct Case {
        const char* Game;
        const char* Place;
        const char* Title;
        const char* Line;  // below the heading
    };
    const Case cases[] = {
        {"<Korvan> \x01Game", "", "<Korvan> \xEF\xBF\xBDGame: standings after turn 4",
         "<Korvan> \xEF\xBF\xBDGame"},
        {"<Korvan> \x01Game", "b/game",
         "<Korvan> \xEF\xBF\xBDGame (b/game): standings after turn 4",
         "<Korvan> \xEF\xBF\xBDGame \xC2\xB7 b/game"},
        {"", "b/game", "b/game: standings after turn 4", " \xC2\xB7 b/game"},
        {"", "", "Standings after turn 4", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        std::vector<HistoryRow> named = rows;
        for (HistoryRow& r : named) r.Game = c.Game;
        std::string html, error;
        ASSERT_TRUE(
            StandingsPageHtml(named, 4, HistoryChartSvg(named), 0, 1, &html, &error, c.Place))
            << error;
        MarkupDoc page = MarkupDoc::Xml(html);
        ASSERT_TRUE(page.ok()) << page.errors();
        EXPECT_EQ(page.Texts("/html/head/title"), std::vector<std::string>{c.Title});
        EXPECT_EQ(page.Texts("//p[@class='game']"), std::vector<std::string>{c.Line});
        EXPECT_EQ(page.Texts("//h1"), std::vector<std::string>{"Standings after turn 4"});
    }
}

}  // namespace
