// The chart and the standings page of hostkit history. Every text that comes
// from a game file goes through XmlText.
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "hostkit/history.h"

namespace hkcmd {
namespace {

// Colours that stay apart for most kinds of colour blindness; dash patterns
// and markers keep the lines apart when printed in grey.
constexpr const char* kColours[11] = {"#0072B2", "#D55E00", "#009E73", "#CC79A7",
                                      "#E69F00", "#56B4E9", "#000000", "#8C510A",
                                      "#7F7F7F", "#5E3C99", "#B8A000"};
constexpr const char* kDashes[11] = {"",    "9 4",          "2 3", "9 3 2 3",  "14 4", "5 5",
                                     "1 5", "12 3 3 3 3 3", "6 2", "16 4 4 4", "3 7"};
enum Marker { MARK_CIRCLE, MARK_SQUARE, MARK_TRIANGLE, MARK_DIAMOND, MARK_DOWN, MARK_CROSS };

constexpr int kWidth = 820;
constexpr int kHeight = 440;
constexpr double kLeft = 80, kRight = 600, kTop = 40, kBottom = 380;

std::string Num(double v) {
    char text[32];
    snprintf(text, sizeof text, "%.1f", v);
    return text;
}

std::string MarkerSvg(int index, double x, double y, const char* colour) {
    auto marker = static_cast<Marker>(index % 6);
    // The second round of markers is hollow.
    std::string fill = index < 6 ? colour : "#ffffff";
    std::string style = " fill=\"" + fill + "\" stroke=\"" + colour + "\" stroke-width=\"1.5\"/>";
    const double r = 4.5;
    switch (marker) {
        case MARK_CIRCLE:
            return "<circle cx=\"" + Num(x) + "\" cy=\"" + Num(y) + "\" r=\"" + Num(r) + "\"" +
                   style;
        case MARK_SQUARE:
            return "<rect x=\"" + Num(x - r) + "\" y=\"" + Num(y - r) + "\" width=\"" + Num(2 * r) +
                   "\" height=\"" + Num(2 * r) + "\"" + style;
        case MARK_TRIANGLE:
            return "<polygon points=\"" + Num(x) + "," + Num(y - r - 1) + " " + Num(x + r + 1) +
                   "," + Num(y + r) + " " + Num(x - r - 1) + "," + Num(y + r) + "\"" + style;
        case MARK_DIAMOND:
            return "<polygon points=\"" + Num(x) + "," + Num(y - r - 1) + " " + Num(x + r + 1) +
                   "," + Num(y) + " " + Num(x) + "," + Num(y + r + 1) + " " + Num(x - r - 1) + "," +
                   Num(y) + "\"" + style;
        case MARK_DOWN:
            return "<polygon points=\"" + Num(x) + "," + Num(y + r + 1) + " " + Num(x + r + 1) +
                   "," + Num(y - r) + " " + Num(x - r - 1) + "," + Num(y - r) + "\"" + style;
        case MARK_CROSS: break;
    }
    return "<path d=\"M" + Num(x - r) + " " + Num(y - r) + "L" + Num(x + r) + " " + Num(y + r) +
           "M" + Num(x - r) + " " + Num(y + r) + "L" + Num(x + r) + " " + Num(y - r) +
           "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"2\"/>";
}

// The smallest step of 1, 2 or 5 times a power of ten that splits `max`
// into at most five intervals.
uint64_t NiceStep(uint64_t max, uint64_t intervals) {
    uint64_t magnitude = 1;
    for (;;) {
        for (uint64_t m : {1u, 2u, 5u}) {
            if (m * magnitude * intervals >= max) return m * magnitude;
        }
        magnitude *= 10;
    }
}

struct Series {
    int Race;
    std::string Name;
    std::map<int, uint32_t> Scores;  // turn -> score
};

std::vector<Series> SeriesOf(const std::vector<HistoryRow>& rows, std::vector<int>* turns) {
    std::set<int> turnSet;
    std::map<int, Series> byRace;
    for (const HistoryRow& r : rows) {
        turnSet.insert(r.Turn);
        if (r.Race == 0) continue;
        Series& s = byRace[r.Race];
        s.Race = r.Race;
        s.Name = r.Adjective;
        s.Scores[r.Turn] = r.Score;
    }
    turns->assign(turnSet.begin(), turnSet.end());
    std::vector<Series> out;
    out.reserve(byRace.size());
    for (auto& [race, s] : byRace) out.push_back(s);
    return out;
}

}  // namespace

std::string XmlText(const std::string& utf8) {
    std::string out;
    for (char c : utf8) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                    out += "\xEF\xBF\xBD";
                else
                    out += c;
        }
    }
    return out;
}

std::string HistoryChartSvg(const std::vector<HistoryRow>& rows, int standalone) {
    std::vector<int> turns;
    std::vector<Series> series = SeriesOf(rows, &turns);
    uint64_t maxScore = 0;
    for (const Series& s : series)
        for (const auto& [turn, score] : s.Scores) maxScore = std::max<uint64_t>(maxScore, score);
    uint64_t step = NiceStep(std::max<uint64_t>(maxScore, 5), 5);
    uint64_t top = (std::max<uint64_t>(maxScore, 1) + step - 1) / step * step;
    int first = turns.empty() ? 1 : turns.front();
    int last = turns.empty() ? 1 : turns.back();
    auto xOf = [&](int turn) {
        if (last == first) return (kLeft + kRight) / 2;
        return kLeft + (kRight - kLeft) * (turn - first) / (last - first);
    };
    auto yOf = [&](uint64_t score) {
        return kBottom - (kBottom - kTop) * static_cast<double>(score) / static_cast<double>(top);
    };

    std::string svg;
    if (standalone) svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + std::to_string(kWidth) +
           " " + std::to_string(kHeight) + "\" width=\"" + std::to_string(kWidth) + "\" height=\"" +
           std::to_string(kHeight) +
           "\" role=\"img\" aria-labelledby=\"chart-title\" class=\"chart\">\n";
    svg += "<title id=\"chart-title\">Scores by turn</title>\n";
    svg += "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(kWidth) + "\" height=\"" +
           std::to_string(kHeight) + "\" fill=\"#ffffff\"/>\n";
    svg +=
        "<g font-family=\"DejaVu Sans, Verdana, sans-serif\" font-size=\"12\" fill=\"#222222\">\n";
    svg += "<text x=\"" + Num(kLeft) +
           "\" y=\"24\" font-size=\"15\" font-weight=\"bold\">Scores by turn</text>\n";
    // Score axis: grid lines and labels.
    for (uint64_t v = 0; v <= top; v += step) {
        double y = yOf(v);
        svg += "<line x1=\"" + Num(kLeft) + "\" y1=\"" + Num(y) + "\" x2=\"" + Num(kRight) +
               "\" y2=\"" + Num(y) + "\" stroke=\"#dddddd\"/>\n";
        svg += "<text x=\"" + Num(kLeft - 8) + "\" y=\"" + Num(y + 4) + "\" text-anchor=\"end\">" +
               std::to_string(v) + "</text>\n";
    }
    // Turn axis: every turn recorded, or evenly spaced turns when there are many.
    std::vector<int> labels;
    if (turns.size() <= 12) {
        labels = turns;
    } else {
        uint64_t turnStep = NiceStep(static_cast<uint64_t>(last - first), 10);
        int start =
            static_cast<int>((static_cast<uint64_t>(first) + turnStep - 1) / turnStep * turnStep);
        for (int t = start; t <= last; t += static_cast<int>(turnStep)) labels.push_back(t);
    }
    for (int t : labels) {
        double x = xOf(t);
        svg += "<line x1=\"" + Num(x) + "\" y1=\"" + Num(kBottom) + "\" x2=\"" + Num(x) +
               "\" y2=\"" + Num(kBottom + 5) + "\" stroke=\"#222222\"/>\n";
        svg += "<text x=\"" + Num(x) + "\" y=\"" + Num(kBottom + 19) +
               "\" text-anchor=\"middle\">" + std::to_string(t) + "</text>\n";
    }
    svg += "<line x1=\"" + Num(kLeft) + "\" y1=\"" + Num(kTop) + "\" x2=\"" + Num(kLeft) +
           "\" y2=\"" + Num(kBottom) + "\" stroke=\"#222222\"/>\n";
    svg += "<line x1=\"" + Num(kLeft) + "\" y1=\"" + Num(kBottom) + "\" x2=\"" + Num(kRight) +
           "\" y2=\"" + Num(kBottom) + "\" stroke=\"#222222\"/>\n";
    svg += "<text x=\"" + Num((kLeft + kRight) / 2) + "\" y=\"" + Num(kBottom + 40) +
           "\" text-anchor=\"middle\">turn</text>\n";
    svg += "<text x=\"20\" y=\"" + Num((kTop + kBottom) / 2) +
           "\" text-anchor=\"middle\" transform=\"rotate(-90 20 " + Num((kTop + kBottom) / 2) +
           ")\">score</text>\n";
    svg += "</g>\n";

    // One line per race; a turn without a row for the race means no ships.
    int index = 0;
    for (const Series& s : series) {
        const char* colour = kColours[index % 11];
        const char* dash = kDashes[index % 11];
        std::string points;
        for (int t : turns) {
            auto it = s.Scores.find(t);
            uint32_t score = it == s.Scores.end() ? 0 : it->second;
            points += (points.empty() ? "" : " ") + Num(xOf(t)) + "," + Num(yOf(score));
        }
        svg += "<g class=\"race\" data-race=\"" + std::to_string(s.Race) + "\">\n";
        svg += "<title>" + XmlText(s.Name) + "</title>\n";
        svg += "<polyline points=\"" + points + "\" fill=\"none\" stroke=\"" + colour +
               "\" stroke-width=\"2\" stroke-linejoin=\"round\"" +
               (dash[0] ? std::string(" stroke-dasharray=\"") + dash + "\"" : std::string()) +
               "/>\n";
        for (int t : turns) {
            auto it = s.Scores.find(t);
            svg +=
                MarkerSvg(index, xOf(t), yOf(it == s.Scores.end() ? 0 : it->second), colour) + "\n";
        }
        svg += "</g>\n";
        // The legend entry: the same line, marker and colour.
        double ly = kTop + 8 + 26.0 * index;
        svg += "<g class=\"legend\">\n";
        svg += "<line x1=\"625\" y1=\"" + Num(ly) + "\" x2=\"665\" y2=\"" + Num(ly) +
               "\" stroke=\"" + colour + "\" stroke-width=\"2\"" +
               (dash[0] ? std::string(" stroke-dasharray=\"") + dash + "\"" : std::string()) +
               "/>\n";
        svg += MarkerSvg(index, 645, ly, colour) + "\n";
        svg += "<text x=\"675\" y=\"" + Num(ly + 4) +
               "\" font-family=\"DejaVu Sans, Verdana, sans-serif\" font-size=\"12\" "
               "fill=\"#222222\">" +
               XmlText(s.Name) + "</text>\n";
        svg += "</g>\n";
        ++index;
    }
    svg += "</svg>\n";
    return svg;
}

std::string StandingsPageHtml(const std::vector<HistoryRow>& rows, const Standings& standings,
                              int turn) {
    // The previous turn recorded before this one, and its scores.
    int previous = 0;
    for (const HistoryRow& r : rows)
        if (r.Turn < turn && r.Turn > previous) previous = r.Turn;
    std::map<int, uint32_t> before;
    for (const HistoryRow& r : rows)
        if (r.Turn == previous && r.Race != 0) before[r.Race] = r.Score;

    std::vector<RaceStanding> table = standings.Races;
    // The page always shows the plain score, as the history does.
    for (RaceStanding& r : table) {
        r.Score = 0;
        for (size_t t = 1; t <= 10; ++t) r.Score += r.Ships[t] * static_cast<uint32_t>(t);
    }
    RankStandings(&table);
    std::stable_sort(table.begin(), table.end(),
                     [](const RaceStanding& a, const RaceStanding& b) { return a.Rank < b.Rank; });

    std::string title = "Standings after turn " + std::to_string(turn);
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
        "'unsafe-inline'; "
        "img-src data:\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
        title +
        "</title>\n<style>\n"
        "body { font-family: \"DejaVu Sans\", Verdana, sans-serif; margin: 2em; color: #222; "
        "background: #fff; }\n"
        "h1 { font-size: 1.5em; margin-bottom: 0.2em; }\n"
        "p.game { margin-top: 0; color: #555; }\n"
        "table.standings { border-collapse: collapse; margin: 1em 0 2em; }\n"
        "table.standings th, table.standings td { padding: 0.3em 0.9em; border-bottom: 1px solid "
        "#ccc; }\n"
        "table.standings th { text-align: left; border-bottom: 2px solid #222; }\n"
        "table.standings td.num, table.standings th.num { text-align: right; font-variant-numeric: "
        "tabular-nums; }\n"
        "td.up { color: #006d2c; } td.down { color: #b2182b; }\n"
        "figure { margin: 0; } svg.chart { max-width: 100%; height: auto; border: 1px solid #ddd; "
        "}\n"
        "p.note { color: #555; font-size: 0.9em; }\n"
        "</style>\n</head>\n<body>\n<main>\n<h1>" +
        title + "</h1>\n<p class=\"game\">" + XmlText(standings.GameName) + "</p>\n";
    html +=
        "<table class=\"standings\">\n<thead><tr><th class=\"num\">Rank</th><th>Race</th><th "
        "class=\"num\">Ships</th>"
        "<th class=\"num\">Score</th><th class=\"num\">Change</th></tr></thead>\n<tbody>\n";
    for (const RaceStanding& r : table) {
        std::string change = "&#8211;";  // no earlier turn to compare with
        std::string kind;
        if (previous != 0) {
            auto it = before.find(r.Race);
            if (it == before.end()) {
                change = "new";
            } else if (r.Score > it->second) {
                change = "+" + std::to_string(r.Score - it->second);
                kind = " up";
            } else if (r.Score < it->second) {
                change = "&#8722;" + std::to_string(it->second - r.Score);
                kind = " down";
            } else {
                change = "0";
            }
        }
        for (const std::string& piece :
             {std::string("<tr data-race=\""), std::to_string(r.Race),
              std::string("\"><td class=\"num\">"), std::to_string(r.Rank),
              std::string("</td><td>"), XmlText(r.Adjective),
              std::string("</td><td class=\"num\">"), std::to_string(r.Ships[0]),
              std::string("</td><td class=\"num\">"), std::to_string(r.Score),
              std::string("</td><td class=\"num"), kind, std::string("\">"), change,
              std::string("</td></tr>\n")})
            html += piece;
    }
    html += "</tbody>\n</table>\n<figure>\n" + HistoryChartSvg(rows, 0) + "</figure>\n";
    html +=
        "<p class=\"note\">Score: the sum of the hull tech levels of a race's ships. Change: "
        "since " +
        (previous ? "turn " + std::to_string(previous) : std::string("no earlier turn recorded")) +
        ".</p>\n";
    html += "</main>\n</body>\n</html>\n";
    return html;
}

}  // namespace hkcmd
