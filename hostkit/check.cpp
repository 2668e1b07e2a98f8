// hostkit check: navrank's loading, carried on past every failure, and the
// cross-checks an operator needs before a game is scored.
#include <cstdarg>
#include <cstdio>
#include <functional>

#include "hostkit/command.h"
#include "hostkit/guard.h"
#include "kit/config/pconfig.h"
#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/limits.h"
#include "kit/data/beamspec.h"
#include "kit/data/engspec.h"
#include "kit/data/gen.h"
#include "kit/data/hostio.h"
#include "kit/data/hullspec.h"
#include "kit/data/loadseq.h"
#include "kit/data/mines.h"
#include "kit/data/planet.h"
#include "kit/data/planetnm.h"
#include "kit/data/racename.h"
#include "kit/data/ship.h"
#include "kit/data/starbase.h"
#include "kit/data/torpspec.h"
#include "kit/data/xyplan.h"
#include "kit/ext/auxdata.h"
#include "kit/ext/hullfunc.h"
#include "kit/ext/mapgeom.h"
#include "kit/ext/tally.h"
#include "kit/ext/worm.h"

using namespace hostkit;

namespace hkcmd {
namespace {

enum StepId {
    STEP_BEAMS,
    STEP_TORPEDOES,
    STEP_RACES,
    STEP_HULLS,
    STEP_ENGINES,
    STEP_TRUEHULLS,
    STEP_COORDINATES,
    STEP_PLANETNAMES,
    STEP_CONFIG,
    STEP_TURN,
    STEP_PLANETS,
    STEP_SHIPS,
    STEP_STARBASES,
    STEP_MINES,
    STEP_GAMEHEADER,
    STEP_WORMHOLES,
    STEP_AUXDATA,
    STEP_HULLFUNCS,
    STEP_COUNT,
};

struct Step {
    const char* File;
    int (*Load)();
};

// navrank's load order; each returns 1 when its file was read completely.
const Step kSteps[STEP_COUNT] = {
    {"beamspec.dat", [] { return LoadBeamSpecs(); }},
    {"torpspec.dat", [] { return LoadTorpedoSpecs(); }},
    {"race.nm", [] { return LoadRaceNames(); }},
    {"hullspec.dat", [] { return LoadHullSpecs(); }},
    {"engspec.dat", [] { return LoadEngineSpecs(); }},
    {"truehull.dat", [] { return LoadTrueHulls(); }},
    {"xyplan.dat", [] { return LoadPlanetCoordinates(); }},
    {"planet.nm", [] { return LoadPlanetNames(); }},
    {"pconfig.src",
     [] {
         LoadHostConfig();
         return 1;
     }},
    {"nextturn.hst", [] { return LoadTurnHeader(); }},
    {"pdata.hst", [] { return LoadPlanets(&PlanetsLeadingWord); }},
    {"ship.hst", [] { return LoadShips(&ShipsLeadingWord); }},
    {"bdata.hst", [] { return LoadStarbases(&StarbasesLeadingWord, &StarbasesTrailingWord); }},
    {"mines.hst", [] { return LoadMinefields(); }},
    {"gen.hst", [] { return LoadGameHeader(); }},
    {"wormhole.txt", [] { return LoadWormholes(); }},
    {"auxdata.hst", [] { return LoadAuxData(); }},
    {"hullfunc.txt",
     [] {
         LoadHullFunctions();
         return 1;
     }},
};

class Checker {
public:
    Checker(const CheckRequest& request, std::vector<Problem>* problems)
        : request_(request), problems_(problems) {}

    void Run() {
        RestartKit(request_.GameDir, request_.RootDir);
        for (int id = 0; id < STEP_COUNT; ++id) RunStep(id);
        std::string text;
        int r = RunGuarded(
            [this] {
                CrossCheck();
                return 1;
            },
            &text);
        // A check tripping over the kit's own rules would be a fault here.
        for (const std::string& line : MessageLines(text)) Add("hostkit", "%s", line.c_str());
        if (r == -1) Add("hostkit", "%s", "the cross-checks ended early");
        RestartKit(".", ".");
    }

private:
    void Add(const char* file, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        char text[512];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof text, format, args);
        va_end(args);
        problems_->push_back(Problem{file, text});
    }

    bool Skipped(int id) {
        // navrank reads wormholes only when enabled, auxdata.hst only with a turn header.
        if (id == STEP_WORMHOLES) return !HostConfig->AllowWormholes;
        if (id == STEP_AUXDATA) return TurnHeaderMissing != 0;
        return false;
    }

    static int Exists(const char* name) {
        FILE* f = OpenGameFile(name, FO_GAMEDIR | FO_OPTIONAL);
        if (!f) return 0;
        fclose(f);
        return 1;
    }

    void RunStep(int id) {
        if (Skipped(id)) {
            if (id == STEP_AUXDATA &&
                RunGuarded([] { return Exists("auxdata.hst"); }, nullptr) == 1)
                Add("auxdata.hst", "%s",
                    "not read: there is no turn header (nextturn.hst) to match it");
            return;
        }
        std::string text;
        int r = RunGuarded(kSteps[id].Load, &text);
        for (const std::string& line : MessageLines(text)) Add(kSteps[id].File, "%s", line.c_str());
        if (r == -1) {
            Recover(id);
            return;
        }
        ran_.push_back(id);
        read_[id] = r == 1;
        if (id == STEP_TURN && TurnHeaderMissing &&
            RunGuarded([] { return Exists("nextturn.hst"); }, nullptr) == 1) {
            Add("nextturn.hst", "%s", "too short: the game counts as having no turn header");
            read_[id] = false;
        }
    }

    // After a fatal error: a fresh kit with everything read so far read again
    // (quietly), and the defaults in place of a configuration that failed.
    void Recover(int failed) {
        RestartKit(request_.GameDir, request_.RootDir);
        for (int id : ran_) RunGuarded(kSteps[id].Load, nullptr);
        if (failed == STEP_CONFIG)
            RunGuarded(
                [] {
                    ApplyConfigDefaults();
                    return 1;
                },
                nullptr);
        read_[failed] = false;
    }

    bool Read(int id) const { return read_[id]; }

    void CrossCheck() {
        const MapGeometry* map = GetMapGeometry();
        if (Read(STEP_HULLS)) {
            for (uint16_t h = 1; h <= MaxHulls; ++h) {
                uint16_t t = TechLevelOfHull(h);
                if (t < 1 || t > 10)
                    Add("hullspec.dat", "hull %u: tech level %u outside 1 to 10", h, t);
            }
        }
        if (Read(STEP_COORDINATES) && map->WrapEnabled) {
            for (uint16_t p = 1; p <= MaxPlanets; ++p) {
                uint16_t x = PlanetX(p);
                uint16_t y = PlanetY(p);
                if ((x || y) && !IsInsideMap(static_cast<int16_t>(x), static_cast<int16_t>(y)))
                    Add("xyplan.dat", "planet %u: position (%u, %u) outside the map", p, x, y);
            }
        }
        if (Read(STEP_SHIPS)) CheckShips();
        if (Read(STEP_PLANETS)) {
            for (uint16_t p = 1; p <= MaxPlanets; ++p)
                if (IsPlanetPresent(p) && PlanetOwner(p) > MaxPlayers)
                    Add("pdata.hst", "planet %u: owner %lu outside 0 to 11", p,
                        static_cast<unsigned long>(PlanetOwner(p)));
        }
        if (Read(STEP_STARBASES)) CheckStarbases();
        if (Read(STEP_MINES)) {
            for (uint16_t m = 1; m <= MaxMinefields; ++m) {
                if (!IsMinefieldPresent(m)) continue;
                uint32_t owner = MinefieldOwner(m);
                if (owner < 1 || owner > MaxPlayers)
                    Add("mines.hst", "minefield %u: owner %lu outside 1 to 11", m,
                        static_cast<unsigned long>(owner));
                uint16_t x = MinefieldX(m);
                uint16_t y = MinefieldY(m);
                if (!IsInsideMap(static_cast<int16_t>(x), static_cast<int16_t>(y)))
                    Add("mines.hst", "minefield %u: position (%u, %u) outside the map", m, x, y);
            }
        }
    }

    void CheckShips() {
        for (uint16_t s = 1; s <= MaxShips; ++s) {
            if (!IsShipInUse(s)) continue;
            // navrank's own verdict; a tech level means something only once
            // hullspec.dat was read.
            TallyShipClass c = ClassifyTallyShip(s);
            if (c.Verdict != TALLY_COUNTED &&
                (c.Verdict != TALLY_BAD_TECH_LEVEL || Read(STEP_HULLS)))
                Add("ship.hst", "ship %u left out of the scores: %s %lu", s,
                    TallyVerdictText(c.Verdict), c.Value);
            uint16_t engine = ShipEngine(s);
            if (engine < 1 || engine > 9)
                Add("ship.hst", "ship %u: engine %u outside 1 to 9", s, engine);
            uint16_t beam = ShipBeamType(s);
            if (beam > 10) Add("ship.hst", "ship %u: beam type %u outside 0 to 10", s, beam);
            uint16_t torpedo = ShipTorpedoType(s);
            if (torpedo > 10)
                Add("ship.hst", "ship %u: torpedo type %u outside 0 to 10", s, torpedo);
            uint16_t x = ShipX(s);
            uint16_t y = ShipY(s);
            if (!IsInsideMap(static_cast<int16_t>(x), static_cast<int16_t>(y)))
                Add("ship.hst", "ship %u: position (%u, %u) outside the map", s, x, y);
        }
    }

    void CheckStarbases() {
        for (uint16_t p = 1; p <= MaxStarbases; ++p) {
            if (!HasStarbase(p)) continue;
            uint32_t owner = StarbaseOwner(p);
            if (owner > MaxPlayers) {
                Add("bdata.hst", "starbase %u: owner %lu outside 1 to 11", p,
                    static_cast<unsigned long>(owner));
                continue;
            }
            if (!Read(STEP_PLANETS)) continue;
            if (!IsPlanetPresent(p)) {
                Add("bdata.hst", "starbase %u: planet %u is not in the game", p, p);
            } else if (PlanetOwner(p) != owner) {
                Add("bdata.hst", "starbase %u: owner %lu, but the planet's owner is %lu", p,
                    static_cast<unsigned long>(owner), static_cast<unsigned long>(PlanetOwner(p)));
            }
        }
    }

    const CheckRequest& request_;
    std::vector<Problem>* problems_;
    std::vector<int> ran_;
    bool read_[STEP_COUNT] = {};
};

}  // namespace

int Check(const CheckRequest& request, std::vector<Problem>* problems) {
    problems->clear();
    Checker(request, problems).Run();
    return problems->empty() ? kStatusOk : kStatusProblems;
}

}  // namespace hkcmd
