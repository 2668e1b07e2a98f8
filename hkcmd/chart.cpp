// The score chart of hostkit history and league: an SVG document built as a
// DOM, so every text and attribute value is escaped by the library.
#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "hkcmd/history.h"

namespace hkcmd {
namespace {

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
constexpr std::array<const char*, kStyles> kDashes = {
    "", "9 4", "2 3", "9 3 2 3", "14 4", "5 5", "1 5", "12 3 3 3 3 3", "6 2", "16 4 4 4", "3 7"};
enum Marker { MARK_CIRCLE, MARK_SQUARE, MARK_TRIANGLE, MARK_DIAMOND, MARK_DOWN, MARK_CROSS };
constexpr int kMarkers = 6;

constexpr const char* kLightBackground = "#ffffff";
constexpr const char* kDarkBackground = "#1b1b1b";
constexpr const char* kFont = "DejaVu Sans, Verdana, sans-serif";

// The full chart in user units, 640 wide with the legend below the plot, so
// that scaled down to a phone's width its text needs only the larger sizes
// the style's media queries give it. Every margin, label step and legend
// line is laid out for the largest of those sizes, so no size the style
// chooses can push a text out of the drawing or onto another.
constexpr double kWidth = 640;
constexpr double kTextUnits = 23;      // the style's largest size
constexpr double kPad = 16;            // around the drawing
constexpr double kTitleBaseline = 34;  // clear of the top for its 26 units
constexpr double kTop = 58, kPlotHeight = 340;
constexpr double kTick = 6, kLabelGap = 8;
// A text's box above and below its baseline, in ems (DejaVu Sans's), and
// where the baseline goes to set a text's middle on a line.
constexpr double kAscent = 0.93, kDescent = 0.24, kMiddle = 0.35;
// The turn labels' baseline below the plot: clear of the lowest score's
// label, which the first turn's may reach beside the axis.
constexpr double kTurnLabelsBelow = (kMiddle + kDescent + kAscent) * kTextUnits + 2;
// The axis title's below the turn labels.
constexpr double kAxisTitleBelow = kTurnLabelsBelow + 1.25 * kTextUnits;
constexpr double kLegendGap = 44;  // from the axis title to the first legend line
constexpr double kLegendRow = 34, kLegendLine = 1.2;  // line height in ems
constexpr double kSwatch = 36, kSwatchGap = 10;
constexpr double kMarkerRadius = 4.5;
// The small chart of the league index: lines only, shown at its own size.
constexpr double kSmallWidth = 240, kSmallHeight = 64, kSmallPad = 4;

// A marker on every point up to this many turns; past it about
// kMarkersPerLine per line, staggered between races so they do not pile up.
constexpr size_t kAllMarkersUpTo = 24;
constexpr size_t kMarkersPerLine = 12;
// Turns labelled one by one up to this many (when they have room), else at a
// rounded step.
constexpr size_t kTurnsLabelledEach = 10;
constexpr uint64_t kTurnIntervals = 8;
constexpr uint64_t kScoreIntervals = 5;

// The text sizes are CSS, so the page's width can choose them: the chart is
// 342 px wide on a screen of 360, 447 px at 481 and 607 px at 641 (640 at
// most), where 23, 18 and 15 units come out at 12 to 17 px.
std::string ChartStyle(ChartKind kind) {
    std::string css;
    if (kind == CHART_FULL) {
        css +=
            "svg.chart text{font-family:\"DejaVu Sans\",Verdana,sans-serif;font-size:15px;"
            "fill:#222222}"
            "svg.chart .title{font-size:18px;font-weight:bold}"
            "@media (max-width:640px){svg.chart text{font-size:18px}svg.chart .title{font-size:"
            "20px}}"
            "@media (max-width:480px){svg.chart text{font-size:23px}svg.chart .title{font-size:"
            "26px}}";
    }
    css += "@media (prefers-color-scheme:dark){";
    css += std::string(".bg{fill:") + kDarkBackground + "}.hollow{fill:" + kDarkBackground + "}";
    if (kind == CHART_FULL)
        css +=
            "svg.chart text{fill:#e4e4e4}svg.chart .grid{stroke:#3c3c3c}svg.chart "
            ".axis{stroke:#bbbbbb}";
    for (size_t i = 0; i < kStyles; ++i) {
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
    char text[24];
    out->append(text, std::to_chars(text, text + sizeof text, v).ptr);
}

// `v` rounded to a tenth into `text` (24 bytes are enough); returns the end.
char* WriteNumber(char* text, double v) {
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
    return text;
}

void Set(pugi::xml_node node, const char* name, const char* value) {
    node.append_attribute(name).set_value(value);
}
void Set(pugi::xml_node node, const char* name, double value) {
    char text[32];
    *WriteNumber(text, value) = '\0';
    node.append_attribute(name).set_value(text);
}

pugi::xml_node Element(pugi::xml_node parent, const char* name) {
    return parent.append_child(name);
}

void Text(pugi::xml_node node, const std::string& text) {
    node.append_child(pugi::node_pcdata).set_value(text.c_str());
}

void AppendXY(std::string* out, double x, double y) {
    char text[64];
    char* end = WriteNumber(text, x);
    *end++ = ',';
    out->append(text, WriteNumber(end, y));
}

void AppendPoint(std::string* points, double x, double y) {
    if (!points->empty()) points->push_back(' ');
    AppendXY(points, x, y);
}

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
    Set(node, "class", solid ? "mk solid" : "mk hollow");
    Set(node, "fill", solid ? colour : kLightBackground);
    Set(node, "stroke", colour);
    Set(node, "stroke-width", "1.5");
}

// The smallest step of 1, 2 or 5 times a power of ten that splits `max`
// into at most `intervals` intervals.
uint64_t NiceStep(uint64_t max, uint64_t intervals) {
    uint64_t magnitude = 1;
    for (;;) {
        for (uint64_t m : {1u, 2u, 5u}) {
            if (m * magnitude * intervals >= max) return m * magnitude;
        }
        magnitude *= 10;
    }
}

// The width of one character of valid UTF-8 starting at `lead`, in ems,
// from above for DejaVu Sans and Verdana: the chart cannot measure its text,
// so it leaves room for the widest the text may be.
double CharEms(unsigned char lead) {
    if (lead >= 0xE1) return 1.3;  // from U+1000: wide scripts, symbols
    if (lead >= 0x80) return 1.0;
    if (lead >= '0' && lead <= '9') return 0.64;
    const char c = static_cast<char>(lead);
    if (c != 0 && std::strchr("mwMW@%", c)) return 1.0;
    if (c != 0 && std::strchr(" iljtfrIJ!|.,:;'`", c)) return 0.42;
    return 0.84;
}

size_t CharLength(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

double TextEms(const std::string& text) {
    double ems = 0;
    for (size_t i = 0; i < text.size(); i += CharLength(static_cast<unsigned char>(text[i])))
        ems += CharEms(static_cast<unsigned char>(text[i]));
    return ems;
}

// `text` in lines of at most `ems` ems, broken after a space where one is
// at hand, else between characters. The lines joined are the text.
std::vector<std::string> WrapText(const std::string& text, double ems) {
    std::vector<std::string> lines(1);
    double width = 0;
    size_t afterSpace = 0;  // in the current line; 0 for none
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = std::min(CharLength(lead), text.size() - i);
        const double w = CharEms(lead);
        std::string& line = lines.back();
        if (lead != ' ' && width + w > ems && !line.empty()) {
            // The word begun goes to the next line when it fits there whole.
            std::string rest;
            const size_t wordEnd = std::min(text.find(' ', i), text.size());
            if (afterSpace != 0 &&
                TextEms(line.substr(afterSpace)) + TextEms(text.substr(i, wordEnd - i)) <= ems) {
                rest = line.substr(afterSpace);
                line.resize(afterSpace);
            }
            lines.push_back(rest);
            width = TextEms(rest);
            afterSpace = 0;
        }
        lines.back().append(text, i, length);
        width += w;
        if (lead == ' ') afterSpace = lines.back().size();
        i += length;
    }
    return lines;
}

size_t Digits(uint64_t v) {
    size_t n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// The width of a number's label at the largest text size, in user units.
double NumberWidth(uint64_t v) {
    return static_cast<double>(Digits(v)) * CharEms('0') * kTextUnits;
}

struct Axis {
    uint64_t Low = 0, High = 1, Step = 1;
};

// Round bounds around the scores drawn, at a step of 1, 2 or 5 times a power
// of ten that splits them into at most five intervals (six when neither end
// falls on a step): the lines spread over the plot even when every score is
// far from zero. Equal scores take the step of their own size and stand
// between two bounds; all zero is 0 to 1.
Axis ScoreAxis(uint64_t lowest, uint64_t highest) {
    const uint64_t span = highest > lowest ? highest - lowest : std::max<uint64_t>(highest, 1);
    Axis axis;
    axis.Step = NiceStep(span, kScoreIntervals);
    axis.Low = lowest / axis.Step * axis.Step;
    axis.High = (highest + axis.Step - 1) / axis.Step * axis.Step;
    if (axis.High == axis.Low) {
        if (axis.Low >= axis.Step) axis.Low -= axis.Step;
        axis.High += axis.Step;
    }
    return axis;
}

struct Series {
    int Race = 0;
    std::string Label;               // the race number and name, fit for markup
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

struct Scale {
    double Left, Right, Top, Bottom;
    int First = 1, Last = 1;
    uint64_t Low = 0, High = 1;
    double X(int turn) const {
        if (Last == First) return (Left + Right) / 2;
        return Left + (Right - Left) * (turn - First) / (Last - First);
    }
    double Y(uint64_t score) const {
        return Bottom -
               (Bottom - Top) * static_cast<double>(score - Low) / static_cast<double>(High - Low);
    }
};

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

pugi::xml_node Label(pugi::xml_node parent, double x, double y, const char* anchor,
                     const std::string& text) {
    pugi::xml_node node = Element(parent, "text");
    Set(node, "x", x);
    Set(node, "y", y);
    if (anchor) Set(node, "text-anchor", anchor);
    Text(node, text);
    return node;
}

// The room a turn's label takes on the axis, with the gap to the next.
double TurnLabelPitch(int last) {
    return NumberWidth(static_cast<uint64_t>(last)) + 0.8 * kTextUnits;
}

// The turns labelled: each recorded turn while there are few and their
// labels have room, else the multiples of a rounded step far enough apart
// for the widest label.
std::vector<int> TurnLabels(const Scale& scale, const std::vector<int>& turns) {
    const double pitch = TurnLabelPitch(scale.Last);
    if (turns.size() <= kTurnsLabelledEach) {
        bool room = true;
        for (size_t i = 1; i < turns.size(); ++i)
            room = room && scale.X(turns[i]) - scale.X(turns[i - 1]) >= pitch;
        if (room) return turns;
    }
    const auto span = static_cast<uint64_t>(scale.Last - scale.First);
    const double apart = pitch * static_cast<double>(span) / (scale.Right - scale.Left);
    const uint64_t step = std::max(NiceStep(span, kTurnIntervals),
                                   NiceStep(static_cast<uint64_t>(std::ceil(apart)), 1));
    std::vector<int> labels;
    const auto first = static_cast<uint64_t>(scale.First);
    for (uint64_t t = (first + step - 1) / step * step; t <= static_cast<uint64_t>(scale.Last);
         t += step)
        labels.push_back(static_cast<int>(t));
    if (labels.empty()) labels.push_back(scale.First);
    return labels;
}

void DrawAxes(pugi::xml_node svg, const Scale& scale, const Axis& axis,
              const std::vector<int>& turns) {
    pugi::xml_node g = Element(svg, "g");
    Set(g, "font-family", kFont);
    Set(g, "font-size", "13");
    Set(g, "fill", "#222222");
    Set(Label(g, kPad, kTitleBaseline, nullptr, "Scores by turn"), "class", "title");
    const double centre = kMiddle * kTextUnits;
    for (uint64_t v = axis.Low; v <= axis.High; v += axis.Step) {
        double y = scale.Y(v);
        Line(g, "grid", scale.Left, y, scale.Right, y, "#dddddd");
        std::string text;
        AppendInteger(&text, static_cast<long long>(v));
        Label(g, scale.Left - kLabelGap, y + centre, "end", text);
    }
    const double labelBaseline = scale.Bottom + kTurnLabelsBelow;
    for (int t : TurnLabels(scale, turns)) {
        double x = scale.X(t);
        Line(g, "axis", x, scale.Bottom, x, scale.Bottom + kTick, "#222222");
        std::string text;
        AppendInteger(&text, t);
        Label(g, x, labelBaseline, "middle", text);
    }
    Line(g, "axis", scale.Left, scale.Top, scale.Left, scale.Bottom, "#222222");
    Line(g, "axis", scale.Left, scale.Bottom, scale.Right, scale.Bottom, "#222222");
    Label(g, (scale.Left + scale.Right) / 2, scale.Bottom + kAxisTitleBelow, "middle", "turn");
}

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
    std::string cls = std::string(kind) + " s" + std::to_string(index % kStyles);
    Set(g, "class", cls.c_str());
    return g;
}

// The legend: two columns, a race per cell, in race order row by row. A name
// too long for its column goes on over more lines, and its row grows.
constexpr std::array<double, 2> kLegendColumns = {kPad, kWidth / 2 + kPad / 2};
constexpr double kLegendTextWidth = kWidth / 2 - kPad - kSwatch - kSwatchGap - kPad / 2;

struct LegendLayout {
    std::vector<std::vector<std::string>> Lines;  // per race
    std::vector<double> Centres;                  // per row: the middle of its first line
    double Height = 0;                            // of the whole chart
};

LegendLayout LayOutLegend(const std::vector<Series>& series, double plotBottom) {
    LegendLayout legend;
    for (const Series& s : series)
        legend.Lines.push_back(WrapText(s.Label, kLegendTextWidth / kTextUnits));
    const double line = kLegendLine * kTextUnits;
    // Below the turn labels and the axis title.
    double y = plotBottom + kAxisTitleBelow + kLegendGap;
    double bottom = y - kLegendGap;
    for (size_t first = 0; first < series.size(); first += kLegendColumns.size()) {
        size_t lines = 1;
        for (size_t i = first; i < std::min(series.size(), first + kLegendColumns.size()); ++i)
            lines = std::max(lines, legend.Lines[i].size());
        legend.Centres.push_back(y);
        const double extra = line * static_cast<double>(lines - 1);
        bottom = y + extra + (kMiddle + kDescent) * kTextUnits;
        y += kLegendRow + extra;
    }
    legend.Height = bottom + kPad;
    return legend;
}

// The lines of a wrapped text into `text`: the first as its text, each
// further one a tspan starting at `x` a line lower. An empty text after each
// tspan keeps the serialiser from indenting between them, which would add
// white space to the name.
void WriteLines(pugi::xml_node text, double x, const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i == 0) {
            Text(text, lines[i]);
            continue;
        }
        pugi::xml_node span = Element(text, "tspan");
        Set(span, "x", x);
        std::string dy;
        AppendChartNumber(&dy, kLegendLine);
        dy += "em";
        Set(span, "dy", dy.c_str());
        Text(span, lines[i]);
        Text(text, "");
    }
}

std::string Serialise(const pugi::xml_document& doc) {
    struct Writer final : pugi::xml_writer {
        std::string Out;
        void write(const void* data, size_t size) override {
            Out.append(static_cast<const char*>(data), size);
        }
    } writer;
    doc.save(writer, "", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    return writer.Out;
}

}  // namespace

void AppendChartNumber(std::string* out, double v) {
    char text[32];
    out->append(text, WriteNumber(text, v));
}

std::string MarkupText(const std::string& text) {
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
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
        bool valid = length != 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0u) == 0x80u;
            cp = (cp << 6) | (next & 0x3Fu);
        }
        // Overlong forms, surrogates and code points past the last plane.
        if (valid && ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) ||
                      cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            valid = false;
        if (!valid) {
            out += kReplacement;
            ++i;
            continue;
        }
        // What XML does not allow, and what HTML calls a control or non-character.
        const bool allowed = cp >= 0x20 && !(cp >= 0x7F && cp <= 0x9F) &&
                             !(cp >= 0xFDD0 && cp <= 0xFDEF) && (cp & 0xFFFEu) != 0xFFFEu;
        if (allowed)
            out.append(text, i, length);
        else
            out += kReplacement;
        i += length;
    }
    return out;
}

std::string HistoryChartSvg(const std::vector<HistoryRow>& rows, ChartKind kind) {
    std::vector<int> turns;
    std::vector<Series> series = SeriesOf(rows, &turns);
    // Over the points drawn: a turn without a race's row is a score of 0.
    uint64_t lowest = UINT64_MAX, highest = 0;
    for (const Series& s : series)
        for (int t : turns) {
            lowest = std::min<uint64_t>(lowest, ScoreAt(s, t));
            highest = std::max<uint64_t>(highest, ScoreAt(s, t));
        }
    if (lowest > highest) lowest = 0;

    const bool full = kind == CHART_FULL;
    Scale scale{kSmallPad, kSmallWidth - kSmallPad, kSmallPad, kSmallHeight - kSmallPad};
    if (!turns.empty()) {
        scale.First = turns.front();
        scale.Last = turns.back();
    }
    // The small chart has no axis to tell where it starts: from zero.
    scale.High = std::max<uint64_t>(highest, 1);
    const Axis axis = ScoreAxis(lowest, highest);
    double height = kSmallHeight;
    LegendLayout legend;
    if (full) {
        const double halfTurnLabel = NumberWidth(static_cast<uint64_t>(scale.Last)) / 2;
        scale.Left = std::max(kPad + NumberWidth(axis.High) + kLabelGap, kPad + halfTurnLabel);
        scale.Right = kWidth - std::max(kPad + 8, halfTurnLabel + 8);
        scale.Top = kTop;
        scale.Bottom = kTop + kPlotHeight;
        scale.Low = axis.Low;
        scale.High = axis.High;
        legend = LayOutLegend(series, scale.Bottom);
        height = legend.Height;
    }

    pugi::xml_document doc;
    pugi::xml_node svg = Root(&doc, kind, full ? kWidth : kSmallWidth, height);
    if (full) DrawAxes(svg, scale, axis, turns);

    const size_t every = turns.size() <= kAllMarkersUpTo
                             ? 1
                             : (turns.size() + kMarkersPerLine - 1) / kMarkersPerLine;
    for (size_t index = 0; index < series.size(); ++index) {
        const Series& s = series[index];
        const char* colour = kColours[index % kStyles];
        std::string points;
        for (int t : turns) AppendPoint(&points, scale.X(t), scale.Y(ScoreAt(s, t)));
        pugi::xml_node g = SeriesGroup(svg, "race", index);
        std::string race;
        AppendInteger(&race, s.Race);
        Set(g, "data-race", race.c_str());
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
            if ((p + index) % every != 0) continue;
            AddMarker(g, index, scale.X(turns[p]), scale.Y(ScoreAt(s, turns[p])), colour);
        }
        // The legend entry: the same line, marker and colour.
        pugi::xml_node entry = SeriesGroup(svg, "legend", index);
        const double x = kLegendColumns[index % kLegendColumns.size()];
        const double y = legend.Centres[index / kLegendColumns.size()];
        std::string swatch;
        AppendPoint(&swatch, x, y);
        AppendPoint(&swatch, x + kSwatch, y);
        SeriesLine(entry, index, swatch, "2", 1);
        AddMarker(entry, index, x + kSwatch / 2, y, colour);
        pugi::xml_node name = Element(entry, "text");
        Set(name, "x", x + kSwatch + kSwatchGap);
        Set(name, "y", y + kMiddle * kTextUnits);
        Set(name, "font-family", kFont);
        Set(name, "font-size", "13");
        Set(name, "fill", "#222222");
        WriteLines(name, x + kSwatch + kSwatchGap, legend.Lines[index]);
    }
    return Serialise(doc);
}

std::string SvgFileText(const std::string& chart) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + chart;
}

}  // namespace hkcmd
