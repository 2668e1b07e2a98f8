// The score history of hostkit history: its rows, the CSV file, the chart
// and the standings page.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "hostkit/command.h"

namespace hkcmd {

// One line of the history: a race's tally at one turn, or (race 0) the
// turn's totals.
struct HistoryRow {
    std::string Game;                  // the game name, UTF-8
    int Turn = 0;                      // 1 to 65535
    int Race = 0;                      // 1 to 11; 0 for the totals
    std::string Adjective;             // UTF-8; "total" for the totals
    std::array<uint16_t, 11> Ships{};  // [0] all, [t] hull tech level t
    uint32_t Score = 0;                // the sum of the tech levels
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
// The standings recorded for `turn`, ranked: what the page shows when the
// game itself is not loaded.
Standings StandingsOfTurn(const std::vector<HistoryRow>& rows, int turn);

// Text for XML and HTML: markup characters as entities, control bytes as
// U+FFFD.
std::string XmlText(const std::string& utf8);
// Each race's score over the turns as an SVG line chart; `standalone` adds
// the XML declaration for a file of its own.
std::string HistoryChartSvg(const std::vector<HistoryRow>& rows, int standalone);
// The standings page of `turn`: the table with ranks and the change since
// the previous turn recorded, and the chart; one file, nothing fetched.
std::string StandingsPageHtml(const std::vector<HistoryRow>& rows, const Standings& standings,
                              int turn);

}  // namespace hkcmd
