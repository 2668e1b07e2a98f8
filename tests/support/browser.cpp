#include "tests/support/browser.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/support/isolate.h"
#include "tests/support/json.h"

namespace {

const char* const kChromium = "/usr/bin/chromium";
const char* const kTimeout = "/usr/bin/timeout";

// The callers append their own switches and the page's address at the end. timeout(1) leads the
// command, so a browser that hangs is ended after 120 seconds with a nonzero status, which the
// callers treat as a failure.
std::vector<std::string> ChromiumArgs(const std::string& work, bool dark) {
    std::vector<std::string> args = {kTimeout,
                                     "120",
                                     kChromium,
                                     "--headless",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--hide-scrollbars",
                                     "--user-data-dir=" + work + "/profile"};
    // This Chromium takes the dark scheme from the flag for its own interface.
    if (dark) args.push_back("--force-dark-mode");
    // Chromium refuses to start as root while its sandbox is on.
    if (geteuid() == 0) args.push_back("--no-sandbox");
    return args;
}

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What the script finds in each frame, read back by the JSON parser.
constexpr const char* kProbe = R"js(
function measure(f) {
  var d = f.contentDocument, w = f.contentWindow;
  var style = function (e) { return w.getComputedStyle(e); };
  var all = function (q) { return Array.prototype.slice.call(d.querySelectorAll(q)); };
  var view = d.scrollingElement;
  var vw = view.clientWidth, vh = view.clientHeight;
  var name = function (e, text) {
    return e.tagName.toLowerCase() + (e.getAttribute('class') ? '.' + e.getAttribute('class') : '') +
        ' "' + text.trim().slice(0, 40) + '"';
  };
  var inside = function (r, box) {
    return r.left >= box.left - 0.5 && r.right <= box.right + 0.5 &&
        r.top >= box.top - 0.5 && r.bottom <= box.bottom + 0.5;
  };
  // The part of an element that shows what it holds: inside its border.
  var clientBox = function (e) {
    var r = e.getBoundingClientRect(), s = style(e);
    var bl = parseFloat(s.borderLeftWidth) || 0, bt = parseFloat(s.borderTopWidth) || 0;
    var br = parseFloat(s.borderRightWidth) || 0, bb = parseFloat(s.borderBottomWidth) || 0;
    return {left: r.left + bl, right: r.right - br, top: r.top + bt, bottom: r.bottom - bb};
  };
  var scaleOf = function (e) {
    var m = e.getScreenCTM();
    return m ? Math.hypot(m.a, m.b) : 1;
  };
  var outside = [], fontMin = Infinity, smallest = '';
  var walker = d.createTreeWalker(d.body, w.NodeFilter.SHOW_TEXT);
  for (var n = walker.nextNode(); n; n = walker.nextNode()) {
    var e = n.parentElement;
    if (!n.data.trim() || e.closest('style, title, script')) continue;
    var svg = e instanceof w.SVGElement;
    var size = parseFloat(style(e).fontSize) * (svg ? scaleOf(e) : 1);
    if (size < fontMin) { fontMin = size; smallest = name(e, n.data); }
    var range = d.createRange();
    range.selectNodeContents(n);
    var rects = Array.prototype.slice.call(range.getClientRects());
    if (!rects.length) rects = [e.getBoundingClientRect()];
    // Every box between the text and the page that clips what it holds.
    var clips = [];
    for (var a = e.parentElement; a && a !== d.body; a = a.parentElement) {
      var s = style(a);
      if (s.overflowX !== 'visible' || s.overflowY !== 'visible') clips.push(a);
    }
    var cell = e.closest('td, th');
    rects.forEach(function (r) {
      if (r.width === 0) return;
      if (r.left < -0.5 || r.right > vw + 0.5) outside.push(name(e, n.data) + ' outside the viewport');
      clips.forEach(function (c) {
        if (!inside(r, clientBox(c))) outside.push(name(e, n.data) + ' cut by ' + name(c, ''));
      });
      if (cell && !inside(r, cell.getBoundingClientRect()))
        outside.push(name(e, n.data) + ' outside its cell');
    });
  }
  // Table cells whose text runs over more than one line.
  var wrapped = all('td, th').filter(function (c) {
    var range = d.createRange();
    range.selectNodeContents(c);
    var tops = Array.prototype.map.call(range.getClientRects(), function (r) { return r.top; });
    return tops.length && Math.max.apply(null, tops) - Math.min.apply(null, tops) >
        0.8 * parseFloat(style(c).fontSize);
  }).map(function (c) { return name(c, c.textContent); });
  var texts = all('svg.chart text'), overlaps = [];
  var boxes = texts.map(function (t) { return t.getBoundingClientRect(); });
  for (var i = 0; i < boxes.length; ++i)
    for (var j = i + 1; j < boxes.length; ++j) {
      var p = boxes[i], q = boxes[j];
      var x = Math.min(p.right, q.right) - Math.max(p.left, q.left);
      var y = Math.min(p.bottom, q.bottom) - Math.max(p.top, q.top);
      if (x > 0.5 && y > 0.5)
        overlaps.push(name(texts[i], texts[i].textContent) + ' on ' + name(texts[j], texts[j].textContent));
    }
  var sizes = texts.map(function (t) { return parseFloat(style(t).fontSize) * scaleOf(t); });
  var chart = d.querySelector('svg.chart');
  return {
    dark: w.matchMedia('(prefers-color-scheme: dark)').matches,
    viewWidth: vw,
    viewHeight: vh,
    scrollWidth: view.scrollWidth,
    boxes: all('.scroll').map(function (b) { return [b.scrollWidth, b.clientWidth]; }),
    chartTexts: sizes.length,
    fontMin: sizes.length ? Math.min.apply(null, sizes) : 0,
    fontMax: sizes.length ? Math.max.apply(null, sizes) : 0,
    chartHeight: chart ? chart.getBoundingClientRect().height : 0,
    textFontMin: fontMin === Infinity ? 0 : fontMin,
    smallest: smallest,
    outside: outside,
    overlaps: overlaps,
    wrapped: wrapped,
    background: style(d.body).backgroundColor,
    color: style(d.body).color,
    chartBackgrounds: all('svg .bg').map(function (e) { return style(e).fill; }),
    chartTextFills: all('svg.chart text').map(function (e) { return style(e).fill; }),
    strokes: all('svg g[data-race] .ln').map(function (e) { return style(e).stroke; })
  };
}
window.addEventListener('load', function () {
  var frames = Array.prototype.slice.call(document.querySelectorAll('iframe'));
  document.body.setAttribute('data-probe', JSON.stringify(frames.map(function (f) {
    try { return measure(f); } catch (e) { return {error: String(e)}; }
  })));
});
)js";

// Undoes the escaping of the attribute value in the DOM dump. The ampersand has to come last: a
// literal &lt; in the value is dumped as &amp;lt; and must come back as &lt;, but decoding the
// ampersand first would turn it into a bare <.
std::string Unescape(std::string text) {
    const std::pair<const char*, const char*> entities[] = {
        {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities) {
        std::string out;
        const std::string f = from;
        for (size_t i = 0; i < text.size();) {
            if (text.compare(i, f.size(), f) == 0) {
                out += to;
                i += f.size();
            } else {
                out += text[i++];
            }
        }
        text = out;
    }
    return text;
}

}  // namespace

bool HaveChromium() { return access(kChromium, X_OK) == 0 && access(kTimeout, X_OK) == 0; }

std::vector<PageLayout> MeasurePages(const std::vector<PageFrame>& frames, bool dark,
                                     const std::string& work) {
    std::vector<PageLayout> layouts(frames.size());
    auto failAll = [&](const std::string& error) {
        for (PageLayout& layout : layouts) layout.Error = error;
        return layouts;
    };
    const std::string harness = work + "/harness.html";
    int widest = 0;
    {
        std::ofstream out(harness, std::ios::binary);
        out << "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
               "<body style=\"margin:0\">";
        for (const PageFrame& frame : frames) {
            std::string srcdoc;
            for (char c : frame.Html) {
                if (c == '&')
                    srcdoc += "&amp;";
                else if (c == '"')
                    srcdoc += "&quot;";
                else
                    srcdoc += c;
            }
            out << "<iframe style=\"display:block;border:0;width:" << frame.Width
                << "px;height:" << frame.Height << "px\" srcdoc=\"" << srcdoc << "\"></iframe>";
            widest = std::max(widest, frame.Width);
        }
        out << "<script>" << kProbe << "</script></body></html>";
    }
    std::vector<std::string> args = ChromiumArgs(work, dark);
    args.insert(args.end(), {"--window-size=" + std::to_string(std::max(widest + 50, 600)) + ",800",
                             "--dump-dom", "file://" + harness});
    ChildResult r = RunProgram(args, work);
    const std::string marker = "data-probe=\"";
    size_t at = r.out.find(marker);
    if (r.status != 0 || at == std::string::npos)
        return failAll("chromium: status " + std::to_string(r.status) + "\n" + r.err);
    at += marker.size();
    const testjson::Json all =
        testjson::Json::Parse(Unescape(r.out.substr(at, r.out.find('"', at) - at)));
    if (!all.IsArray() || all.Size() != frames.size())
        return failAll("the probe's result is not JSON of every frame");
    for (size_t i = 0; i < frames.size(); ++i) {
        const testjson::Json j = all[i];
        PageLayout& layout = layouts[i];
        if (j.Contains("error")) {
            layout.Error = "the probe failed: " + j["error"].String();
            continue;
        }
        layout.Dark = j["dark"].Bool();
        layout.ViewWidth = j["viewWidth"].Real();
        layout.ViewHeight = j["viewHeight"].Real();
        layout.ScrollWidth = j["scrollWidth"].Real();
        for (const testjson::Json& box : j["boxes"].Items())
            layout.Boxes.emplace_back(box[0].Real(), box[1].Real());
        layout.ChartTexts = static_cast<size_t>(j["chartTexts"].Unsigned());
        layout.ChartFontMin = j["fontMin"].Real();
        layout.ChartFontMax = j["fontMax"].Real();
        layout.ChartHeight = j["chartHeight"].Real();
        layout.TextFontMin = j["textFontMin"].Real();
        layout.SmallestText = j["smallest"].String();
        layout.Outside = j["outside"].Strings();
        layout.Overlaps = j["overlaps"].Strings();
        layout.WrappedCells = j["wrapped"].Strings();
        layout.BodyBackground = j["background"].String();
        layout.BodyColor = j["color"].String();
        layout.ChartBackgrounds = j["chartBackgrounds"].Strings();
        layout.ChartTextFills = j["chartTextFills"].Strings();
        layout.LineStrokes = j["strokes"].Strings();
    }
    return layouts;
}

PageLayout MeasurePage(const std::string& html, int width, bool dark, const std::string& work) {
    return MeasurePages({PageFrame{html, width}}, dark, work)[0];
}

std::string Screenshot(const std::string& url, int width, int height, bool dark,
                       const std::string& work, std::string* error) {
    const std::string file = work + "/screenshot.png";
    // Removed first, so that a picture from an earlier run cannot be returned as this one's.
    std::remove(file.c_str());
    std::vector<std::string> args = ChromiumArgs(work, dark);
    args.insert(args.end(),
                {"--window-size=" + std::to_string(width) + "," + std::to_string(height),
                 "--screenshot=" + file, url});
    ChildResult r = RunProgram(args, work);
    if (r.status != 0) {
        *error = "chromium: status " + std::to_string(r.status) + "\n" + r.err;
        return "";
    }
    return ReadFile(file);
}

// A PNG opens with an 8-byte signature and the IHDR chunk: its length at 8, its type at 12, the
// width at 16 and the height at 20. Hence the minimum of 24 bytes.
std::pair<uint32_t, uint32_t> PngSize(const std::string& png) {
    if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        png.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended. Bytes 00 00 03
    // 20 give 800.
    auto be32 = [&](size_t at) {
        return (uint32_t{static_cast<unsigned char>(png[at])} << 24) |
               (uint32_t{static_cast<unsigned char>(png[at + 1])} << 16) |
               (uint32_t{static_cast<unsigned char>(png[at + 2])} << 8) |
               uint32_t{static_cast<unsigned char>(png[at + 3])};
    };
    return {be32(16), be32(20)};
}

double Luminance(const std::string& colour) {
    double channel[3];
    unsigned r = 0, g = 0, b = 0;
    // The rgba pattern stops after blue, so alpha is ignored: rgba(0, 0, 0, 0) counts as black.
    if (sscanf(colour.c_str(), "rgb(%u, %u, %u)", &r, &g, &b) == 3 ||
        sscanf(colour.c_str(), "rgba(%u, %u, %u", &r, &g, &b) == 3 ||
        sscanf(colour.c_str(), "#%02x%02x%02x", &r, &g, &b) == 3) {
        const unsigned values[3] = {r, g, b};
        for (int i = 0; i < 3; ++i) {
            const double c = values[i] / 255.0;
            // Dark values lie on a straight line, the others on a power curve: 128 becomes about
            // 0.216.
            channel[i] = c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return 0.2126 * channel[0] + 0.7152 * channel[1] + 0.0722 * channel[2];
    }
    return -1;
}

// The lighter colour goes on top, so the order of the arguments does not matter. Equal colours
// give 1, black and white give 1.05 / 0.05 = 21; 0 lies below every real ratio and marks a colour
// that could not be read.
double Contrast(const std::string& a, const std::string& b) {
    const double la = Luminance(a), lb = Luminance(b);
    if (la < 0 || lb < 0) return 0;
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
