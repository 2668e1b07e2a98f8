#include "app/score.h"

#include <cstdio>

#include "app/navrank.h"
#include "kit/core/message.h"
#include "kit/core/limits.h"
#include "kit/data/hullspec.h"
#include "kit/data/racename.h"
#include "kit/data/ship.h"

namespace {

// A damaged ship file could name hundreds; the rest go into one summary line.
constexpr unsigned kLeftOutDetails = 10;

void NoteLeftOut(ScoreTally& tally, uint16_t ship, const char* why, unsigned long value) {
    if (++tally.LeftOut <= kLeftOutDetails)
        ReportWarning("ship %u left out of the scores: %s %lu", ship, why, value);
}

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
    fputs("race        \263 total \263 10 \263  9 \263  8 \263  7 \263  6 \263  5 \263  4 \263  3 \263  2 \263  1 \263  score\n",
          out);
    WriteSeparator(out, 12, kFullWidths);
}

void WriteShortHeading(FILE* out) {
    fputs("race        \263 ships \263  score\n", out);
    WriteSeparator(out, 2, kShortWidths);
}

void WriteFullRace(FILE* out, const ScoreTally& t, int r) {
    const auto& c = t.ShipCount[r];
    fprintf(out,
            "%-12s\263 %5u \263%3u \263%3u \263%3u \263%3u \263%3u \263%3u \263%3u \263%3u \263%3u \263%3u \263%7lu\n",
            RaceAdjective(static_cast<uint16_t>(r), nullptr), c[0], c[10], c[9], c[8], c[7], c[6], c[5], c[4],
            c[3], c[2], c[1], static_cast<unsigned long>(t.RaceScore[r]));
}

void WriteShortRace(FILE* out, const ScoreTally& t, int r) {
    fprintf(out, "%-12s\263 %5u \263%7lu\n", RaceAdjective(static_cast<uint16_t>(r), nullptr), t.ShipCount[r][0],
            static_cast<unsigned long>(t.RaceScore[r]));
}

void WriteFullTotals(FILE* out, const ScoreTally& t) {
    const auto& c = t.ShipCount[0];
    WriteSeparator(out, 12, kFullWidths);
    fprintf(out, "total       \263 %5u \263%3u \263%3u \263%3u \263%3u \263%3u \263%3u \263%3u \263%3u \263%3u \263%3u \263\n",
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
    for (int r = 1; r <= kScoreRaces; ++r) {
        if (t.RaceScore[r] == 0) continue;
        for (FILE* s : streams)
            if (s) shortLayout ? WriteShortRace(s, t, r) : WriteFullRace(s, t, r);
    }
    for (FILE* s : streams)
        if (s) shortLayout ? WriteShortTotals(s, t) : WriteFullTotals(s, t);
}

}  // namespace

ScoreTally TallyShips(int squared) {
    ScoreTally tally;
    for (uint16_t s = 1; s <= MaxShips; ++s) {
        if (!IsShipInUse(s)) continue;
        uint32_t owner = ShipOwner(s);
        uint16_t hull = ShipHull(s);
        if (owner < 1 || owner > kScoreRaces) {
            NoteLeftOut(tally, s, "owner", owner);
            continue;
        }
        if (hull < 1 || hull > MaxHulls) {
            NoteLeftOut(tally, s, "hull", hull);
            continue;
        }
        uint16_t t = TechLevelOfHull(hull);
        if (t < 1 || t > kScoreTechLevels) {
            NoteLeftOut(tally, s, "hull tech level", t);
            continue;
        }
        ++tally.ShipCount[owner][t];
        ++tally.ShipCount[0][t];
        ++tally.ShipCount[owner][0];
        ++tally.ShipCount[0][0];
        tally.RaceScore[owner] += squared ? uint32_t{t} * t : t;
    }
    if (tally.LeftOut > kLeftOutDetails)
        ReportWarning("%u more ships left out of the scores", tally.LeftOut - kLeftOutDetails);
    return tally;
}

int ComputeScores() {
    ReportInfo("generating scores...");
    ScoreTally tally = TallyShips(UseAltFormula);
    ReportInfo("writing scores...");
    WriteTable(tally, TotalOnly);
    return 1;
}
