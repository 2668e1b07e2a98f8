// hostkit league: a standings page per game and an index page of them all,
// written into one directory. Each game is loaded on a fresh kit; one that
// fails is named on the index and the others are written all the same.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <set>

#include "hkcmd/command.h"
#include "hkcmd/files.h"
#include "hkcmd/game.h"
#include "hkcmd/guard.h"
#include "hkcmd/history.h"
#include "kit/core/message.h"
#include "kit/data/loadseq.h"

namespace hkcmd {
namespace {

// Without trailing slashes, so a link to a directory is seen as the link.
std::string Trimmed(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

int CheckOutDir(const std::string& dir, std::string* error) {
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) {
        *error = "cannot use '" + dir + "' for the pages: " + strerror(errno);
        return 0;
    }
    if (S_ISLNK(st.st_mode)) {
        *error = "'" + dir + "' is a symbolic link; give the directory it names";
        return 0;
    }
    if (!S_ISDIR(st.st_mode)) {
        *error = "'" + dir + "' is not a directory";
        return 0;
    }
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        *error = "cannot write in '" + dir + "': " + strerror(errno);
        return 0;
    }
    return 1;
}

// The reason the kit gives for a game it could not load: its first error,
// else its first message.
std::string FirstReason(const std::string& kitMessages) {
    std::vector<std::string> lines;
    hostkit::ForEachMessageLine(
        kitMessages.data(), kitMessages.size(),
        [](void* context, const char* line, size_t length) {
            static_cast<std::vector<std::string>*>(context)->emplace_back(line, length);
        },
        &lines);
    for (const std::string& line : lines)
        if (line.rfind("Error: ", 0) == 0) return line.substr(7);
    return lines.empty() ? std::string() : lines.front();
}

}  // namespace

std::string LeaguePageName(const std::string& gameDir, std::set<std::string>* taken) {
    std::string base = Trimmed(gameDir);
    if (size_t slash = base.rfind('/'); slash != std::string::npos && base.size() > 1)
        base.erase(0, slash + 1);
    // Kept to letters, digits and - _ . so the index links it without quoting.
    for (char& c : base) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!plain) c = '_';
    }
    // No hidden file, and the index keeps its own name.
    if (base.empty() || base[0] == '.' || base == "index") base = "game" + base;
    // Room for the number and the suffix within a file name's 255 bytes.
    if (base.size() > 200) base.resize(200);
    std::string name = base + ".html";
    for (int n = 2; !taken->insert(name).second; ++n)
        name = base + "-" + std::to_string(n) + ".html";
    return name;
}

std::vector<LeaguePlace> LeaguePlaces(const std::vector<std::string>& gameDirs) {
    // Each directory's parts, "." and empty ones left out.
    std::vector<std::vector<std::string>> parts;
    for (const std::string& dir : gameDirs) {
        std::vector<std::string> list;
        for (size_t start = 0; start <= dir.size();) {
            size_t end = std::min(dir.find('/', start), dir.size());
            std::string part = dir.substr(start, end - start);
            if (!part.empty() && part != ".") list.push_back(part);
            start = end + 1;
        }
        parts.push_back(list);
    }
    auto tail = [&](size_t i, size_t count, const char* joint) {
        std::string text;
        for (size_t k = parts[i].size() - count; k < parts[i].size(); ++k)
            text += (text.empty() ? "" : joint) + parts[i][k];
        return text;
    };
    // One part each to begin with; every game whose tail another game shares
    // takes one part more, while it has one.
    std::vector<size_t> counts;
    counts.reserve(parts.size());
    for (const auto& list : parts) counts.push_back(std::min<size_t>(list.size(), 1));
    for (bool longer = true; longer;) {
        longer = false;
        std::map<std::string, std::vector<size_t>> byTail;
        for (size_t i = 0; i < parts.size(); ++i) byTail[tail(i, counts[i], "/")].push_back(i);
        for (const auto& [text, games] : byTail) {
            if (games.size() < 2) continue;
            for (size_t i : games) {
                if (counts[i] < parts[i].size()) {
                    ++counts[i];
                    longer = true;
                }
            }
        }
    }
    std::set<std::string> taken;
    std::vector<LeaguePlace> out;
    for (size_t i = 0; i < parts.size(); ++i) {
        LeaguePlace place;
        // A directory without a name of its own ("." or "/") is named as given.
        place.Place = counts[i] ? tail(i, counts[i], "/") : gameDirs[i];
        place.Page = LeaguePageName(counts[i] ? tail(i, counts[i], "-") : gameDirs[i], &taken);
        out.push_back(place);
    }
    return out;
}

int League(const LeagueRequest& request, std::string* report, std::string* messages) {
    // A file-size limit must end in an error message, not in a killed process.
    signal(SIGXFSZ, SIG_IGN);
    const std::string outDir = Trimmed(request.OutDir);
    std::string error;
    if (!CheckOutDir(outDir, &error)) {
        *messages += "Error: " + error + "; nothing was written\n";
        return kStatusProblems;
    }
    const std::time_t now = std::time(nullptr);
    // Names are given before any game is read, so a game that fails this time
    // does not hand its page's name to another.
    const std::vector<LeaguePlace> places = LeaguePlaces(request.GameDirs);
    std::vector<LeagueEntry> entries;
    for (size_t i = 0; i < request.GameDirs.size(); ++i) {
        LeagueEntry entry;
        entry.Dir = request.GameDirs[i];
        entry.Page = places[i].Page;
        entries.push_back(entry);
    }

    int status = kStatusOk;
    for (size_t i = 0; i < entries.size(); ++i) {
        LeagueEntry& entry = entries[i];
        const std::string& dir = entry.Dir;
        const std::string page = entry.Page;
        entry.Page.clear();
        auto fail = [&](const std::string& why) {
            // Control bytes show on the index as their glyphs, as on a terminal.
            entry.Reason = TerminalText(why);
            for (const std::string& piece :
                 {std::string("Error: "), dir, std::string(": "), why, std::string("\n")})
                *messages += piece;
            status = kStatusProblems;
        };
        std::vector<HistoryRow> rows;
        int exists = 0;
        error = GameDirectoryProblem(dir);
        if (!error.empty() || !ReadGameHistory(dir, &rows, &exists, &error)) {
            fail(error);
            continue;
        }
        Standings standings;
        std::string kitMessages;
        const int loaded = LoadStandings(dir, request.RootDir, 0, &standings, &kitMessages);
        AddMessagesOf(dir, kitMessages, messages);
        if (loaded != kStatusOk) {
            const std::string why = FirstReason(kitMessages);
            fail("the game could not be loaded" + (why.empty() ? "" : ": " + why));
            continue;
        }
        if (exists && !IsHistoryOfGame(rows, standings, &error)) {
            fail(std::string("its ") + kHistoryFileName + " was not used: " + error);
            continue;
        }
        // This turn as history would record it, the turns before from the file.
        const char* turnFile = hostkit::LoadSteps[hostkit::LOAD_STEP_NEXTTURN].File;
        int turn = 0;
        if (standings.HasTurn) {
            turn = standings.Turn;
            if (turn == 0) {
                fail(std::string(turnFile) + " gives turn 0");
                continue;
            }
            std::erase_if(rows, [&](const HistoryRow& r) { return r.Turn == turn; });
            for (const HistoryRow& r : TurnRows(standings, turn)) rows.push_back(r);
        } else if (!rows.empty()) {
            for (const HistoryRow& r : rows) turn = std::max(turn, r.Turn);
        } else {
            fail(std::string(turnFile) + " is missing and no turn is recorded");
            continue;
        }

        std::string html;
        std::string path = outDir;
        path += '/';
        path += page;
        if (!StandingsPageHtml(rows, turn, HistoryChartSvg(rows), now, 1, &html, &error,
                               places[i].Place) ||
            !WriteFileAtomically(path, html, &error)) {
            fail(error);
            continue;
        }
        for (const std::string& piece :
             {std::string("page of "), dir, std::string(" written to "), path, std::string("\n")})
            *report += piece;
        entry.Page = page;
        entry.Game = standings.GameName;
        entry.Turn = turn;
        entry.Chart = HistoryChartSvg(rows, CHART_SMALL);
        for (const RaceStanding& r : TurnStandings(rows, turn))
            if (r.Rank == 1) entry.Leaders.push_back(r);
    }

    std::string index;
    const std::string path = outDir + "/index.html";
    if (!LeagueIndexHtml(entries, now, &index, &error) ||
        !WriteFileAtomically(path, index, &error)) {
        *messages += "Error: " + error + "\n";
        return kStatusProblems;
    }
    *report += "index written to " + path + "\n";
    return status;
}

}  // namespace hkcmd
