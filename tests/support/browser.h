// Test support: the standings pages in headless Chromium. Layout is measured
// by a script in a harness page that holds the page in a frame of the width
// asked for, so the page itself keeps its policy of no scripts; the frame
// also gets below the narrowest window headless Chromium opens.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Chromium and timeout(1) are installed.
bool HaveChromium();

struct PageLayout {
    std::string Error;  // empty when measured
    bool Dark = false;  // the frame saw prefers-color-scheme: dark
    double ViewWidth = 0, ViewHeight = 0, ScrollWidth = 0;
    std::vector<std::pair<double, double>> Boxes;  // each .scroll box: content and view width
    size_t ChartTexts = 0;
    double ChartFontMin = 0, ChartFontMax = 0;  // as drawn on the screen, in px
    double ChartHeight = 0;                     // the full chart's, as drawn
    // Every text of the page and its charts: the smallest as drawn, and which.
    double TextFontMin = 0;
    std::string SmallestText;
    // Texts that lie, in part, outside the viewport, outside a box that clips
    // them (a scrolling box, an SVG) or outside their table cell.
    std::vector<std::string> Outside;
    // Pairs of chart texts that overlap.
    std::vector<std::string> Overlaps;
    // Table cells whose text takes more than one line.
    std::vector<std::string> WrappedCells;
    std::string BodyBackground, BodyColor;  // computed, "rgb(r, g, b)"
    std::vector<std::string> ChartBackgrounds, ChartTextFills, LineStrokes;
};

// One page in a frame `Width` x `Height` px.
struct PageFrame {
    std::string Html;
    int Width = 400, Height = 6000;
};

// Each page in its frame, in the light or the dark scheme, measured in one
// start of the browser; `work` is a directory for the harness and the
// browser profile. One layout per frame, in order.
std::vector<PageLayout> MeasurePages(const std::vector<PageFrame>& frames, bool dark,
                                     const std::string& work);
// One page in a frame `width` px wide.
PageLayout MeasurePage(const std::string& html, int width, bool dark, const std::string& work);

// A screenshot of the page at `url`, `width` x `height`; the PNG's bytes, or
// empty with `error`.
std::string Screenshot(const std::string& url, int width, int height, bool dark,
                       const std::string& work, std::string* error);

// Width and height from a PNG's header; 0 when it is not a PNG.
std::pair<uint32_t, uint32_t> PngSize(const std::string& png);

// The relative luminance of a CSS colour "rgb(r, g, b)" (or "#rrggbb"); -1
// when it is neither, and the contrast ratio of two of them.
double Luminance(const std::string& colour);
double Contrast(const std::string& a, const std::string& b);
