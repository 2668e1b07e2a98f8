// The history's CSV reader and writer. Byte 0 picks what the rest is:
// 0, a history file: read without a crash; what was read, written and read
//    again is the same rows, formula and text;
// 1, any CSV: every field written back and read again is the same;
// 2, a game name and an adjective (byte 1 the name's length): written in a
//    turn and read back byte for byte.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "hkcmd/csv.h"
#include "hkcmd/history.h"

namespace {

using hkcmd::HistoryRow;

bool Same(const HistoryRow& a, const HistoryRow& b) {
    return a.Game == b.Game && a.Turn == b.Turn && a.Race == b.Race && a.Adjective == b.Adjective &&
           a.Ships == b.Ships && a.Score == b.Score;
}

bool SameRows(const std::vector<HistoryRow>& a, const std::vector<HistoryRow>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!Same(a[i], b[i])) return false;
    return true;
}

// The writer's order: by turn, the totals row last.
void SortRows(std::vector<HistoryRow>* rows) {
    std::sort(rows->begin(), rows->end(), [](const HistoryRow& a, const HistoryRow& b) {
        int ra = a.Race == 0 ? 100 : a.Race, rb = b.Race == 0 ? 100 : b.Race;
        return a.Turn != b.Turn ? a.Turn < b.Turn : ra < rb;
    });
}

void History(const std::string& text) {
    std::vector<HistoryRow> rows;
    std::string error;
    int squared = -1;
    if (!hkcmd::ParseHistory(text, &rows, &error, &squared)) {
        if (error.empty()) __builtin_trap();
        return;
    }
    if (squared != 0 && squared != 1) __builtin_trap();
    const std::string written = hkcmd::HistoryText(rows, squared);
    std::vector<HistoryRow> again;
    int squaredAgain = -1;
    if (!hkcmd::ParseHistory(written, &again, &error, &squaredAgain) || squaredAgain != squared)
        __builtin_trap();
    SortRows(&rows);
    if (!SameRows(rows, again)) __builtin_trap();
    if (hkcmd::HistoryText(again, squared) != written) __builtin_trap();
}

void Csv(const std::string& text) {
    std::vector<std::vector<std::string>> records;
    std::string error;
    if (!hkcmd::ReadCsv(text, &records, &error)) return;
    std::string written;
    for (const auto& record : records) {
        for (size_t i = 0; i < record.size(); ++i)
            written += (i ? "," : "") + hkcmd::CsvField(record[i]);
        written += "\n";
    }
    std::vector<std::vector<std::string>> again;
    if (!hkcmd::ReadCsv(written, &again, &error) || again != records) __builtin_trap();
}

void Names(const std::string& game, const std::string& adjective) {
    HistoryRow race;
    race.Game = game;
    race.Turn = 7;
    race.Race = 3;
    race.Adjective = adjective;
    race.Ships[0] = 2;
    race.Ships[4] = 2;
    race.Score = 8;
    HistoryRow total = race;
    total.Race = 0;
    total.Adjective = "total";
    std::vector<HistoryRow> rows = {race, total};
    std::vector<HistoryRow> read;
    std::string error;
    if (!hkcmd::ParseHistory(hkcmd::HistoryText(rows), &read, &error) || !SameRows(rows, read))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0: History(rest); break;
        case 1: Csv(rest); break;
        default: {
            if (rest.empty()) {
                Names("", "");
                break;
            }
            const size_t length = std::min<size_t>(static_cast<uint8_t>(rest[0]), rest.size() - 1);
            Names(rest.substr(1, length), rest.substr(1 + length));
        }
    }
    return 0;
}
