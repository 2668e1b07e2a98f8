// hostkit history: this turn's scores kept in a CSV file in the game
// directory, a line chart of them (SVG) and a standings page (HTML).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "hkcmd/command.h"
#include "hkcmd/csv.h"
#include "hkcmd/files.h"
#include "hkcmd/game.h"
#include "hkcmd/guard.h"
#include "hkcmd/history.h"
#include "kit/core/gamefile.h"
#include "kit/data/loadseq.h"
#include "kit/ext/tally.h"

namespace hkcmd {
namespace {

constexpr int kTechLevels = hostkit::kScoreTechLevels;
constexpr size_t kColumns = 6 + kTechLevels;
constexpr uint32_t kMaxTurn = 65535;
constexpr uint32_t kMaxShips = hostkit::MaxShips;
// The name of the totals row (race 0).
constexpr const char* kTotalName = "total";
// The longest row we write: a 32-byte game name and a 12-byte adjective with
// every byte escaped (4 bytes), quoted and marked (3 each), and numbers of
// 5 + 2 + 3 + 4 + 10 x 3 digits with 15 commas and the line end: 242 bytes.
// 65,535 turns of 12 rows come to 182 MiB; anything larger is not ours.
constexpr uint64_t kMaxHistoryBytes = uint64_t{256} << 20;
// How long a second run waits for the first to finish with the history.
constexpr int kLockSeconds = 10;

// The score column names the formula: a history made before --alt existed
// says "score" and holds the plain one.
std::string HeaderLine(int squared) {
    std::string h = squared ? "game,turn,race,adjective,ships,squared_score"
                            : "game,turn,race,adjective,ships,score";
    for (int t = kTechLevels; t >= 1; --t) h += ",tech" + std::to_string(t);
    return h;
}

const char* FormulaText(int squared) {
    return squared ? "the squares of the hull tech levels (--alt)"
                   : "the plain sum of the hull tech levels";
}

// A decimal number without sign or padding, at most `max`.
int ParseNumber(const std::string& text, uint32_t max, uint32_t* value) {
    if (text.empty() || text.size() > 10) return 0;
    if (text.size() > 1 && text[0] == '0') return 0;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > max) return 0;
    *value = static_cast<uint32_t>(v);
    return 1;
}

std::string RowLine(const HistoryRow& row) {
    std::string line = CsvField(row.Game) + "," + std::to_string(row.Turn) + "," +
                       std::to_string(row.Race) + "," + CsvField(row.Adjective) + "," +
                       std::to_string(row.Ships[0]) + "," + std::to_string(row.Score);
    for (int t = kTechLevels; t >= 1; --t)
        line += "," + std::to_string(row.Ships[static_cast<size_t>(t)]);
    return line;
}

std::string TooLarge(const std::string& path, uint64_t size) {
    return Format("'%s' is %llu bytes, more than a history of %u turns can hold", path.c_str(),
                  static_cast<unsigned long long>(size), kMaxTurn);
}

int RowOrder(const HistoryRow& row) {
    return row.Race == 0 ? 100 : row.Race;  // the totals row closes its turn
}

}  // namespace

int ParseHistory(const std::string& text, std::vector<HistoryRow>* rows, std::string* error,
                 int* squaredOut) {
    rows->clear();
    std::vector<std::vector<std::string>> records;
    if (text.empty()) {
        *error = "the file is empty";
        return 0;
    }
    if (!ReadCsv(text, &records, error)) return 0;
    if (records.empty() || records[0].size() != kColumns) {
        *error = "it is not a navrank history (the first line is not its header)";
        return 0;
    }
    std::string header;
    for (size_t i = 0; i < records[0].size(); ++i) header += (i ? "," : "") + records[0][i];
    int squared = header == HeaderLine(1);
    if (!squared && header != HeaderLine(0)) {
        *error = "it is not a navrank history (the first line is not its header)";
        return 0;
    }
    if (squaredOut) *squaredOut = squared;
    std::set<std::pair<uint32_t, uint32_t>> seen;
    for (size_t n = 1; n < records.size(); ++n) {
        const std::vector<std::string>& f = records[n];
        int line = static_cast<int>(n) + 1;
        if (f.size() != kColumns) {
            *error = Format("line %d: %zu fields, not %zu", line, f.size(), kColumns);
            return 0;
        }
        HistoryRow row;
        row.Game = f[0];
        row.Adjective = f[3];
        uint32_t turn = 0, race = 0, ships = 0, score = 0;
        if (!ParseNumber(f[1], kMaxTurn, &turn) || turn == 0 ||
            !ParseNumber(f[2], hostkit::MaxPlayers, &race) ||
            !ParseNumber(f[4], kMaxShips, &ships) || !ParseNumber(f[5], 0xFFFFFFFFu, &score)) {
            *error = Format(
                "line %d: a turn, race, ship count or score that is not a number in range", line);
            return 0;
        }
        row.Turn = static_cast<int>(turn);
        row.Race = static_cast<int>(race);
        row.Ships[0] = static_cast<uint16_t>(ships);
        row.Score = score;
        uint32_t sum = 0;
        for (int t = kTechLevels; t >= 1; --t) {
            uint32_t count = 0;
            if (!ParseNumber(f[static_cast<size_t>(6 + kTechLevels - t)], kMaxShips, &count)) {
                *error = Format("line %d: a ship count that is not a number in range", line);
                return 0;
            }
            row.Ships[static_cast<size_t>(t)] = static_cast<uint16_t>(count);
            sum += count;
        }
        // Counts of at most 500 each keep the score far from overflowing.
        if (sum != ships || hostkit::ShipCountScore(row.Ships, squared) != score) {
            *error = Format("line %d: the ships by tech level do not add up to its ships and score",
                            line);
            return 0;
        }
        if (race == 0 && row.Adjective != kTotalName) {
            *error = Format("line %d: the totals row is not named '%s'", line, kTotalName);
            return 0;
        }
        if (!seen.insert({turn, race}).second) {
            *error = Format("line %d: turn %u race %u is there twice", line, turn, race);
            return 0;
        }
        rows->push_back(row);
    }
    // Every turn ends in one totals row that matches its races.
    std::map<int, HistoryRow> sums;
    std::set<int> totalled;
    for (const HistoryRow& r : *rows) {
        if (r.Race == 0) {
            totalled.insert(r.Turn);
            continue;
        }
        HistoryRow& s = sums[r.Turn];
        for (size_t t = 0; t <= kTechLevels; ++t)
            s.Ships[t] = static_cast<uint16_t>(s.Ships[t] + r.Ships[t]);
        s.Score += r.Score;
    }
    for (const HistoryRow& r : *rows) {
        if (r.Race != 0) {
            if (!totalled.count(r.Turn)) {
                *error = Format("turn %d has no totals row", r.Turn);
                return 0;
            }
            continue;
        }
        const HistoryRow& s = sums[r.Turn];
        if (s.Ships != r.Ships || s.Score != r.Score) {
            *error = Format("the totals row of turn %d does not match its races", r.Turn);
            return 0;
        }
    }
    return 1;
}

std::string HistoryText(std::vector<HistoryRow> rows, int squared) {
    std::sort(rows.begin(), rows.end(), [](const HistoryRow& a, const HistoryRow& b) {
        return a.Turn != b.Turn ? a.Turn < b.Turn : RowOrder(a) < RowOrder(b);
    });
    std::string out = HeaderLine(squared) + "\n";
    for (const HistoryRow& r : rows) out += RowLine(r) + "\n";
    return out;
}

std::vector<HistoryRow> TurnRows(const Standings& s, int turn, int squared) {
    std::vector<HistoryRow> rows;
    HistoryRow total;
    total.Game = s.GameName;
    total.Turn = turn;
    total.Race = 0;
    total.Adjective = kTotalName;
    total.Ships = s.Totals;
    for (const RaceStanding& r : s.Races) {
        HistoryRow row;
        row.Game = s.GameName;
        row.Turn = turn;
        row.Race = r.Race;
        row.Adjective = r.Adjective;
        row.Ships = r.Ships;
        // From the counts, so the rows hold the history's formula whatever
        // the standings were scored with.
        row.Score = hostkit::ShipCountScore(r.Ships, squared);
        total.Score += row.Score;
        rows.push_back(row);
    }
    rows.push_back(total);
    return rows;
}

namespace {

// Reads the history, refusing at once what is not a regular file (a FIFO
// must not block, a link would be replaced by the rewrite) and, before
// reading a byte, a file larger than any history can be.
int ReadHistoryFile(const std::string& path, std::string* text, int* exists, std::string* error) {
    struct stat st {};
    if (!CheckOutputPath(path, &st, exists, error)) return 0;
    if (!*exists) return 1;
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = Format("unable to read '%s': %s", path.c_str(), strerror(errno));
        return 0;
    }
    auto fail = [&](const std::string& why) {
        *error = why;
        close(fd);
        return 0;
    };
    if (fstat(fd, &st) != 0)
        return fail(Format("unable to read '%s': %s", path.c_str(), strerror(errno)));
    if (!S_ISREG(st.st_mode))
        return fail(Format("unable to write '%s': not a regular file", path.c_str()));
    if (static_cast<uint64_t>(st.st_size) > kMaxHistoryBytes)
        return fail(TooLarge(path, static_cast<uint64_t>(st.st_size)));
    text->reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(Format("unable to read '%s': %s", path.c_str(), strerror(errno)));
        if (n == 0) break;
        text->append(buf, static_cast<size_t>(n));
        // It may grow while it is read.
        if (text->size() > kMaxHistoryBytes) return fail(TooLarge(path, text->size()));
    }
    close(fd);
    return 1;
}

// Refuses a history that was written for another game: another game name,
// or a race named differently.
int CheckSameGame(const std::vector<HistoryRow>& rows, const Standings& s, std::string* error) {
    const GameIdentity here{s.GameName, s.Adjectives};
    for (const HistoryRow& r : rows) {
        std::string why = GameMismatch(here, r.Game, r.Race, r.Adjective);
        if (!why.empty()) {
            *error = "it belongs to another game (" + why + ")";
            return 0;
        }
    }
    return 1;
}

// A file's place: its directory's device and inode and its name, so two
// spellings of one file are seen to be one before anything is written.
struct Place {
    dev_t Dev = 0;
    ino_t Ino = 0;
    std::string Name;
    bool operator==(const Place& o) const { return Dev == o.Dev && Ino == o.Ino && Name == o.Name; }
};

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int PlaceOf(const std::string& dir, const std::string& name, Place* place) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) return 0;
    *place = Place{st.st_dev, st.st_ino, name};
    return 1;
}

// What WriteFileAtomically would refuse or fail on, found before the
// history is touched: not a regular file, or no directory to write it in.
// (A file where a directory should be already fails the lstat.)
int CheckOutputFile(const std::string& path, Place* place, std::string* error) {
    struct stat st {};
    int exists = 0;
    if (!CheckOutputPath(path, &st, &exists, error)) return 0;
    const std::string dir = DirectoryOf(path);
    struct stat ds {};
    if (stat(dir.c_str(), &ds) != 0 || access(dir.c_str(), W_OK) != 0) {
        *error = "unable to write '" + path + "': " + strerror(errno);
        return 0;
    }
    *place = Place{ds.st_dev, ds.st_ino, path.substr(path.rfind('/') + 1)};
    return 1;
}

// The --svg and --html files: each writable, neither the other, and none of
// them the history, its lock or a file of the game.
int CheckOutputs(const std::string& gameDir, const std::string& rootDir, const std::string& svg,
                 const std::string& html, std::string* error) {
    Place game, root;
    const int inGame = PlaceOf(gameDir, kHistoryFileName, &game);
    const int inRoot = !rootDir.empty() && PlaceOf(rootDir, "", &root);
    auto within = [](const Place& p, const Place& dir) {
        return p.Dev == dir.Dev && p.Ino == dir.Ino;
    };
    const std::string* paths[2] = {&svg, &html};
    Place places[2];
    for (int i = 0; i < 2; ++i) {
        const std::string& path = *paths[i];
        if (path.empty()) continue;
        if (!CheckOutputFile(path, &places[i], error)) return 0;
        const Place& p = places[i];
        if (inGame && within(p, game) &&
            (p.Name == kHistoryFileName || p.Name == std::string(kHistoryFileName) + ".lock")) {
            *error = "unable to write '" + path + "': it is the score history";
            return 0;
        }
        if (FindHostFile(p.Name) >= 0 &&
            ((inGame && within(p, game)) || (inRoot && within(p, root)))) {
            *error = "unable to write '" + path + "': it is a file of the game";
            return 0;
        }
    }
    if (!svg.empty() && !html.empty() && places[0] == places[1]) {
        *error = "--svg and --html name one file, '" + html + "'";
        return 0;
    }
    return 1;
}

// A game directory that is missing or unusable is named as such, before its
// lock or history is looked for in it.
int CheckGameDirectory(const std::string& dir, std::string* error) {
    *error = GameDirectoryProblem(dir);
    return error->empty();
}

// Whether this user can take the history's lock: open it, or create it. A
// reader who can do neither (a directory it may not write that has no lock
// yet, or a lock file it may not read) draws without it.
int CanTakeLock(const std::string& lockPath, const std::string& dir) {
    if (faccessat(AT_FDCWD, lockPath.c_str(), R_OK, AT_EACCESS) == 0) return 1;
    if (errno != ENOENT) return 0;
    return faccessat(AT_FDCWD, dir.c_str(), W_OK, AT_EACCESS) == 0;
}

// What killed runs left of the files this run writes. Only under the lock,
// which every run that writes them holds until they are in place.
void RemoveStaleTemporaries(const std::string& svg, const std::string& html) {
    for (const std::string* path : {&svg, &html})
        if (!path->empty()) RemoveStaleTemporaryFiles(*path);
}

// The chart and page of `turn` from `rows`. Neither is flushed to the disk:
// both can be drawn again from the history (hostkit page).
int WriteChartAndPage(const std::vector<HistoryRow>& rows, int turn, const std::string& svg,
                      const std::string& html, std::string* report, std::string* messages) {
    std::string error;
    // Drawn once, for the file and the page.
    std::string chart;
    if (!svg.empty() || !html.empty()) chart = HistoryChartSvg(rows);
    if (!svg.empty()) {
        const std::string file = SvgFileText(chart);
        // A chart that is already there is left alone: a rename over a file
        // costs more than all the drawing.
        if (FileHolds(svg, file)) {
            *report += "chart unchanged in " + svg + "\n";
        } else if (!WriteFileAtomically(svg, file, &error, 0)) {
            *messages += "Error: " + error + "\n";
            return kStatusProblems;
        } else {
            *report += "chart written to " + svg + "\n";
        }
    }
    if (!html.empty()) {
        std::string page;
        if (!StandingsPageHtml(rows, turn, chart, std::time(nullptr), 0, &page, &error)) {
            *messages += "Error: " + error + "\n";
            return kStatusProblems;
        }
        if (FileHolds(html, page)) {
            *report += "page unchanged in " + html + "\n";
        } else if (!WriteFileAtomically(html, page, &error, 0)) {
            *messages += "Error: " + error + "\n";
            return kStatusProblems;
        } else {
            *report += "page written to " + html + "\n";
        }
    }
    return kStatusOk;
}

}  // namespace

namespace {

int RecordTurn(const HistoryRequest& request, std::string* report, std::string* messages) {
    const std::string path = request.GameDir + "/" + kHistoryFileName;
    std::string error;
    if (!CheckGameDirectory(request.GameDir, &error)) {
        *messages += "Error: " + error + "; nothing was recorded\n";
        return kStatusProblems;
    }
    if (!CheckOutputs(request.GameDir, request.RootDir, request.SvgFile, request.HtmlFile,
                      &error)) {
        *messages += "Error: " + error + "; nothing was recorded\n";
        return kStatusProblems;
    }
    // From the read to the rename the history is this run's: a second run
    // would read the old file and rename away this run's turn.
    FileLock lock;
    if (!lock.Acquire(path + ".lock", kLockSeconds, &error)) {
        *messages += "Error: " + error + "; the history was left unchanged\n";
        return kStatusProblems;
    }
    RemoveStaleTemporaryFiles(path);
    RemoveStaleTemporaries(request.SvgFile, request.HtmlFile);
    std::string text;
    int exists = 0;
    if (!ReadHistoryFile(path, &text, &exists, &error)) {
        *messages += "Error: " + error + "; the history was left unchanged\n";
        return kStatusProblems;
    }
    std::vector<HistoryRow> rows;
    int squared = request.Squared;
    if (exists && !ParseHistory(text, &rows, &error, &squared)) {
        *messages += "Error: '" + path + "' is damaged: " + error + "; it was left unchanged\n";
        return kStatusProblems;
    }
    if (squared != request.Squared) {
        *messages += "Error: '" + path + "' was not changed: it holds " + FormulaText(squared) +
                     "; record " + (squared ? "with --alt" : "without --alt") + "\n";
        return kStatusProblems;
    }

    Standings s;
    if (LoadStandings(request.GameDir, request.RootDir, squared, &s, messages) != kStatusOk) {
        *messages += "Error: the game could not be loaded; the history was left unchanged\n";
        return kStatusProblems;
    }
    int turn = request.Turn;
    const char* turnFile = hostkit::LoadSteps[hostkit::LOAD_STEP_NEXTTURN].File;
    if (s.HasTurn) {
        if (turn != 0 && turn != s.Turn) {
            *messages +=
                Format("Error: --turn %d does not match turn %d of %s\n", turn, s.Turn, turnFile);
            return kStatusProblems;
        }
        turn = s.Turn;
        if (turn == 0) {
            *messages +=
                Format("Error: %s gives turn 0; the history was left unchanged\n", turnFile);
            return kStatusProblems;
        }
    } else if (turn == 0) {
        *messages += Format("Error: %s is missing: give the turn number with --turn N\n", turnFile);
        return kStatusProblems;
    }
    if (exists && !CheckSameGame(rows, s, &error)) {
        *messages += "Error: '" + path + "' was not changed: " + error + "\n";
        return kStatusProblems;
    }

    bool replaced = false;
    std::vector<HistoryRow> kept;
    for (const HistoryRow& r : rows) {
        if (r.Turn == turn)
            replaced = true;
        else
            kept.push_back(r);
    }
    for (const HistoryRow& r : TurnRows(s, turn, squared)) kept.push_back(r);
    const std::string updated = HistoryText(kept, squared);
    // A turn recorded again as it was leaves the file as it is: no rewrite,
    // no flush, the same bytes on the disk.
    const bool unchanged = exists && updated == text;
    if (!unchanged && !WriteFileAtomically(path, updated, &error)) {
        *messages += "Error: " + error + "; the previous history was kept\n";
        return kStatusProblems;
    }
    std::set<int> turns;
    for (const HistoryRow& r : kept) turns.insert(r.Turn);
    *report += Format("turn %d %s in %s (%zu turn%s in all)\n", turn,
                      unchanged  ? "unchanged"
                      : replaced ? "replaced"
                                 : "recorded",
                      path.c_str(), turns.size(), turns.size() == 1 ? "" : "s");
    return WriteChartAndPage(kept, turn, request.SvgFile, request.HtmlFile, report, messages);
}

}  // namespace

int History(const HistoryRequest& request, std::string* report, std::string* messages) {
    std::string text;
    const int status = RecordTurn(request, report, &text);
    // Another game's names come from the history's bytes.
    *messages += request.MessagesToTerminal ? TerminalText(text) : text;
    return status;
}

int HistoryOfGames(const std::vector<std::string>& gameDirs, const HistoryRequest& request,
                   const HistoryOutput& output) {
    int status = kStatusOk;
    for (const std::string& dir : gameDirs) {
        HistoryRequest one = request;
        one.GameDir = dir;
        std::string report, text, messages;
        if (History(one, &report, &text) != kStatusOk) status = kStatusProblems;
        if (gameDirs.size() == 1)
            messages.swap(text);
        else
            AddMessagesOf(dir, text, &messages);
        output(report, messages);
    }
    return status;
}

int Page(const PageRequest& request, std::string* report, std::string* messages) {
    const std::string path = request.GameDir + "/" + kHistoryFileName;
    std::string error;
    auto fail = [&](const std::string& why) {
        *messages += "Error: " + why + "\n";
        return kStatusProblems;
    };
    if (!CheckGameDirectory(request.GameDir, &error)) return fail(error);
    if (!CheckOutputs(request.GameDir, "", request.SvgFile, request.HtmlFile, &error))
        return fail(error);
    // No lock file is made where there is no history to draw.
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 && errno == ENOENT)
        return fail("there is no history in '" + request.GameDir +
                    "': hostkit history records one");
    // Held until the files are written, so a page never overwrites a newer
    // one. Without it the history still reads whole (it is only ever
    // replaced by a rename); what a reader who cannot lock it gives up is
    // that order, which matters only where its files are a history run's.
    FileLock lock;
    const std::string lockPath = path + ".lock";
    const int locked = CanTakeLock(lockPath, request.GameDir);
    if (locked && !lock.Acquire(lockPath, kLockSeconds, &error)) return fail(error);
    if (locked) RemoveStaleTemporaries(request.SvgFile, request.HtmlFile);
    std::string text;
    int exists = 0;
    if (!ReadHistoryFile(path, &text, &exists, &error)) return fail(error);
    if (!exists)
        return fail("there is no history in '" + request.GameDir +
                    "': hostkit history records one");
    std::vector<HistoryRow> rows;
    if (!ParseHistory(text, &rows, &error)) return fail("'" + path + "' is damaged: " + error);
    if (rows.empty()) return fail("'" + path + "' holds no turn yet");
    int last = 0;
    for (const HistoryRow& r : rows) last = std::max(last, r.Turn);
    return WriteChartAndPage(rows, last, request.SvgFile, request.HtmlFile, report, messages);
}

int ReadGameHistory(const std::string& gameDir, std::vector<HistoryRow>* rows, int* exists,
                    std::string* error) {
    const std::string path = gameDir + "/" + kHistoryFileName;
    std::string text;
    rows->clear();
    if (!ReadHistoryFile(path, &text, exists, error)) return 0;
    if (*exists && !ParseHistory(text, rows, error)) {
        *error = "'" + path + "' is damaged: " + *error;
        return 0;
    }
    return 1;
}

int IsHistoryOfGame(const std::vector<HistoryRow>& rows, const Standings& standings,
                    std::string* error) {
    return CheckSameGame(rows, standings, error);
}

}  // namespace hkcmd
