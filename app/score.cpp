/*
 * Tallies the ships, reports those left out, then writes one table to the report stream and the
 * log, both set up beforehand.
 */
#include "app/score.h"

#include <cstdio>

#include "app/navrank.h"
#include "kit/core/message.h"
#include "kit/ext/report.h"

using namespace hostkit;

int ComputeScores() {
    ReportInfo("generating scores...");
    ScoreTally tally = TallyShips(UseAltFormula);
    ReportLeftOutShips(tally);
    ReportInfo("writing scores...");
    FILE* streams[2] = {ReportFile, LogFile};
    WriteScoreTable(tally, RaceAdjectiveLabels(), TotalOnly ? SCORE_SHORT : SCORE_FULL, streams, 2);
    return 1;
}
