#include "kit/data/loadseq.h"

#include "kit/config/pconfig.h"
#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/limits.h"
#include "kit/core/message.h"
#include "kit/core/table.h"
#include "kit/core/textscan.h"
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

// Each load reads the game anew: a header found now counts even when an
// earlier game of the process had none.
int LoadTurnHeaderStep() {
    TurnHeaderMissing = 0;
    return LoadTurnHeader();
}
int LoadPlanetsStep() { return LoadPlanets(&PlanetsLeadingWord); }
int LoadShipsStep() { return LoadShips(&ShipsLeadingWord); }
int LoadStarbasesStep() { return LoadStarbases(&StarbasesLeadingWord, &StarbasesTrailingWord); }
int LoadHostConfigStep() {
    LoadHostConfig();
    return 1;
}
int LoadHullFunctionsStep() {
    LoadHullFunctions();
    return 1;
}
int ReportHostConfig(LineDefectHandler report, void* context) {
    return LoadHostConfigReporting(report, context) == 0 ? 1 : 0;
}
int ReportHullFunctions(LineDefectHandler report, void* context) {
    return LoadHullFunctionsReporting(report, context) == 0 ? 1 : 0;
}

// Runs the steps of one sequence in table order; the first failure stops it.
int RunSequence(LoadSequence sequence) {
    for (int i = 0; i < LoadStepCount; ++i) {
        const LoadStep& step = LoadSteps[i];
        if (step.Sequence != sequence || !LoadStepApplies(step)) continue;
        if (!LoadStepSucceeded(step, step.Load())) return 0;
    }
    return 1;
}

}  // namespace

// The host's order: specification files first; then the configuration, which
// the wormholes, auxiliary data and hull functions consult; the turn header
// before the auxiliary data; the hull functions last.
const LoadStep LoadSteps[] = {
    {"beamspec.dat", LoadBeamSpecs, nullptr, LOAD_GLOBAL, 1, LOAD_ALWAYS, FO_EITHERDIR,
     LOAD_RESULT_ONE, ""},
    {"torpspec.dat", LoadTorpedoSpecs, nullptr, LOAD_GLOBAL, 1, LOAD_ALWAYS, FO_EITHERDIR,
     LOAD_RESULT_ONE, ""},
    {"race.nm", LoadRaceNames, nullptr, LOAD_GLOBAL, 1, LOAD_ALWAYS, FO_EITHERDIR, LOAD_RESULT_ONE,
     ""},
    {"hullspec.dat", LoadHullSpecs, nullptr, LOAD_GLOBAL, 1, LOAD_ALWAYS, FO_EITHERDIR,
     LOAD_RESULT_ONE, ""},
    {"engspec.dat", LoadEngineSpecs, nullptr, LOAD_GLOBAL, 1, LOAD_ALWAYS, FO_EITHERDIR,
     LOAD_RESULT_ONE, ""},
    {"truehull.dat", LoadTrueHulls, nullptr, LOAD_GLOBAL, 1, LOAD_ALWAYS, FO_EITHERDIR,
     LOAD_RESULT_ONE, ""},
    {"xyplan.dat", LoadPlanetCoordinates, nullptr, LOAD_GLOBAL, 1, LOAD_ALWAYS, FO_EITHERDIR,
     LOAD_RESULT_ONE, ""},
    {"planet.nm", LoadPlanetNames, nullptr, LOAD_GLOBAL, 1, LOAD_ALWAYS, FO_EITHERDIR,
     LOAD_RESULT_ONE, ""},
    {"pconfig.src", LoadHostConfigStep, ReportHostConfig, LOAD_GAME, 1, LOAD_ALWAYS, FO_GAMEDIR,
     LOAD_NO_RESULT, ""},
    // A missing or short turn header is not a failure: it sets TurnHeaderMissing.
    {"nextturn.hst", LoadTurnHeaderStep, nullptr, LOAD_GAME, 0, LOAD_ALWAYS, FO_GAMEDIR,
     LOAD_RESULT_ONE, ""},
    // Whether a planet is present depends on the map: its position and the
    // wraparound settings.
    {"pdata.hst", LoadPlanetsStep, nullptr, LOAD_GAME, 1, LOAD_ALWAYS, FO_GAMEDIR, LOAD_RESULT_ONE,
     "xyplan.dat pconfig.src"},
    {"ship.hst", LoadShipsStep, nullptr, LOAD_GAME, 1, LOAD_ALWAYS, FO_GAMEDIR, LOAD_RESULT_ONE,
     ""},
    {"bdata.hst", LoadStarbasesStep, nullptr, LOAD_GAME, 1, LOAD_ALWAYS, FO_GAMEDIR,
     LOAD_RESULT_ONE, ""},
    {"mines.hst", LoadMinefields, nullptr, LOAD_GAME, 1, LOAD_ALWAYS, FO_GAMEDIR, LOAD_RESULT_ONE,
     ""},
    {"gen.hst", LoadGameHeader, nullptr, LOAD_GAME, 1, LOAD_ALWAYS, FO_GAMEDIR, LOAD_RESULT_ONE,
     ""},
    // A bad line fails the load although the good lines are taken.
    {"wormhole.txt", LoadWormholes, LoadWormholesReporting, LOAD_GAME, 0, LOAD_IF_WORMHOLES,
     FO_GAMEDIR, LOAD_RESULT_NONZERO, "pconfig.src"},
    // Accepted only for the turn of nextturn.hst.
    {"auxdata.hst", LoadAuxData, nullptr, LOAD_GAME, 0, LOAD_IF_TURN_HEADER, FO_GAMEDIR,
     LOAD_RESULT_ONE, "nextturn.hst"},
    // Hulls may be named, and RacesAllowed goes through PlayerRace.
    {"hullfunc.txt", LoadHullFunctionsStep, ReportHullFunctions, LOAD_GAME, 0, LOAD_ALWAYS,
     FO_EITHERDIR, LOAD_NO_RESULT, "hullspec.dat pconfig.src"},
};
const int LoadStepCount = static_cast<int>(sizeof LoadSteps / sizeof LoadSteps[0]);
static_assert(sizeof LoadSteps / sizeof LoadSteps[0] <= 32, "LoadStepNeeds keeps one bit a row");

int LoadGlobalData() {
    if (RunSequence(LOAD_GLOBAL)) return 1;
    ReportError("Unable to read global game data");
    return 0;
}

int LoadGameData() {
    AddRestartReset(ResetLeadingWords);
    // The only loader that appends: a second load must not add them again.
    FreeWormholes();
    if (RunSequence(LOAD_GAME)) return 1;
    ReportError("Unable to read game data files");
    return 0;
}

int FindLoadStep(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < LoadStepCount; ++i) {
        if (EqualIgnoringCase(name, LoadSteps[i].File)) return i;
    }
    return -1;
}

int LoadStepApplies(const LoadStep& step) {
    switch (step.Condition) {
        case LOAD_ALWAYS: return 1;
        case LOAD_IF_WORMHOLES: KIT_REQUIRE(HostConfig); return HostConfig->AllowWormholes != 0;
        case LOAD_IF_TURN_HEADER: return TurnHeaderMissing == 0;
    }
    KIT_ASSERT_FAIL();
}

int LoadStepSucceeded(const LoadStep& step, int result) {
    switch (step.Success) {
        case LOAD_RESULT_ONE: return result == 1;
        case LOAD_RESULT_NONZERO: return result != 0;
        case LOAD_NO_RESULT: return 1;
    }
    KIT_ASSERT_FAIL();
}

uint32_t LoadStepNeeds(int index) {
    if (index < 0 || index >= LoadStepCount) return 0;
    uint32_t needs = 0;
    const char* p = LoadSteps[index].Needs;
    for (;;) {
        while (*p == ' ') ++p;
        if (!*p) break;
        char name[16] = {};
        size_t n = 0;
        while (*p && *p != ' ') {
            if (n + 1 < sizeof name) name[n++] = *p;
            ++p;
        }
        int needed = FindLoadStep(name);
        // An earlier row, so the needs load in table order and never go round.
        KIT_REQUIRE(needed >= 0 && needed < index);
        needs |= (1u << needed) | LoadStepNeeds(needed);
    }
    return needs;
}

namespace {

// What each binary loader reads, from the layouts its module reads through.
struct FileSizeRow {
    const char* File;
    uint32_t Header, RecordSize, Records, Trailer;
};
constexpr uint32_t kWord = LayoutFileSize(FileWordLayout);
const FileSizeRow kFileSizes[] = {
    {"beamspec.dat", 0, LayoutFileSize(BeamSpecLayout), MaxBeamTypes, 0},
    {"torpspec.dat", 0, LayoutFileSize(TorpedoSpecLayout), MaxTorpedoTypes, 0},
    {"race.nm", 0, RaceNamesFileSize, 1, 0},
    {"hullspec.dat", 0, LayoutFileSize(HullSpecLayout), MaxHulls, 0},
    {"engspec.dat", 0, LayoutFileSize(EngineSpecLayout), MaxEngines, 0},
    {"truehull.dat", 0, HullsPerRace * sizeof(uint16_t), MaxPlayers, 0},
    {"xyplan.dat", 0, LayoutFileSize(PlanetLocationLayout), MaxPlanets, 0},
    {"planet.nm", 0, PlanetNameLength, MaxPlanets, 0},
    {"nextturn.hst", 0, LayoutFileSize(TurnHeaderLayout), 1, 0},
    {"pdata.hst", kWord, LayoutFileSize(PlanetRecordLayout), MaxPlanets, 0},
    {"ship.hst", kWord, LayoutFileSize(ShipRecordLayout), MaxShips, 0},
    {"bdata.hst", kWord, LayoutFileSize(StarbaseRecordLayout), MaxStarbases, kWord},
    {"mines.hst", 0, LayoutFileSize(MinefieldRecordLayout), MaxMinefields, 0},
    {"gen.hst", 0, LayoutFileSize(GameHeaderLayout), 1, 0},
    {"auxdata.hst", 0, AuxDataFileSize, 1, 0},
};

}  // namespace

int GetLoadStepSize(int index, LoadStepSize* size) {
    KIT_REQUIRE(size);
    *size = LoadStepSize{};
    if (index < 0 || index >= LoadStepCount) return 0;
    for (const FileSizeRow& row : kFileSizes) {
        if (!EqualIgnoringCase(row.File, LoadSteps[index].File)) continue;
        *size = LoadStepSize{row.Header, row.RecordSize, row.Records, row.Trailer,
                             row.Header + row.RecordSize * row.Records};
        return 1;
    }
    return 0;
}

}  // namespace hostkit
