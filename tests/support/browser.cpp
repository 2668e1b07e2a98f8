/*
 * Runs headless Chromium as a child process, either to measure a page's layout or to take a
 * screenshot, and evaluates the PNG bytes and colours that come back. MeasurePage writes a harness
 * page into the work directory, lets the browser dump the DOM once the probe script has stored its
 * result in an attribute of body, and parses that JSON into a PageLayout. Both browser calls start
 * from the same argument list and so share the profile under the work directory. A failed run is
 * reported as text, not by an assertion.
 */
#include "tests/support/browser.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/support/isolate.h"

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

// What the script finds, read back by the JSON parser.
constexpr const char* kProbe = R"js(
window.addEventListener('load', function () {
  var f = document.getElementById('page'), d = f.contentDocument, w = f.contentWindow;
  var style = function (e) { return w.getComputedStyle(e); };
  var all = function (q) { return Array.prototype.slice.call(d.querySelectorAll(q)); };
  var sizes = all('svg.chart text').map(function (t) {
    return parseFloat(style(t).fontSize) * t.getScreenCTM().a;
  });
  var r = {
    dark: w.matchMedia('(prefers-color-scheme: dark)').matches,
    viewWidth: d.scrollingElement.clientWidth,
    scrollWidth: d.scrollingElement.scrollWidth,
    boxes: all('.scroll').map(function (b) { return [b.scrollWidth, b.clientWidth]; }),
    chartTexts: sizes.length,
    fontMin: sizes.length ? Math.min.apply(null, sizes) : 0,
    fontMax: sizes.length ? Math.max.apply(null, sizes) : 0,
    background: style(d.body).backgroundColor,
    color: style(d.body).color,
    chartBackgrounds: all('svg .bg').map(function (e) { return style(e).fill; }),
    chartTextFills: all('svg.chart text').map(function (e) { return style(e).fill; }),
    strokes: all('svg g[data-race] .ln').map(function (e) { return style(e).stroke; })
  };
  document.body.setAttribute('data-probe', JSON.stringify(r));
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

PageLayout MeasurePage(const std::string& html, int width, bool dark, const std::string& work) {
    PageLayout layout;
    std::string srcdoc;
    // Within a double-quoted attribute only the ampersand and the double quote need escaping. The
    // HTML parser decodes them once, so the frame receives the page as it was passed in.
    for (char c : html) {
        if (c == '&')
            srcdoc += "&amp;";
        else if (c == '"')
            srcdoc += "&quot;";
        else
            srcdoc += c;
    }
    const std::string harness = work + "/harness.html";
    {
        // The enclosing block closes the stream, so the harness is completely on disk before the
        // browser opens it.
        std::ofstream out(harness, std::ios::binary);
        // A srcdoc frame has the origin of its parent, which lets the probe read the page's
        // document. The window's load event waits for the frame, so the page is loaded when it is
        // measured.
        out << "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
               "<body style=\"margin:0\"><iframe id=\"page\" style=\"border:0;width:"
            << width << "px;height:6000px\" srcdoc=\"" << srcdoc << "\"></iframe><script>" << kProbe
            << "</script></body></html>";
    }
    std::vector<std::string> args = ChromiumArgs(work, dark);
    // The window is 50 px wider than the frame, but at least 600: a width of 320 gives 600, a
    // width of 800 gives 850.
    args.insert(args.end(), {"--window-size=" + std::to_string(std::max(width + 50, 600)) + ",800",
                             "--dump-dom", "file://" + harness});
    ChildResult r = RunProgram(args, work);
    const std::string marker = "data-probe=\"";
    // The dump also holds the probe's own source, but there a quote and a comma follow the name,
    // so the marker does not match it. No match means that the probe did not finish.
    size_t at = r.out.find(marker);
    if (r.status != 0 || at == std::string::npos) {
        layout.Error = "chromium: status " + std::to_string(r.status) + "\n" + r.err;
        return layout;
    }
    at += marker.size();
    // Quotes inside the value are dumped as entities, so the first raw quote ends it. The final
    // false makes parse return a discarded value where it would otherwise throw.
    nlohmann::json j =
        nlohmann::json::parse(Unescape(r.out.substr(at, r.out.find('"', at) - at)), nullptr, false);
    if (j.is_discarded()) {
        layout.Error = "the probe's result is not JSON";
        return layout;
    }
    // These names must match the keys of the probe's object: a missing key reads as null, and
    // converting null to a bool or a number throws.
    layout.Dark = j["dark"];
    layout.ViewWidth = j["viewWidth"];
    layout.ScrollWidth = j["scrollWidth"];
    for (const auto& box : j["boxes"]) layout.Boxes.emplace_back(box[0], box[1]);
    layout.ChartTexts = j["chartTexts"];
    layout.ChartFontMin = j["fontMin"];
    layout.ChartFontMax = j["fontMax"];
    layout.BodyBackground = j["background"];
    layout.BodyColor = j["color"];
    layout.ChartBackgrounds = j["chartBackgrounds"].get<std::vector<std::string>>();
    layout.ChartTextFills = j["chartTextFills"].get<std::vector<std::string>>();
    layout.LineStrokes = j["strokes"].get<std::vector<std::string>>();
    return layout;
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
