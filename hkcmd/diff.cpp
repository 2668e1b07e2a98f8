// hostkit diff: what changed between two turns of one game.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "hkcmd/command.h"
#include "hkcmd/game.h"
#include "hkcmd/guard.h"
#include "hkcmd/json.h"
#include "kit/core/cp437.h"
#include "kit/core/limits.h"
#include "kit/data/hostio.h"
#include "kit/data/hullspec.h"
#include "kit/data/loadseq.h"
#include "kit/data/mines.h"
#include "kit/data/planet.h"
#include "kit/data/planetnm.h"
#include "kit/data/ship.h"
#include "kit/data/starbase.h"
#include "kit/ext/report.h"
#include "kit/ext/tally.h"

using namespace hostkit;

namespace hkcmd {
namespace {

struct ShipState {
    uint16_t Number = 0;
    uint32_t Owner = 0;
    uint16_t Hull = 0;
    uint16_t X = 0;
    uint16_t Y = 0;
    std::string HullName;  // UTF-8; empty for a hull outside 1 to 105
};

struct MinefieldState {
    uint16_t Number = 0;
    uint32_t Owner = 0;
    uint16_t X = 0;
    uint16_t Y = 0;
    uint32_t Units = 0;
    int Web = 0;
};

// What one turn holds that a comparison needs, copied out of the kit before
// the other turn replaces it.
struct TurnState {
    GameIdentity Game;
    int HasTurn = 0;
    int Turn = 0;
    std::vector<ShipState> Ships;                     // in use, by number
    std::array<uint32_t, PlanetSlots> PlanetOwner{};  // 0: unowned or not on the map
    std::array<std::string, PlanetSlots> PlanetNames;
    std::array<uint32_t, StarbaseSlots> StarbaseOwner{};  // 0: no starbase
    std::vector<MinefieldState> Minefields;               // present, by number
    ScoreTally Tally;                                     // the plain formula
};

// A fixed-width field without its padding, as UTF-8.
std::string FieldText(const char* field, size_t width) {
    std::string text(Cp437Utf8Size(width), '\0');
    text.resize(Cp437FieldToUtf8(field, width, text.data(), text.size()));
    return text;
}

void Capture(TurnState* t) {
    t->Game = LoadedGameIdentity();
    t->HasTurn = !TurnHeaderMissing;
    t->Turn = TurnHeaderMissing ? 0 : GetTurnNumber();
    for (uint16_t s = 1; s <= MaxShips; ++s) {
        if (!IsShipInUse(s)) continue;
        ShipState ship;
        ship.Number = s;
        ship.Owner = ShipOwner(s);
        ship.Hull = ShipHull(s);
        ship.X = ShipX(s);
        ship.Y = ShipY(s);
        if (ship.Hull >= 1 && ship.Hull <= MaxHulls) {
            char name[32];
            ship.HullName = FieldText(HullName(ship.Hull, name), 30);
        }
        t->Ships.push_back(ship);
    }
    const PlanetNameField* names = PlanetNameTable();
    for (uint16_t p = 1; p <= MaxPlanets; ++p) {
        t->PlanetNames[p] = FieldText(names[p], PlanetNameLength);
        if (IsPlanetPresent(p)) t->PlanetOwner[p] = PlanetOwner(p);
    }
    for (uint16_t b = 1; b <= MaxStarbases; ++b)
        if (HasStarbase(b)) t->StarbaseOwner[b] = StarbaseOwner(b);
    for (uint16_t m = 1; m <= MaxMinefields; ++m) {
        if (!IsMinefieldPresent(m)) continue;
        t->Minefields.push_back({m, MinefieldOwner(m), MinefieldX(m), MinefieldY(m),
                                 MinefieldUnits(m), IsWebMinefield(m)});
    }
    t->Tally = TallyShips(0);
    ReportLeftOutShips(t->Tally);
}

int LoadTurn(const std::string& dir, const std::string& root, TurnState* out,
             std::string* messages) {
    std::string text;
    RestartKit(dir, root);
    int ok = RunGuarded(
        [&] {
            if (!LoadGlobalData() || !LoadGameData()) return 0;
            Capture(out);
            return 1;
        },
        &text);
    RestartKitWithoutGame();
    AddMessagesOf(dir, text, messages);
    if (ok == 1) return 1;
    *messages += "Error: the game in '" + dir + "' could not be loaded; nothing compared\n";
    return 0;
}

// ---- The changes -------------------------------------------------------------

struct OwnerChange {
    uint16_t Number = 0;
    uint32_t Old = 0;
    uint32_t New = 0;
};

struct ShipOwnerChange {
    ShipState Ship;  // as in the new turn
    uint32_t OldOwner = 0;
};

struct RaceSummary {
    int Race = 0;
    std::array<long, 2> Ships{};    // old, new
    std::array<long, 2> Planets{};  // old, new
    std::array<long, 2> Score{};    // old, new
};

struct Changes {
    std::vector<ShipState> Appeared;
    std::vector<ShipState> Disappeared;
    std::vector<ShipOwnerChange> ChangedOwner;
    std::vector<OwnerChange> Planets;
    std::vector<OwnerChange> Starbases;
    std::vector<MinefieldState> Laid;
    std::vector<MinefieldState> Swept;
    std::vector<RaceSummary> Races;
};

// Ships and minefields by slot number.
static_assert(ShipSlots == MinefieldSlots);
template <class T>
std::array<const T*, ShipSlots> ByNumber(const std::vector<T>& items) {
    std::array<const T*, ShipSlots> index{};
    for (const T& item : items) index[item.Number] = &item;
    return index;
}

Changes Compare(const TurnState& before, const TurnState& after) {
    Changes c;
    // A slot whose hull changed was emptied and built again: another ship.
    const auto oldShips = ByNumber(before.Ships);
    const auto newShips = ByNumber(after.Ships);
    for (const ShipState& o : before.Ships) {
        const ShipState* n = newShips[o.Number];
        if (!n || n->Hull != o.Hull) c.Disappeared.push_back(o);
    }
    for (const ShipState& n : after.Ships) {
        const ShipState* o = oldShips[n.Number];
        if (!o || o->Hull != n.Hull)
            c.Appeared.push_back(n);
        else if (o->Owner != n.Owner)
            c.ChangedOwner.push_back({n, o->Owner});
    }
    for (uint16_t p = 1; p <= MaxPlanets; ++p)
        if (before.PlanetOwner[p] != after.PlanetOwner[p])
            c.Planets.push_back({p, before.PlanetOwner[p], after.PlanetOwner[p]});
    for (uint16_t b = 1; b <= MaxStarbases; ++b)
        if (before.StarbaseOwner[b] != after.StarbaseOwner[b])
            c.Starbases.push_back({b, before.StarbaseOwner[b], after.StarbaseOwner[b]});
    // Fields shrink every turn; only a field that is new (or now another
    // owner's, or elsewhere) counts as laid, and one that is gone as swept.
    auto sameField = [](const MinefieldState& a, const MinefieldState& b) {
        return a.Owner == b.Owner && a.X == b.X && a.Y == b.Y;
    };
    const auto oldFields = ByNumber(before.Minefields);
    const auto newFields = ByNumber(after.Minefields);
    for (const MinefieldState& o : before.Minefields) {
        const MinefieldState* n = newFields[o.Number];
        if (!n || !sameField(o, *n)) c.Swept.push_back(o);
    }
    for (const MinefieldState& n : after.Minefields) {
        const MinefieldState* o = oldFields[n.Number];
        if (!o || !sameField(*o, n)) c.Laid.push_back(n);
    }
    const TurnState* turns[2] = {&before, &after};
    for (int r = 1; r <= kScoreRaces; ++r) {
        RaceSummary s;
        s.Race = r;
        const size_t race = static_cast<size_t>(r);
        for (size_t k = 0; k < 2; ++k) {
            s.Ships[k] = turns[k]->Tally.ShipCount[race][0];
            s.Score[k] = turns[k]->Tally.RaceScore[race];
            for (uint16_t p = 1; p <= MaxPlanets; ++p)
                if (turns[k]->PlanetOwner[p] == race) ++s.Planets[k];
        }
        if (s.Ships[0] || s.Ships[1] || s.Planets[0] || s.Planets[1] || s.Score[0] || s.Score[1])
            c.Races.push_back(s);
    }
    return c;
}

// ---- Text ------------------------------------------------------------------

int IsRace(uint32_t owner) { return owner >= 1 && owner <= static_cast<uint32_t>(kScoreRaces); }

// A race by its adjective; a player number the game has no race for by
// number; 0 as none.
std::string OwnerText(const GameIdentity& game, uint32_t owner) {
    if (owner == 0) return "none";
    if (IsRace(owner)) return game.Adjectives[owner];
    return Format("player %lu", static_cast<unsigned long>(owner));
}

std::string HullText(const ShipState& s) {
    if (s.HullName.empty()) return Format("hull %u", s.Hull);
    return s.HullName + Format(" (hull %u)", s.Hull);
}

std::string Change(long before, long after) {
    return Format("%ld -> %ld (%+ld)", before, after, after - before);
}

std::string TurnText(const TurnState& t) {
    return t.HasTurn ? Format("turn %d", t.Turn) : std::string("a turn without nextturn.hst");
}

template <class T, class F>
void Section(std::string* out, const char* title, const std::vector<T>& items, F line) {
    *out += Format("%s: %zu\n", title, items.size());
    for (const T& item : items) *out += "  " + line(item) + "\n";
}

std::string ChangesText(const TurnState& before, const TurnState& after, const Changes& c) {
    const GameIdentity& g = after.Game;
    std::string out = g.Name + ": " + TurnText(before) + " -> " + TurnText(after) + "\n";
    auto ship = [&](const ShipState& s) {
        return Format("ship %u: ", s.Number) + OwnerText(g, s.Owner) + " " + HullText(s) +
               Format(" at (%u, %u)", s.X, s.Y);
    };
    Section(&out, "ships appeared", c.Appeared, ship);
    Section(&out, "ships disappeared", c.Disappeared, ship);
    Section(&out, "ships that changed owner", c.ChangedOwner, [&](const ShipOwnerChange& s) {
        return Format("ship %u: ", s.Ship.Number) + HullText(s.Ship) +
               Format(" at (%u, %u), ", s.Ship.X, s.Ship.Y) + OwnerText(g, s.OldOwner) + " -> " +
               OwnerText(g, s.Ship.Owner);
    });
    auto owner = [&](const char* what) {
        return [&, what](const OwnerChange& o) {
            return Format("%s %u (", what, o.Number) + after.PlanetNames[o.Number] +
                   "): " + OwnerText(g, o.Old) + " -> " + OwnerText(g, o.New);
        };
    };
    Section(&out, "planets that changed owner", c.Planets, owner("planet"));
    Section(&out, "starbases that changed owner", c.Starbases, owner("starbase"));
    auto field = [&](const MinefieldState& m) {
        return Format("minefield %u: ", m.Number) + OwnerText(g, m.Owner) +
               Format(" at (%u, %u), %lu units%s", m.X, m.Y, static_cast<unsigned long>(m.Units),
                      m.Web ? ", web" : "");
    };
    Section(&out, "minefields laid", c.Laid, field);
    Section(&out, "minefields swept", c.Swept, field);
    Section(&out, "races", c.Races, [&](const RaceSummary& r) {
        return Format("race %2d %-12s", r.Race, g.Adjectives[static_cast<size_t>(r.Race)].c_str()) +
               " ships " + Change(r.Ships[0], r.Ships[1]) + ", planets " +
               Change(r.Planets[0], r.Planets[1]) + ", score " + Change(r.Score[0], r.Score[1]);
    });
    return out;
}

// ---- JSON ------------------------------------------------------------------

void AdjectiveMember(JsonText* json, const char* key, const GameIdentity& game, uint32_t owner) {
    if (IsRace(owner))
        json->Member(key, game.Adjectives[owner]);
    else
        json->NullMember(key);
}

// A ship's members; without its owner for a change of owner, which names both.
void ShipMembers(JsonText* json, const GameIdentity& g, const ShipState& s, bool owner) {
    json->Member("ship", s.Number);
    if (owner) {
        json->Member("owner", s.Owner);
        AdjectiveMember(json, "adjective", g, s.Owner);
    }
    json->Member("hull", s.Hull);
    if (s.HullName.empty())
        json->NullMember("hull_name");
    else
        json->Member("hull_name", s.HullName);
    json->Member("x", s.X);
    json->Member("y", s.Y);
}

void ShipsJson(JsonText* json, const char* key, const GameIdentity& g,
               const std::vector<ShipState>& ships) {
    json->Key(key);
    json->StartArray();
    for (const ShipState& s : ships) {
        json->StartObject();
        ShipMembers(json, g, s, true);
        json->EndObject();
    }
    json->EndArray();
}

void OwnersJson(JsonText* json, const TurnState& after, const char* key,
                const std::vector<OwnerChange>& changes) {
    const GameIdentity& g = after.Game;
    json->StartArray();
    for (const OwnerChange& o : changes) {
        json->StartObject();
        json->Member(key, o.Number);
        json->Member("name", after.PlanetNames[o.Number]);
        json->Member("old_owner", o.Old);
        AdjectiveMember(json, "old_adjective", g, o.Old);
        json->Member("new_owner", o.New);
        AdjectiveMember(json, "new_adjective", g, o.New);
        json->EndObject();
    }
    json->EndArray();
}

void MinefieldsJson(JsonText* json, const char* key, const GameIdentity& g,
                    const std::vector<MinefieldState>& fields) {
    json->Key(key);
    json->StartArray();
    for (const MinefieldState& m : fields) {
        json->StartObject();
        json->Member("minefield", m.Number);
        json->Member("owner", m.Owner);
        AdjectiveMember(json, "adjective", g, m.Owner);
        json->Member("x", m.X);
        json->Member("y", m.Y);
        json->Member("units", m.Units);
        json->Member("web", m.Web != 0);
        json->EndObject();
    }
    json->EndArray();
}

void NumbersJson(JsonText* json, const char* key, const std::array<long, 2>& v) {
    json->Key(key);
    json->StartObject();
    json->Member("old", v[0]);
    json->Member("new", v[1]);
    json->Member("change", v[1] - v[0]);
    json->EndObject();
}

std::string ChangesJson(const DiffRequest& request, const TurnState& before, const TurnState& after,
                        const Changes& c) {
    const GameIdentity& g = after.Game;
    JsonText json;
    auto turn = [&json](const char* key, const std::string& dir, const TurnState& t) {
        json.Key(key);
        json.StartObject();
        json.Member("dir", dir);
        if (t.HasTurn)
            json.Member("turn", t.Turn);
        else
            json.NullMember("turn");
        json.EndObject();
    };
    json.StartObject();
    json.Member("game", g.Name);
    turn("old", request.OldDir, before);
    turn("new", request.NewDir, after);
    json.Key("ships");
    json.StartObject();
    ShipsJson(&json, "appeared", g, c.Appeared);
    ShipsJson(&json, "disappeared", g, c.Disappeared);
    json.Key("changed_owner");
    json.StartArray();
    for (const ShipOwnerChange& s : c.ChangedOwner) {
        json.StartObject();
        ShipMembers(&json, g, s.Ship, false);
        json.Member("old_owner", s.OldOwner);
        AdjectiveMember(&json, "old_adjective", g, s.OldOwner);
        json.Member("new_owner", s.Ship.Owner);
        AdjectiveMember(&json, "new_adjective", g, s.Ship.Owner);
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    json.Key("planets");
    OwnersJson(&json, after, "planet", c.Planets);
    json.Key("starbases");
    OwnersJson(&json, after, "starbase", c.Starbases);
    json.Key("minefields");
    json.StartObject();
    MinefieldsJson(&json, "laid", g, c.Laid);
    MinefieldsJson(&json, "swept", g, c.Swept);
    json.EndObject();
    json.Key("races");
    json.StartArray();
    for (const RaceSummary& r : c.Races) {
        json.StartObject();
        json.Member("race", r.Race);
        json.Member("adjective", g.Adjectives[static_cast<size_t>(r.Race)]);
        NumbersJson(&json, "ships", r.Ships);
        NumbersJson(&json, "planets", r.Planets);
        NumbersJson(&json, "score", r.Score);
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    return std::string(json.View()) + "\n";
}

}  // namespace

namespace {

int CompareTurns(const DiffRequest& request, std::string* out, std::string* messages) {
    TurnState before;
    TurnState after;
    if (!LoadTurn(request.OldDir, request.RootDir, &before, messages) ||
        !LoadTurn(request.NewDir, request.RootDir, &after, messages))
        return kStatusProblems;
    std::string why = GameMismatch(before.Game, "in the old turn", after.Game, "in the new turn");
    if (!why.empty()) {
        *messages += "Error: '" + request.OldDir + "' and '" + request.NewDir +
                     "' are two different games (" + why + "); nothing compared\n";
        return kStatusProblems;
    }
    Changes changes = Compare(before, after);
    *out = request.Format == DIFF_JSON ? ChangesJson(request, before, after, changes)
                                       : ChangesText(before, after, changes);
    return kStatusOk;
}

}  // namespace

int Diff(const DiffRequest& request, std::string* out, std::string* messages) {
    std::string text;
    const int status = CompareTurns(request, out, &text);
    // The names are the game's bytes, control bytes and all; JSON escapes
    // them by itself.
    if (request.OutputToTerminal && request.Format == DIFF_TEXT) *out = TerminalText(*out);
    *messages += request.MessagesToTerminal ? TerminalText(text) : text;
    return status;
}

}  // namespace hkcmd
