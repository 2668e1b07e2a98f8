/*
 * Turns a finished tally into text: a ruled table sent to several streams at once, and warnings
 * for the ships that were not counted. WriteScoreTable picks the widths, heading and row format of
 * one layout, builds the separator once for both places it appears, and passes each race row to
 * PrintEach. ReportLeftOutShips reads the same tally on its own and words each warning with
 * LeftOutShipText. The widths, headings and formats are tied together only by their character
 * counts, so they have to change together.
 */
#include "kit/ext/report.h"

#include <cstdarg>
#include <cstring>

#include "kit/core/message.h"
#include "kit/data/racename.h"

namespace hostkit {

namespace {

constexpr int kLabelWidth = 12;

// Each width is the number of characters a row puts between two bars: " %5u " gives 7, "%3u "
// gives 4 and "%7lu" gives 7. With a wrong width the crosses no longer line up with the bars. The
// full layout adds up to 12 + 8 + 10 * 5 + 8 = 78 characters.
constexpr int kFullWidths[] = {7, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 7};
constexpr int kShortWidths[] = {7, 7};

constexpr const char* kFullHeading =
    "race        \263 total \263 10 \263  9 \263  8 \263  7 \263  6 \263  5 \263  4 \263  3 "
    "\263  2 \263  1 \263  score\n";
constexpr const char* kShortHeading = "race        \263 ships \263  score\n";
constexpr const char* kFullRace =
    "%-12s\263 %5u \263%3u \263%3u \263%3u \263%3u \263%3u \263%3u \263%3u \263%3u \263%3u "
    "\263%3u \263%7lu\n";
constexpr const char* kShortRace = "%-12s\263 %5u \263%7lu\n";
constexpr const char* kFullTotals =
    "total       \263 %5u \263%3u \263%3u \263%3u \263%3u \263%3u \263%3u \263%3u \263%3u "
    "\263%3u \263%3u \263\n";
constexpr const char* kShortTotals = "total       \263 %5u \263\n";

// The longest fixed line: the full separator (78 characters and the line end).
constexpr size_t kLineSize = 128;

// The separator: bars under the label, then a cross and bars per column.
template <size_t N>
size_t Separator(const int (&widths)[N], char* line) {
    size_t n = 0;
    for (int i = 0; i < kLabelWidth; ++i) line[n++] = '\304';
    for (int w : widths) {
        line[n++] = '\305';
        for (int i = 0; i < w; ++i) line[n++] = '\304';
    }
    // No terminator is added, so the line must be written by the returned length: 79 for the full
    // layout, 29 for the short one.
    line[n++] = '\n';
    return n;
}

void WriteEach(FILE* const* streams, size_t count, const char* text, size_t length) {
    for (size_t i = 0; i < count; ++i)
        if (streams[i]) fwrite(text, 1, length, streams[i]);
}

// One formatted line to every stream; formatted once unless a long label
// overflows the buffer.
void PrintEach(FILE* const* streams, size_t count, const char* format, ...) {
    char line[kLineSize * 2];
    va_list args;
    va_start(args, format);
    va_list again;
    // vsnprintf uses up args, so the overflow path needs its own copy, taken before that call.
    va_copy(again, args);
    // The analyzer loses track of va_start here as in the message module.
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
    int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // n leaves out the terminator, so n equal to the buffer size already means a cut line. A full
    // row with numbers inside their columns is 79 characters for a 12-character label, so labels
    // up to 188 characters still fit.
    if (n >= 0 && static_cast<size_t>(n) < sizeof line) {
        WriteEach(streams, count, line, static_cast<size_t>(n));
    } else {
        for (size_t i = 0; i < count; ++i) {
            if (!streams[i]) continue;
            va_list each;
            // vfprintf uses up its list too, hence a new copy for each stream.
            va_copy(each, again);
            vfprintf(streams[i], format, each);
            va_end(each);
        }
    }
    va_end(again);
}

}  // namespace

ScoreLabels RaceAdjectiveLabels() {
    ScoreLabels labels{};
    for (uint16_t r = 1; r <= kScoreRaces; ++r) labels[r] = RaceAdjective(r, nullptr);
    return labels;
}

void WriteScoreTable(const ScoreTally& tally, const ScoreLabels& labels, ScoreLayout layout,
                     FILE* const* streams, size_t count) {
    const int full = layout == SCORE_FULL;
    char separator[kLineSize];
    size_t separatorLength =
        full ? Separator(kFullWidths, separator) : Separator(kShortWidths, separator);
    const char* heading = full ? kFullHeading : kShortHeading;

    for (size_t i = 0; i < count; ++i) {
        if (!streams[i]) continue;
        fputs(heading, streams[i]);
        fwrite(separator, 1, separatorLength, streams[i]);
    }
    for (uint16_t r = 1; r <= kScoreRaces; ++r) {
        // Tech levels start at 1, so a counted ship adds at least 1; in a tally from TallyShips,
        // zero means the race has no counted ships.
        if (tally.RaceScore[r] == 0) continue;
        // Passing null to %s is undefined, so a missing label becomes empty text, which the format
        // pads to 12 blanks.
        const char* label = labels[r] ? labels[r] : "";
        const ShipCountRow& c = tally.ShipCount[r];
        const unsigned long score = tally.RaceScore[r];
        if (full)
            PrintEach(streams, count, kFullRace, label, c[0], c[10], c[9], c[8], c[7], c[6], c[5],
                      c[4], c[3], c[2], c[1], score);
        else
            PrintEach(streams, count, kShortRace, label, c[0], score);
    }
    // Row 0 holds the sums over all races, without the left-out ships.
    const ShipCountRow& c = tally.ShipCount[0];
    for (size_t i = 0; i < count; ++i) {
        if (!streams[i]) continue;
        fwrite(separator, 1, separatorLength, streams[i]);
        if (full)
            fprintf(streams[i], kFullTotals, c[0], c[10], c[9], c[8], c[7], c[6], c[5], c[4], c[3],
                    c[2], c[1]);
        else
            fprintf(streams[i], kShortTotals, c[0]);
    }
}

char* LeftOutShipText(const TallyLeftOut& ship, char* dest) {
    snprintf(dest, kLeftOutTextSize, "ship %u left out of the scores: %s %lu", ship.Ship,
             TallyVerdictText(ship.Verdict), ship.Value);
    return dest;
}

void ReportLeftOutShips(const ScoreTally& tally) {
    // A damaged ship file could name hundreds: the tally keeps the first
    // ones, the rest go into one line.
    char text[kLeftOutTextSize];
    // LeftOut goes on counting after the kept list is full, so both limits are needed to stay
    // inside the array.
    for (unsigned i = 0; i < tally.LeftOut && i < kTallyLeftOutKept; ++i)
        ReportWarning("%s", LeftOutShipText(tally.LeftOutShips[i], text));
    if (tally.LeftOut > kTallyLeftOutKept)
        ReportWarning("%u more ships left out of the scores", tally.LeftOut - kTallyLeftOutKept);
}

}  // namespace hostkit
