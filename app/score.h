// The score table.
//
// ComputeScores has the kit's tally (kit/ext/tally) count each race's ships by
// the tech level of their hulls, and the kit's report (kit/ext/report) name
// the ships it left out in warnings and write the table (full, or short with
// -t) to ReportFile and to the kit's LogFile.
#pragma once

#include "kit/ext/tally.h"

using namespace hostkit;

// The tally and both outputs; always returns 1.
int ComputeScores();
