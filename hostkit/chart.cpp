// The score chart of hostkit history and league: an SVG document built as a
// DOM, so every text and attribute value is escaped by the library.
#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include "hostkit/history.h"

namespace hkcmd {
namespace {

// Colours and dashes repeat after this many series. The twelfth (index 11) takes colour 0 again
// but marker 11 % 6 = 5, a cross, so it still differs from the first.
constexpr size_t kStyles = 11;
// Colours that stay apart for most kinds of colour blindness; dash patterns
// and markers keep the lines apart when printed in grey.
constexpr std::array<const char*, kStyles> kColours = {"#0072B2", "#D55E00", "#009E73", "#CC79A7",
                                                       "#E69F00", "#56B4E9", "#000000", "#8C510A",
                                                       "#7F7F7F", "#5E3C99", "#B8A000"};
// The same series on a dark background: lighter where the colour above would
// sink into it.
constexpr std::array<const char*, kStyles> kDarkColours = {
    "#4DA3E6", "#F0782D", "#2BC490", "#E596C2", "#F2B533", "#8FD3FF",
    "#F0F0F0", "#D29A5C", "#AAAAAA", "#AD92E6", "#E0CB45"};
// An empty pattern means a solid line; SeriesLine then leaves the dash attribute out.
constexpr std::array<const char*, kStyles> kDashes = {
    "", "9 4", "2 3", "9 3 2 3", "14 4", "5 5", "1 5", "12 3 3 3 3 3", "6 2", "16 4 4 4", "3 7"};
// AddMarker casts index % kMarkers to this type, so the values must run from 0 without gaps and
// kMarkers must equal their number.
enum Marker { MARK_CIRCLE, MARK_SQUARE, MARK_TRIANGLE, MARK_DIAMOND, MARK_DOWN, MARK_CROSS };
constexpr int kMarkers = 6;

constexpr const char* kLightBackground = "#ffffff";
constexpr const char* kDarkBackground = "#1b1b1b";
constexpr const char* kFont = "DejaVu Sans, Verdana, sans-serif";

// The full chart in user units: narrow, with the legend below the plot, so
// that scaled down to a phone's width its text needs only the larger sizes
// the style's media queries give it.
constexpr double kWidth = 640;
// The plot rectangle. SVG's y axis points down, so kBottom is larger than kTop and higher scores
// get smaller y values.
constexpr double kLeft = 76, kRight = 616, kTop = 50, kBottom = 306;
constexpr double kLegendTop = 376, kLegendRow = 30;
constexpr std::array<double, 2> kLegendColumns = {16, 330};
constexpr double kMarkerRadius = 4.5;
// The small chart of the league index: lines only, shown at its own size.
constexpr double kSmallWidth = 240, kSmallHeight = 64, kSmallPad = 4;

// A marker on every point up to this many turns; past it about
// kMarkersPerLine per line, staggered between races so they do not pile up.
constexpr size_t kAllMarkersUpTo = 24;
// A target and not an exact count: HistoryChartSvg divides the turns by it, rounding up, to find
// the distance between markers.
constexpr size_t kMarkersPerLine = 12;
// Turns labelled one by one up to this many, else at a rounded step.
constexpr size_t kTurnsLabelledEach = 10;
// The most intervals NiceStep may split the range of turns into when not every turn is labelled.
constexpr uint64_t kTurnIntervals = 8;

// The text sizes are CSS, so the page's width can choose them: scaled to
// 360-440 px the chart's 21 units still come out above 11 px.
std::string ChartStyle(ChartKind kind) {
    // CSS rules win over presentation attributes. The elements therefore carry the light colours
    // as attributes, and the rules here replace them where a media query matches. The small chart
    // draws no text, so it gets the colour rules alone.
    std::string css;
    if (kind == CHART_FULL) {
        css +=
            "svg.chart text{font-family:\"DejaVu Sans\",Verdana,sans-serif;font-size:13px;"
            "fill:#222222}"
            "svg.chart .title{font-size:16px;font-weight:bold}"
            "@media (max-width:640px){svg.chart text{font-size:18px}svg.chart .title{font-size:"
            "20px}}"
            "@media (max-width:440px){svg.chart text{font-size:21px}svg.chart .title{font-size:"
            "23px}}";
    }
    // This block stays open across the loop below and is closed by the last brace appended.
    css += "@media (prefers-color-scheme:dark){";
    css += std::string(".bg{fill:") + kDarkBackground + "}.hollow{fill:" + kDarkBackground + "}";
    if (kind == CHART_FULL)
        css +=
            "svg.chart text{fill:#e4e4e4}svg.chart .grid{stroke:#3c3c3c}svg.chart "
            ".axis{stroke:#bbbbbb}";
    for (size_t i = 0; i < kStyles; ++i) {
        // The class SeriesGroup puts on a group. For index 0 the rules come out as .s0 .ln,.s0
        // .mk{stroke:#4DA3E6}.s0 .solid{fill:#4DA3E6}, so one class on the group recolours both
        // line and markers.
        const std::string s = ".s" + std::to_string(i);
        for (const std::string& piece :
             {s, std::string(" .ln,"), s, std::string(" .mk{stroke:"), std::string(kDarkColours[i]),
              std::string("}"), s, std::string(" .solid{fill:"), std::string(kDarkColours[i]),
              std::string("}")})
            css += piece;
    }
    css += "}";
    return css;
}

void AppendInteger(std::string* out, long long v) {
    // A 64-bit value takes at most 20 characters with its sign, so to_chars cannot run out of
    // room.
    char text[24];
    out->append(text, std::to_chars(text, text + sizeof text, v).ptr);
}

// `v` rounded to a tenth into `text` (24 bytes are enough); returns the end.
char* WriteNumber(char* text, double v) {
    // Works in whole tenths: 12.34 becomes 123 and prints as 12.3, while 5.0 becomes 50 and prints
    // as 5. Testing the sign after rounding makes -0.04 print as 0 and not as -0.
    long long tenths = std::llround(v * 10);
    if (tenths < 0) {
        *text++ = '-';
        tenths = -tenths;
    }
    text = std::to_chars(text, text + 21, tenths / 10).ptr;
    if (tenths % 10 != 0) {
        *text++ = '.';
        *text++ = static_cast<char>('0' + tenths % 10);
    }
    // No terminating NUL is written; a caller needing a C string adds it at the returned end.
    return text;
}

void Set(pugi::xml_node node, const char* name, const char* value) {
    node.append_attribute(name).set_value(value);
}
// Goes through WriteNumber, so coordinates have at most one decimal and a point whatever the
// locale.
void Set(pugi::xml_node node, const char* name, double value) {
    char text[32];
    *WriteNumber(text, value) = '\0';
    node.append_attribute(name).set_value(text);
}

pugi::xml_node Element(pugi::xml_node parent, const char* name) {
    return parent.append_child(name);
}

void Text(pugi::xml_node node, const std::string& text) {
    // A text node, so pugixml escapes characters such as & and < on saving; callers pass plain
    // text, not markup.
    node.append_child(pugi::node_pcdata).set_value(text.c_str());
}

void AppendXY(std::string* out, double x, double y) {
    // Room for two numbers of up to 24 characters and the comma between them.
    char text[64];
    char* end = WriteNumber(text, x);
    *end++ = ',';
    out->append(text, WriteNumber(end, y));
}

void AppendPoint(std::string* points, double x, double y) {
    // Builds the list form of the points attribute, such as 76,306 616,50, with no leading space.
    if (!points->empty()) points->push_back(' ');
    AppendXY(points, x, y);
}

// Draws the shape for a series centred on (x, y). Circle and square create their node directly,
// the triangles and the diamond collect points for one polygon made after the switch, and the
// cross returns early because it has no area to fill.
void AddMarker(pugi::xml_node parent, size_t index, double x, double y, const char* colour) {
    const auto marker = static_cast<Marker>(index % kMarkers);
    const double r = kMarkerRadius;
    pugi::xml_node node;
    std::string points;
    switch (marker) {
        case MARK_CIRCLE:
            node = Element(parent, "circle");
            Set(node, "cx", x);
            Set(node, "cy", y);
            Set(node, "r", r);
            break;
        case MARK_SQUARE:
            node = Element(parent, "rect");
            Set(node, "x", x - r);
            Set(node, "y", y - r);
            Set(node, "width", 2 * r);
            Set(node, "height", 2 * r);
            break;
        case MARK_TRIANGLE:
            AppendPoint(&points, x, y - r - 1);
            AppendPoint(&points, x + r + 1, y + r);
            AppendPoint(&points, x - r - 1, y + r);
            break;
        case MARK_DIAMOND:
            AppendPoint(&points, x, y - r - 1);
            AppendPoint(&points, x + r + 1, y);
            AppendPoint(&points, x, y + r + 1);
            AppendPoint(&points, x - r - 1, y);
            break;
        case MARK_DOWN:
            AppendPoint(&points, x, y + r + 1);
            AppendPoint(&points, x + r + 1, y - r);
            AppendPoint(&points, x - r - 1, y - r);
            break;
        case MARK_CROSS: {
            // The letters M and L separate the pairs, so the path needs no spaces between them.
            std::string d = "M";
            AppendXY(&d, x - r, y - r);
            d += "L";
            AppendXY(&d, x + r, y + r);
            d += "M";
            AppendXY(&d, x - r, y + r);
            d += "L";
            AppendXY(&d, x + r, y - r);
            node = Element(parent, "path");
            Set(node, "class", "mk");
            Set(node, "d", d.c_str());
            Set(node, "fill", "none");
            Set(node, "stroke", colour);
            Set(node, "stroke-width", "2");
            return;
        }
    }
    if (!points.empty()) {
        node = Element(parent, "polygon");
        Set(node, "points", points.c_str());
    }
    // The second round of markers is hollow.
    const bool solid = index < kMarkers;
    // The class chooses the dark fill: solid takes the series colour, hollow the dark background.
    Set(node, "class", solid ? "mk solid" : "mk hollow");
    // A hollow marker is filled with the background and not left empty, so its line does not show
    // through it.
    Set(node, "fill", solid ? colour : kLightBackground);
    Set(node, "stroke", colour);
    Set(node, "stroke-width", "1.5");
}

// The smallest step of 1, 2 or 5 times a power of ten that splits `max`
// into at most `intervals` intervals.
uint64_t NiceStep(uint64_t max, uint64_t intervals) {
    // Candidates are tried in rising order, so the first that fits is the smallest. For max 137
    // and 5 intervals, 20 covers only 100 and 50 covers 250, so the step is 50. A max of 0 gives
    // 1. The number of intervals must not be 0, or no step would ever cover a nonzero max.
    uint64_t magnitude = 1;
    for (;;) {
        for (uint64_t m : {1u, 2u, 5u}) {
            if (m * magnitude * intervals >= max) return m * magnitude;
        }
        magnitude *= 10;
    }
}

struct Series {
    int Race = 0;
    std::string Label;               // the race number and name, fit for markup
    std::map<int, uint32_t> Scores;  // turn -> score
};

// Groups the rows by race. The ordered containers give turns ascending and series by race number,
// whatever the order of the rows. If a race has two rows for one turn, the later row's score
// stays, and the label comes from the race's last row.
std::vector<Series> SeriesOf(const std::vector<HistoryRow>& rows, std::vector<int>* turns) {
    std::set<int> turnSet;
    std::map<int, Series> byRace;
    for (const HistoryRow& r : rows) {
        turnSet.insert(r.Turn);
        // The totals row draws no line, but its turn has been added already, so a turn with
        // nothing but totals still gets its place on the axis.
        if (r.Race == 0) continue;
        Series& s = byRace[r.Race];
        s.Race = r.Race;
        s.Label = std::to_string(r.Race) + " " + MarkupText(r.Adjective);
        s.Scores[r.Turn] = r.Score;
    }
    turns->assign(turnSet.begin(), turnSet.end());
    std::vector<Series> out;
    out.reserve(byRace.size());
    for (auto& [race, s] : byRace) out.push_back(s);
    return out;
}

// A turn without a row for the race means it had no ships.
uint32_t ScoreAt(const Series& s, int turn) {
    auto it = s.Scores.find(turn);
    return it == s.Scores.end() ? 0 : it->second;
}

// Maps turns and scores to user units. First must not exceed Last, and TopScore must be at least 1
// because Y divides by it.
struct Scale {
    double Left, Right, Top, Bottom;
    int First = 1, Last = 1;
    uint64_t TopScore = 1;
    double X(int turn) const {
        // A single turn goes in the middle; the formula below would divide by zero.
        if (Last == First) return (Left + Right) / 2;
        // With Left 76, Right 616 and turns 1 to 10, turn 4 lies at 76 + 540 * 3 / 9 = 256. The
        // double comes first, so nothing is lost to integer division.
        return Left + (Right - Left) * (turn - First) / (Last - First);
    }
    double Y(uint64_t score) const {
        // Score 0 lies on Bottom and TopScore on Top: in the full chart 50 of 100 gives 306 - 256
        // * 50 / 100 = 178.
        return Bottom - (Bottom - Top) * static_cast<double>(score) / static_cast<double>(TopScore);
    }
};

// Creates the svg element with its size, style and background. What the callers append comes later
// in the document and is therefore painted over the background.
pugi::xml_node Root(pugi::xml_document* doc, ChartKind kind, double width, double height) {
    pugi::xml_node svg = Element(*doc, "svg");
    Set(svg, "xmlns", "http://www.w3.org/2000/svg");
    std::string box = "0 0 ";
    AppendChartNumber(&box, width);
    box += ' ';
    AppendChartNumber(&box, height);
    Set(svg, "viewBox", box.c_str());
    Set(svg, "width", width);
    Set(svg, "height", height);
    Set(svg, "role", "img");
    // ChartStyle's text and axis rules match svg.chart, so the name here and the selectors there
    // must agree.
    Set(svg, "class", kind == CHART_FULL ? "chart" : "spark");
    Text(Element(svg, "title"), "Scores by turn");
    Text(Element(svg, "style"), ChartStyle(kind));
    pugi::xml_node bg = Element(svg, "rect");
    Set(bg, "class", "bg");
    Set(bg, "width", width);
    Set(bg, "height", height);
    Set(bg, "fill", kLightBackground);
    return svg;
}

void Line(pugi::xml_node parent, const char* cls, double x1, double y1, double x2, double y2,
          const char* colour) {
    pugi::xml_node line = Element(parent, "line");
    Set(line, "class", cls);
    Set(line, "x1", x1);
    Set(line, "y1", y1);
    Set(line, "x2", x2);
    Set(line, "y2", y2);
    Set(line, "stroke", colour);
}

// The y value is the text's baseline, which is why callers add 5 to centre a label on a line. A
// null anchor leaves SVG's default, text starting at x.
pugi::xml_node Label(pugi::xml_node parent, double x, double y, const char* anchor,
                     const std::string& text) {
    pugi::xml_node node = Element(parent, "text");
    Set(node, "x", x);
    Set(node, "y", y);
    if (anchor) Set(node, "text-anchor", anchor);
    Text(node, text);
    return node;
}

// Draws the title, the score grid, the turn ticks and the two axis lines. The font attributes on
// the group are inherited by the labels and hold where the style sheet does not apply.
void DrawAxes(pugi::xml_node svg, const Scale& scale, uint64_t step,
              const std::vector<int>& turns) {
    pugi::xml_node g = Element(svg, "g");
    Set(g, "font-family", kFont);
    Set(g, "font-size", "13");
    Set(g, "fill", "#222222");
    Set(Label(g, kLeft, 30, nullptr, "Scores by turn"), "class", "title");
    // The caller makes TopScore a multiple of step, so the last grid line falls on the top edge. A
    // step of 0 would never end the loop.
    for (uint64_t v = 0; v <= scale.TopScore; v += step) {
        double y = scale.Y(v);
        Line(g, "grid", kLeft, y, kRight, y, "#dddddd");
        std::string text;
        AppendInteger(&text, static_cast<long long>(v));
        Label(g, kLeft - 8, y + 5, "end", text);
    }
    std::vector<int> labels;
    if (turns.size() <= kTurnsLabelledEach) {
        labels = turns;
    } else {
        const int first = scale.First, last = scale.Last;
        // For turns 1 to 37 the range is 36: a step of 2 covers 16 in 8 intervals and 5 covers 40,
        // so the step is 5. The start is rounded up to (1 + 4) / 5 * 5 = 5, giving labels 5, 10
        // and so on to 35. A label may fall on a turn that has no rows.
        uint64_t turnStep = NiceStep(static_cast<uint64_t>(last - first), kTurnIntervals);
        int start =
            static_cast<int>((static_cast<uint64_t>(first) + turnStep - 1) / turnStep * turnStep);
        for (int t = start; t <= last; t += static_cast<int>(turnStep)) labels.push_back(t);
    }
    for (int t : labels) {
        double x = scale.X(t);
        Line(g, "axis", x, kBottom, x, kBottom + 5, "#222222");
        std::string text;
        AppendInteger(&text, t);
        Label(g, x, kBottom + 24, "middle", text);
    }
    Line(g, "axis", kLeft, kTop, kLeft, kBottom, "#222222");
    Line(g, "axis", kLeft, kBottom, kRight, kBottom, "#222222");
    Label(g, (kLeft + kRight) / 2, kBottom + 50, "middle", "turn");
}

// Serves both the data lines and the legend swatches, so the two share colour and dash for the
// same index.
pugi::xml_node SeriesLine(pugi::xml_node parent, size_t index, const std::string& points,
                          const char* width, int dashed) {
    pugi::xml_node line = Element(parent, "polyline");
    Set(line, "class", "ln");
    Set(line, "points", points.c_str());
    Set(line, "fill", "none");
    Set(line, "stroke", kColours[index % kStyles]);
    Set(line, "stroke-width", width);
    Set(line, "stroke-linejoin", "round");
    const char* dash = kDashes[index % kStyles];
    if (dashed && dash[0]) Set(line, "stroke-dasharray", dash);
    return line;
}

pugi::xml_node SeriesGroup(pugi::xml_node parent, const char* kind, size_t index) {
    pugi::xml_node g = Element(parent, "g");
    // Yields a class such as "race s3"; the second part ties the group to the dark colours in
    // ChartStyle.
    std::string cls = std::string(kind) + " s" + std::to_string(index % kStyles);
    Set(g, "class", cls.c_str());
    return g;
}

std::string Serialise(const pugi::xml_document& doc) {
    struct Writer final : pugi::xml_writer {
        std::string Out;
        // The library may hand over the document in several pieces, so they are appended.
        void write(const void* data, size_t size) override {
            Out.append(static_cast<const char*>(data), size);
        }
    } writer;
    // The declaration is left out because SvgFileText adds it for a chart that stands as a file of
    // its own. The empty indent string gives line breaks without leading spaces.
    doc.save(writer, "", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    return writer.Out;
}

}  // namespace

// Makes the chart's number format available outside this namespace's private part; nothing is
// written between the old text and the number.
void AppendChartNumber(std::string* out, double v) {
    char text[32];
    out->append(text, WriteNumber(text, v));
}

// Decodes the text as UTF-8 and copies the code points that markup may hold, putting U+FFFD in
// place of the rest. The result is valid UTF-8 but not escaped. It can be longer than the input,
// since one bad byte becomes three.
std::string MarkupText(const std::string& text) {
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Stays 0 for bytes that cannot start a sequence: 0x80 to 0xC1 and 0xF5 to 0xFF.
        size_t length = 0;
        uint32_t cp = 0;
        if (lead < 0x80) {
            length = 1;
            cp = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07u;
        }
        // A sequence cut off by the end of the text is refused here, before the loop could read
        // past it.
        bool valid = length != 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0u) == 0x80u;
            // Each following byte adds six bits: C3 A9 starts with 3 and gives 3 * 64 + 0x29 =
            // 0xE9.
            cp = (cp << 6) | (next & 0x3Fu);
        }
        // Overlong forms, surrogates and code points past the last plane.
        if (valid && ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) ||
                      cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            valid = false;
        if (!valid) {
            out += kReplacement;
            // Skips one byte and not the assumed length, so a good character after a broken lead
            // byte is kept. The surrogate ED A0 80 therefore becomes three replacements.
            ++i;
            continue;
        }
        // What XML does not allow, and what HTML calls a control or non-character.
        const bool allowed = cp >= 0x20 && !(cp >= 0x7F && cp <= 0x9F) &&
                             !(cp >= 0xFDD0 && cp <= 0xFDEF) && (cp & 0xFFFEu) != 0xFFFEu;
        // A well-formed but unwanted character, such as a tab, is replaced once as a whole.
        if (allowed)
            out.append(text, i, length);
        else
            out += kReplacement;
        i += length;
    }
    return out;
}

// Turns rows into series, fixes the scale, then draws the axes and one group per race. The full
// chart adds markers and a legend; the small one is lines without axes.
std::string HistoryChartSvg(const std::vector<HistoryRow>& rows, ChartKind kind) {
    std::vector<int> turns;
    std::vector<Series> series = SeriesOf(rows, &turns);
    uint64_t maxScore = 0;
    for (const Series& s : series)
        for (const auto& [turn, score] : s.Scores) maxScore = std::max<uint64_t>(maxScore, score);

    const bool full = kind == CHART_FULL;
    // Two entries share a row, rounded up: 11 series need 6 rows, which makes the full chart 376 +
    // 30 * 6 = 556 high.
    const size_t legendRows = (series.size() + 1) / 2;
    const double width = full ? kWidth : kSmallWidth;
    const double height =
        full ? kLegendTop + kLegendRow * static_cast<double>(legendRows) : kSmallHeight;
    Scale scale{full ? kLeft : kSmallPad, full ? kRight : kSmallWidth - kSmallPad,
                full ? kTop : kSmallPad, full ? kBottom : kSmallHeight - kSmallPad};
    // Without rows the scale keeps turn 1 as both ends, and the full chart shows empty axes.
    if (!turns.empty()) {
        scale.First = turns.front();
        scale.Last = turns.back();
    }
    uint64_t step = NiceStep(std::max<uint64_t>(maxScore, 5), 5);
    // The full chart rounds up to a whole step: a best score of 137 with step 50 gives 150. The
    // small chart has no grid and uses the best score itself. Taking at least 1 keeps Y from
    // dividing by zero when the scores are all 0.
    scale.TopScore = full ? (std::max<uint64_t>(maxScore, 1) + step - 1) / step * step
                          : std::max<uint64_t>(maxScore, 1);

    pugi::xml_document doc;
    pugi::xml_node svg = Root(&doc, kind, width, height);
    if (full) DrawAxes(svg, scale, step, turns);

    // Distance in turns between two markers of a line. For 30 turns it is (30 + 11) / 12 = 3, so a
    // line gets 10 markers.
    const size_t every = turns.size() <= kAllMarkersUpTo
                             ? 1
                             : (turns.size() + kMarkersPerLine - 1) / kMarkersPerLine;
    for (size_t index = 0; index < series.size(); ++index) {
        const Series& s = series[index];
        const char* colour = kColours[index % kStyles];
        std::string points;
        // The line visits all turns, not just those the race has rows for, so a missing turn drops
        // it to 0 instead of bridging the gap.
        for (int t : turns) AppendPoint(&points, scale.X(t), scale.Y(ScoreAt(s, t)));
        pugi::xml_node g = SeriesGroup(svg, "race", index);
        std::string race;
        AppendInteger(&race, s.Race);
        Set(g, "data-race", race.c_str());
        // A title inside a group names that line; browsers show it as a tooltip.
        Text(Element(g, "title"), s.Label);
        SeriesLine(g, index, points, full ? "2" : "1.5", full);
        if (!full) {
            // A line of one point is not drawn: a dot in its place.
            if (turns.size() == 1) {
                pugi::xml_node dot = Element(g, "circle");
                Set(dot, "class", "mk solid");
                Set(dot, "cx", scale.X(turns[0]));
                Set(dot, "cy", scale.Y(ScoreAt(s, turns[0])));
                Set(dot, "r", "2.5");
                Set(dot, "fill", colour);
                Set(dot, "stroke", colour);
            }
            continue;
        }
        for (size_t p = 0; p < turns.size(); ++p) {
            // Adding the index shifts the markers from race to race: at a distance of 3, series 0
            // marks positions 0, 3, 6 and series 1 marks 2, 5, 8.
            if ((p + index) % every != 0) continue;
            AddMarker(g, index, scale.X(turns[p]), scale.Y(ScoreAt(s, turns[p])), colour);
        }
        // The legend entry: the same line, marker and colour.
        pugi::xml_node entry = SeriesGroup(svg, "legend", index);
        // Entries fill row by row: index 3 goes to the right column of row 1, at y = 376 + 30 =
        // 406.
        const double x = kLegendColumns[index % 2];
        const size_t row = index / 2;
        const double y = kLegendTop + kLegendRow * static_cast<double>(row);
        std::string swatch;
        AppendPoint(&swatch, x, y);
        AppendPoint(&swatch, x + 36, y);
        SeriesLine(entry, index, swatch, "2", 1);
        // The middle of the swatch, which is 36 units wide.
        AddMarker(entry, index, x + 18, y, colour);
        pugi::xml_node name = Label(entry, x + 46, y + 5, nullptr, s.Label);
        Set(name, "font-family", kFont);
        Set(name, "font-size", "13");
        Set(name, "fill", "#222222");
    }
    return Serialise(doc);
}

std::string SvgFileText(const std::string& chart) {
    // The encoding named here must stay the one Serialise saves in.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + chart;
}

}  // namespace hkcmd
