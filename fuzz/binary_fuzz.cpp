// Every binary loader on a fuzzed file, followed by the accessors its result
// allows. The first byte picks the file; the rest is its content.
#include <cstdint>

#include "fuzz/harness.h"
#include "kit/config/pconfig.h"
#include "kit/data/beamspec.h"
#include "kit/data/engspec.h"
#include "kit/data/gen.h"
#include "kit/data/hostio.h"
#include "kit/data/hullspec.h"
#include "kit/data/mines.h"
#include "kit/data/planet.h"
#include "kit/data/ship.h"
#include "kit/data/starbase.h"
#include "kit/data/torpspec.h"
#include "kit/data/xyplan.h"
#include "kit/ext/enum.h"

using namespace hostkit;

namespace {

// The position in this list is the case number in the switches below: 0 to 5 are handled by Specs,
// 6 to 11 by HostFiles. A new or moved entry needs its case and the split at 6 changed with it.
constexpr const char* kFiles[] = {"beamspec.dat", "torpspec.dat", "engspec.dat", "hullspec.dat",
                                  "truehull.dat", "xyplan.dat",   "pdata.hst",   "ship.hst",
                                  "bdata.hst",    "mines.hst",    "gen.hst",     "nextturn.hst"};
constexpr int kFileCount = sizeof kFiles / sizeof kFiles[0];
// The map queries walk every object: on a few of them they reach every branch
// they have, on all of them they would cost most of each run.
constexpr int kQueried = 4;

// Loads one specification file and reads its whole table. The accessors run only after the loader
// returned 1; their results are discarded, since the calls themselves are the test.
void Specs(int which) {
    char name[32];
    switch (which) {
        case 0:
            if (LoadBeamSpecs() != 1) return;
            for (uint16_t k = 1; k <= 10; ++k)
                (void)(BeamName(k, name), BeamCost(k) + BeamKillPower(k));
            return;
        case 1:
            if (LoadTorpedoSpecs() != 1) return;
            for (uint16_t k = 1; k <= 10; ++k)
                (void)(TorpedoName(k, name), LauncherCost(k) + TorpedoMass(k));
            return;
        case 2:
            if (LoadEngineSpecs() != 1) return;
            // Nine engines at ten speeds, 0 to 9, make 90 lookups.
            for (uint16_t k = 1; k <= 9; ++k)
                for (uint16_t w = 0; w <= 9; ++w) (void)(EngineName(k, name), EngineFuelUse(k, w));
            return;
        case 3:
            if (LoadHullSpecs() != 1) return;
            for (uint16_t h = 1; h <= 105; ++h)
                (void)(HullName(h, name), HullCost(h) + TechLevelOfHull(h));
            return;
        case 4:
            if (LoadTrueHulls() != 1) return;
            // Race 0 is included, so this reads 12 rows of 20 slots.
            for (uint16_t r = 0; r <= 11; ++r)
                for (uint16_t p = 1; p <= 20; ++p) (void)TrueHull(r, p);
            return;
        case 5:
            if (LoadPlanetCoordinates() != 1) return;
            for (uint16_t p = 1; p <= 500; ++p) (void)(PlanetX(p) + PlanetY(p));
            return;
    }
}

// Loads the configuration, then one host file. Cases 6 to 9 ignore the loader's result on purpose:
// whatever a damaged file left behind is walked, with a presence check before each object is read.
void HostFiles(int which) {
    LoadHostConfig();
    char text[32];
    uint16_t lead = 0, trail = 0;
    switch (which) {
        case 6: {
            LoadPlanets(&lead);  // a short file keeps the planets read before it
            int queried = 0;
            for (uint16_t p = 1; p <= 500; ++p) {
                if (!IsPlanetPresent(p)) continue;
                (void)(PlanetOwner(p) + PlanetCargo(p, 6) + PlanetTemperature(p) +
                       PlanetHasNatives(p));
                (void)(PlanetFriendlyCode(p, text), PlanetClimateText(p));
                // The first four planets present, counted 0 to 3, go on to the map queries. The
                // `continue` skips the rest of the body, so anything meant for every planet
                // belongs above it.
                if (queried++ >= kQueried) continue;
                (void)PlanetInGravityWell(static_cast<int16_t>(PlanetX(p)),
                                          static_cast<int16_t>(PlanetY(p)));
                (void)ShipsAtPlanet(p);
            }
            return;
        }
        case 7: {
            LoadShips(&lead);
            int queried = 0;
            for (uint16_t s = 1; s <= 500; ++s) {
                if (!IsShipInUse(s)) continue;
                (void)(ShipOwner(s) + ShipHull(s) + ShipWaypointX(s) + ShipCargo(s, 6) +
                       ShipUnloadCargo(s, 6));
                (void)(ShipName(s, text), ShipFriendlyCode(s, text));
                // An `if` rather than a `continue`, because the wrap below has to run for every
                // ship in use.
                if (queried++ < kQueried)
                    (void)ShipsWithin(static_cast<int16_t>(ShipX(s)),
                                      static_cast<int16_t>(ShipY(s)), 81.0);
                WrapShipPosition(s);
            }
            WrapAllPositions();
            return;
        }
        case 8:
            // Only bdata.hst is fuzzed here; the planets come from the sample game and are loaded
            // first for the ownership query below.
            LoadPlanets(&lead);
            LoadStarbases(&lead, &trail);
            for (uint16_t p = 1; p <= 500; ++p) {
                if (!HasStarbase(p)) continue;
                BuildOrder order{};
                (void)(StarbaseOwner(p) + StarbaseTech(p, 3) + StarbaseHullStock(p, 20) +
                       StarbaseTorpedoStock(p, 10));
                (void)StarbaseBuildOrder(p, &order);
                // A fuzzed base may sit at a planet number that has no planet, so this is checked
                // before asking about its owner.
                if (IsPlanetPresent(p)) (void)HasOwnedStarbase(p);
            }
            return;
        case 9: {
            LoadMinefields();
            int queried = 0;
            for (uint16_t m = 1; m <= 500; ++m) {
                if (!IsMinefieldPresent(m)) continue;
                (void)(MinefieldOwner(m) + IsWebMinefield(m) + MinefieldRadius(m));
                if (queried++ < kQueried) (void)MinefieldsOverlapping(m);
                (void)NormalizeMinefieldPosition(m);
            }
            return;
        }
        case 10:
            // Unlike the cases above, a failed load ends the run here before any player is read.
            if (LoadGameHeader() != 1) return;
            for (uint16_t p = 1; p <= 11; ++p) (void)(IsPlayerActive(p), PlayerPassword(p));
            return;
        case 11: {
            LoadTurnHeader();
            char stamp[18];
            (void)(GetTurnNumber(), CopyTurnTimestamp(stamp));
            return;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An empty input has no byte to pick a file with.
    if (size < 1) return 0;
    // The remainder maps any byte onto the twelve files: 14 gives 2, engspec.dat.
    const int which = data[0] % kFileCount;
    // An input of one byte gives an empty file, so that case is covered too.
    ReplaceGameFile(kFiles[which], data + 1, size - 1);
    RunInKit([which] {
        if (which < 6)
            Specs(which);
        else
            HostFiles(which);
    });
    // Puts the sample game back, so the next input again has one fuzzed file among intact ones.
    RestoreGameFiles();
    return 0;
}
