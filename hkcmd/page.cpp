// The standings page and the league index, rendered from the templates in
// hkcmd/templates/ (built into the program). Mustache escapes every value
// but the chart, which the DOM that drew it has escaped already.
#include <kainjow/mustache.hpp>

#include <algorithm>
#include <map>

#include "hkcmd/history.h"
#include "hkcmd/pagetemplates.h"

namespace hkcmd {
namespace {

namespace mu = kainjow::mustache;

// Parsed once per process: a league renders one page per game.
int Render(std::string_view source, const mu::data& values, std::string* out, std::string* error) {
    static std::map<const char*, mu::mustache> parsed;
    auto it = parsed.find(source.data());
    if (it == parsed.end()) it = parsed.emplace(source.data(), std::string(source)).first;
    mu::mustache& page = it->second;
    out->clear();
    if (page.is_valid()) page.render(values, [out](const std::string& piece) { *out += piece; });
    if (!page.is_valid()) {
        *error = "the page template is broken: " + page.error_message();
        return 0;
    }
    return 1;
}

// Values go in by move: the library's own setters copy whole trees.
void Put(mu::data* values, const std::string& key, mu::data value) {
    (*values)[key] = std::move(value);
}

mu::data Common(std::time_t generated) {
    mu::data values;
    Put(&values, "style", std::string(kStyleTemplate));
    Put(&values, "generated", UtcTimeText(generated));
    return values;
}

}  // namespace

std::string UtcTimeText(std::time_t time) {
    std::tm utc{};
    char text[32] = "";
    if (gmtime_r(&time, &utc)) strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::vector<RaceStanding> TurnStandings(const std::vector<HistoryRow>& rows, int turn) {
    std::vector<RaceStanding> table;
    for (const HistoryRow& r : rows) {
        if (r.Turn != turn || r.Race == 0) continue;
        RaceStanding line;
        line.Race = r.Race;
        line.Adjective = r.Adjective;
        line.Ships = r.Ships;
        line.Score = r.Score;
        table.push_back(line);
    }
    RankStandings(&table);
    std::sort(table.begin(), table.end(), [](const RaceStanding& a, const RaceStanding& b) {
        return a.Rank != b.Rank ? a.Rank < b.Rank : a.Race < b.Race;
    });
    return table;
}

int StandingsPageHtml(const std::vector<HistoryRow>& rows, int turn, const std::string& chart,
                      std::time_t generated, int inLeague, std::string* html, std::string* error,
                      const std::string& place) {
    // The previous turn recorded before this one, and its scores.
    int previous = 0;
    std::string game;
    for (const HistoryRow& r : rows) {
        if (r.Turn < turn && r.Turn > previous) previous = r.Turn;
        if (r.Turn == turn) game = r.Game;
    }
    std::map<int, uint32_t> before;
    for (const HistoryRow& r : rows)
        if (r.Turn == previous && r.Race != 0) before[r.Race] = r.Score;

    mu::data races{mu::data::type::list};
    for (const RaceStanding& r : TurnStandings(rows, turn)) {
        std::string change = "\xE2\x80\x93";  // an en dash: no earlier turn to compare with
        bool up = false, down = false;
        if (previous != 0) {
            auto it = before.find(r.Race);
            if (it == before.end()) {
                change = "new";
            } else if (r.Score > it->second) {
                change = "+" + std::to_string(r.Score - it->second);
                up = true;
            } else if (r.Score < it->second) {
                change = "\xE2\x88\x92" + std::to_string(it->second - r.Score);  // a minus sign
                down = true;
            } else {
                change = "0";
            }
        }
        mu::data line;
        Put(&line, "race", std::to_string(r.Race));
        Put(&line, "rank", std::to_string(r.Rank));
        Put(&line, "adjective", MarkupText(r.Adjective));
        Put(&line, "ships", std::to_string(r.Ships[0]));
        Put(&line, "score", std::to_string(r.Score));
        Put(&line, "change", change);
        Put(&line, "up", up);
        Put(&line, "down", down);
        races.push_back(line);
    }
    mu::data values = Common(generated);
    Put(&values, "turn", std::to_string(turn));
    // The title tells pages apart in a browser's tabs.
    std::string title = MarkupText(game);
    if (!place.empty()) {
        Put(&values, "place", MarkupText(place));
        title = title.empty() ? MarkupText(place) : title + " (" + MarkupText(place) + ")";
    }
    title += (title.empty() ? "Standings after turn " : ": standings after turn ") +
             std::to_string(turn);
    Put(&values, "title", title);
    Put(&values, "game", MarkupText(game));
    Put(&values, "league", inLeague != 0);
    Put(&values, "races", std::move(races));
    Put(&values, "chart", chart);
    Put(&values, "since",
        previous ? "turn " + std::to_string(previous) : std::string("no earlier turn recorded"));
    return Render(kStandingsTemplate, values, html, error);
}

int LeagueIndexHtml(const std::vector<LeagueEntry>& games, std::time_t generated, std::string* html,
                    std::string* error) {
    mu::data entries{mu::data::type::list};
    size_t failed = 0;
    for (const LeagueEntry& g : games) {
        mu::data entry;
        Put(&entry, "dir", MarkupText(g.Dir));
        const bool ok = !g.Page.empty();
        Put(&entry, "ok", ok);
        if (!ok) {
            ++failed;
            Put(&entry, "reason", MarkupText(g.Reason));
            entries.push_back(entry);
            continue;
        }
        Put(&entry, "page", g.Page);
        Put(&entry, "game", MarkupText(g.Game));
        Put(&entry, "turn", std::to_string(g.Turn));
        Put(&entry, "chart", g.Chart);
        Put(&entry, "hasLeader", !g.Leaders.empty());
        Put(&entry, "leaderLabel", std::string(g.Leaders.size() > 1 ? "Leaders" : "Leader"));
        mu::data leaders{mu::data::type::list};
        for (size_t i = 0; i < g.Leaders.size(); ++i) {
            mu::data leader;
            Put(&leader, "race", std::to_string(g.Leaders[i].Race));
            Put(&leader, "adjective", MarkupText(g.Leaders[i].Adjective));
            Put(&leader, "last", i + 1 == g.Leaders.size());
            leaders.push_back(leader);
        }
        Put(&entry, "leaders", std::move(leaders));
        Put(&entry, "score",
            g.Leaders.empty() ? std::string() : std::to_string(g.Leaders[0].Score));
        entries.push_back(entry);
    }
    std::string count = std::to_string(games.size()) + (games.size() == 1 ? " game" : " games");
    if (failed) count += ", " + std::to_string(failed) + " not read";
    mu::data values = Common(generated);
    Put(&values, "count", count);
    Put(&values, "games", std::move(entries));
    return Render(kLeagueTemplate, values, html, error);
}

}  // namespace hkcmd
