#include "app/score.h"

#include <cstdio>

#include "app/navrank.h"
#include "kit/core/message.h"
#include "kit/data/racename.h"

using namespace hostkit;

namespace {

// The separator: 12 bars, then a cross and bars for each column.
void WriteSeparator(FILE* out, int columns, const int* widths) {
    for (int i = 0; i < 12; ++i) fputc('\304', out);
    for (int c = 0; c < columns; ++c) {
        fputc('\305', out);
        for (int i = 0; i < widths[c]; ++i) fputc('\304', out);
    }
    fputc('\n', out);
}

constexpr int kFullWidths[] = {7, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 7};
constexpr int kShortWidths[] = {7, 7};

void WriteFullHeading(FILE* out) {
    fputs(
        "race        \263 total \263 10 \263  9 \263  8 \263  7 \263  6 \263  5 \263  4 \263  3 "
        "\263  2 \263  1 \263  score\n",
        out);
    WriteSeparator(out, 12, kFullWidths);
}

void WriteShortHeading(FILE* out) {
    fputs("race        \263 ships \263  score\n", out);
    WriteSeparator(out, 2, kShortWidths);
}

void WriteFullRace(FILE* out, const ScoreTally& t, uint16_t r) {
    const auto& c = t.ShipCount[r];
    fprintf(out,
            "%-12s\263 %5u \263%3u \263%3u \263%3u \263%3u \263%3u \263%3u \263%3u \263%3u \263%3u "
            "\263%3u \263%7lu\n",
            RaceAdjective(r, nullptr), c[0], c[10], c[9], c[8], c[7], c[6], c[5], c[4], c[3], c[2],
            c[1], static_cast<unsigned long>(t.RaceScore[r]));
}

void WriteShortRace(FILE* out, const ScoreTally& t, uint16_t r) {
    fprintf(out, "%-12s\263 %5u \263%7lu\n", RaceAdjective(r, nullptr), t.ShipCount[r][0],
            static_cast<unsigned long>(t.RaceScore[r]));
}

void WriteFullTotals(FILE* out, const ScoreTally& t) {
    const auto& c = t.ShipCount[0];
    WriteSeparator(out, 12, kFullWidths);
    fprintf(out,
            "total       \263 %5u \263%3u \263%3u \263%3u \263%3u \263%3u \263%3u \263%3u \263%3u "
            "\263%3u \263%3u \263\n",
            c[0], c[10], c[9], c[8], c[7], c[6], c[5], c[4], c[3], c[2], c[1]);
}

void WriteShortTotals(FILE* out, const ScoreTally& t) {
    WriteSeparator(out, 2, kShortWidths);
    fprintf(out, "total       \263 %5u \263\n", t.ShipCount[0][0]);
}

// Each part of the table goes to the report stream first, then to the log.
void WriteTable(const ScoreTally& t, int shortLayout) {
    FILE* streams[2] = {ReportFile, LogFile};
    for (FILE* s : streams)
        if (s) shortLayout ? WriteShortHeading(s) : WriteFullHeading(s);
    for (uint16_t r = 1; r <= kScoreRaces; ++r) {
        if (t.RaceScore[r] == 0) continue;
        for (FILE* s : streams)
            if (s) shortLayout ? WriteShortRace(s, t, r) : WriteFullRace(s, t, r);
    }
    for (FILE* s : streams)
        if (s) shortLayout ? WriteShortTotals(s, t) : WriteFullTotals(s, t);
}

// A damaged ship file could name hundreds: the tally keeps the first ones,
// the rest go into one summary line.
void ReportLeftOut(const ScoreTally& tally) {
    for (unsigned i = 0; i < tally.LeftOut && i < kTallyLeftOutKept; ++i) {
        const TallyLeftOut& l = tally.LeftOutShips[i];
        ReportWarning("ship %u left out of the scores: %s %lu", l.Ship, TallyVerdictText(l.Verdict),
                      l.Value);
    }
    if (tally.LeftOut > kTallyLeftOutKept)
        ReportWarning("%u more ships left out of the scores", tally.LeftOut - kTallyLeftOutKept);
}

}  // namespace

int ComputeScores() {
    ReportInfo("generating scores...");
    ScoreTally tally = TallyShips(UseAltFormula);
    ReportLeftOut(tally);
    ReportInfo("writing scores...");
    WriteTable(tally, TotalOnly);
    return 1;
}
