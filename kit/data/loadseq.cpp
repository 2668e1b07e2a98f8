#include "kit/data/loadseq.h"

#include "kit/config/pconfig.h"
#include "kit/core/lifecycle.h"
#include "kit/core/message.h"
#include "kit/data/beamspec.h"
#include "kit/data/engspec.h"
#include "kit/data/gen.h"
#include "kit/data/hostio.h"
#include "kit/data/hullspec.h"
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
#include "kit/ext/worm.h"

namespace hostkit {

uint16_t PlanetsLeadingWord = 0;
uint16_t ShipsLeadingWord = 0;
uint16_t StarbasesLeadingWord = 0;
uint16_t StarbasesTrailingWord = 0;

namespace {

void ResetLeadingWords() {
    PlanetsLeadingWord = 0;
    ShipsLeadingWord = 0;
    StarbasesLeadingWord = 0;
    StarbasesTrailingWord = 0;
}

}  // namespace

int LoadGlobalData() {
    // A loader counts only when it returns exactly 1.
    if (LoadBeamSpecs() == 1 && LoadTorpedoSpecs() == 1 && LoadRaceNames() == 1 &&
        LoadHullSpecs() == 1 && LoadEngineSpecs() == 1 && LoadTrueHulls() == 1 &&
        LoadPlanetCoordinates() == 1 && LoadPlanetNames() == 1)
        return 1;
    ReportError("Unable to read global game data");
    return 0;
}

int LoadGameData() {
    AddRestartReset(ResetLeadingWords);
    LoadHostConfig();
    // The only loader that appends: a second load must not add them again.
    FreeWormholes();
    // Wormholes fail only with 0; the auxiliary data belongs to the turn header.
    bool ok = LoadTurnHeader() == 1 && LoadPlanets(&PlanetsLeadingWord) == 1 &&
              LoadShips(&ShipsLeadingWord) == 1 &&
              LoadStarbases(&StarbasesLeadingWord, &StarbasesTrailingWord) == 1 &&
              LoadMinefields() == 1 && LoadGameHeader() == 1 && LoadWormholes() != 0 &&
              (TurnHeaderMissing || LoadAuxData() == 1);
    if (!ok) {
        ReportError("Unable to read game data files");
        return 0;
    }
    LoadHullFunctions();
    return 1;
}

}  // namespace hostkit
