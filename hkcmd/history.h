// The score history of hostkit history: its rows, the CSV file, the chart
// and the standings page.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "hkcmd/command.h"
#include "hkcmd/files.h"
#include "kit/ext/tally.h"

namespace hkcmd {

// One line of the history: a race's tally at one turn, or (race 0) the
// turn's totals.
struct HistoryRow {
    std::string Game;               // the game name, UTF-8
    int Turn = 0;                   // 1 to 65535
    int Race = 0;                   // 1 to 11; 0 for the totals
    std::string Adjective;          // UTF-8; "total" for the totals
    hostkit::ShipCountRow Ships{};  // [0] all, [t] hull tech level t
    uint32_t Score = 0;             // the sum of the tech levels
};

// Reads a whole history file; 0 with `error` when it is not one of ours or
// is damaged (fields, numbers, sums, duplicate or untotalled turns). The
// header tells the formula its scores follow: `squared` gets 1 for the
// squares of the tech levels, 0 for their plain sum.
int ParseHistory(const std::string& text, std::vector<HistoryRow>* rows, std::string* error,
                 int* squared = nullptr);
// The file for `rows`, scored by the formula `squared` names: the header,
// then by turn, races before the totals.
std::string HistoryText(std::vector<HistoryRow> rows, int squared = 0);
// The rows that record `standings` as turn `turn`, scored from the counts.
std::vector<HistoryRow> TurnRows(const Standings& standings, int turn, int squared = 0);

// Reads and parses the history of `gameDir`; `exists` 0 (and no rows) when
// there is none. 0 with `error` when it cannot be read or is damaged.
int ReadGameHistory(const std::string& gameDir, std::vector<HistoryRow>* rows, int* exists,
                    std::string* error);
// 0 with `error` when `rows` were written for another game than `standings`.
int IsHistoryOfGame(const std::vector<HistoryRow>& rows, const Standings& standings,
                    std::string* error);

// ---- The chart and the pages (chart.cpp, page.cpp) ---------------------

// `text` as markup may carry it: valid UTF-8 of the characters XML and HTML
// allow; control bytes, non-characters and broken sequences become U+FFFD.
// Escaping is left to the markup libraries.
std::string MarkupText(const std::string& text);
// A coordinate as the chart writes it: rounded to a tenth, no exponent, no
// trailing ".0".
void AppendChartNumber(std::string* out, double v);

enum ChartKind {
    CHART_FULL,   // axes, markers and a legend
    CHART_SMALL,  // the lines alone, for the league index
};
// Each race's score over the turns as an SVG element (no XML declaration),
// so one drawing serves the file and the page.
std::string HistoryChartSvg(const std::vector<HistoryRow>& rows, ChartKind kind = CHART_FULL);
// The chart as a file of its own.
std::string SvgFileText(const std::string& chart);

// The races of `turn` in the history, ranked by their recorded scores,
// ordered by rank and then race number.
std::vector<RaceStanding> TurnStandings(const std::vector<HistoryRow>& rows, int turn);
// "2026-01-05T12:34:56Z".
std::string UtcTimeText(std::time_t time);

// The standings page of `turn`: the table with ranks and the change since
// the previous turn recorded, and `chart`; one file, nothing fetched.
// `inLeague` adds the link to the league's index.html, `place` (a league's
// LeaguePlace) goes into the title beside the game's name. 0 with `error`
// when the page cannot be made.
int StandingsPageHtml(const std::vector<HistoryRow>& rows, int turn, const std::string& chart,
                      std::time_t generated, int inLeague, std::string* html, std::string* error,
                      const std::string& place = std::string());

// One game of the league index.
struct LeagueEntry {
    std::string Dir;   // the game directory as given
    std::string Page;  // the page's file name beside the index; empty when the game failed
    std::string Game;  // the game name
    int Turn = 0;
    std::vector<RaceStanding> Leaders;  // rank 1 at Turn
    std::string Chart;                  // the small chart
    std::string Reason;                 // why the game failed
};
// The league's index page: every game's leader, turn and small chart.
int LeagueIndexHtml(const std::vector<LeagueEntry>& games, std::time_t generated, std::string* html,
                    std::string* error);

}  // namespace hkcmd
