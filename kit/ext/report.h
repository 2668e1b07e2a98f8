/// @file
/// The score report: a tally's table in its two layouts, and the warnings
/// that name the ships the tally left out.
///
/// The table goes to the streams the caller gives (navrank: its report
/// stream and the log), part by part: the heading to every stream, then each
/// listed race's line to every stream, then the separator and the totals to
/// every stream. Lines end in "\n", which a text-mode stream writes as CR LF;
/// the bars are the code page 437 bytes 0xB3, 0xC4 and 0xC5.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>

#include "tally.h"

namespace hostkit {

/// The two layouts of the table.
enum ScoreLayout {
    SCORE_FULL = 0,   ///< ships, ships per hull tech level 10 down to 1, score
    SCORE_SHORT = 1,  ///< ships and score
};

/// Row labels: entry r (1 to 11) for race r, entry 0 unused; null is "".
using ScoreLabels = std::array<const char*, kScoreRaces + 1>;

/// The adjectives of race.nm as labels; valid until the race names are loaded
/// again or the kit shuts down.
ScoreLabels RaceAdjectiveLabels();

/// Writes the table of `tally` to each of the `count` streams in `streams`
/// that is not null. A race is listed when its score is not 0, in race
/// order; the totals line is always written. A label longer than 12
/// characters pushes the rest of its line to the right.
void WriteScoreTable(const ScoreTally& tally, const ScoreLabels& labels, ScoreLayout layout,
                     FILE* const* streams, size_t count);

/// Room for one left-out ship's text, terminator included.
inline constexpr size_t kLeftOutTextSize = 96;

/// "ship S left out of the scores: REASON VALUE" into `dest`
/// (kLeftOutTextSize bytes); returns `dest`.
char* LeftOutShipText(const TallyLeftOut& ship, char* dest);

/// One warning (ReportWarning) for each left-out ship the tally kept, then
/// one line counting the rest.
void ReportLeftOutShips(const ScoreTally& tally);

}  // namespace hostkit
