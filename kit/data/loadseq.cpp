#include "kit/data/loadseq.h"

#include <array>
#include <cstddef>
#include <cstdio>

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
constexpr LoadStep LoadSteps[LOAD_STEP_COUNT] = {
    {.Row = LOAD_STEP_BEAMSPEC,
     .File = "beamspec.dat",
     .Load = LoadBeamSpecs,
     .Sequence = LOAD_GLOBAL,
     .Required = 1,
     .Directory = FO_EITHERDIR},
    {.Row = LOAD_STEP_TORPSPEC,
     .File = "torpspec.dat",
     .Load = LoadTorpedoSpecs,
     .Sequence = LOAD_GLOBAL,
     .Required = 1,
     .Directory = FO_EITHERDIR},
    {.Row = LOAD_STEP_RACENM,
     .File = "race.nm",
     .Load = LoadRaceNames,
     .Sequence = LOAD_GLOBAL,
     .Required = 1,
     .Directory = FO_EITHERDIR},
    {.Row = LOAD_STEP_HULLSPEC,
     .File = "hullspec.dat",
     .Load = LoadHullSpecs,
     .Sequence = LOAD_GLOBAL,
     .Required = 1,
     .Directory = FO_EITHERDIR},
    {.Row = LOAD_STEP_ENGSPEC,
     .File = "engspec.dat",
     .Load = LoadEngineSpecs,
     .Sequence = LOAD_GLOBAL,
     .Required = 1,
     .Directory = FO_EITHERDIR},
    {.Row = LOAD_STEP_TRUEHULL,
     .File = "truehull.dat",
     .Load = LoadTrueHulls,
     .Sequence = LOAD_GLOBAL,
     .Required = 1,
     .Directory = FO_EITHERDIR},
    {.Row = LOAD_STEP_XYPLAN,
     .File = "xyplan.dat",
     .Load = LoadPlanetCoordinates,
     .Sequence = LOAD_GLOBAL,
     .Required = 1,
     .Directory = FO_EITHERDIR},
    {.Row = LOAD_STEP_PLANETNM,
     .File = "planet.nm",
     .Load = LoadPlanetNames,
     .Sequence = LOAD_GLOBAL,
     .Required = 1,
     .Directory = FO_EITHERDIR},
    {.Row = LOAD_STEP_PCONFIG,
     .File = "pconfig.src",
     .Load = LoadHostConfigStep,
     .LoadReporting = ReportHostConfig,
     .Sequence = LOAD_GAME,
     .Required = 1,
     .Directory = FO_GAMEDIR,
     .Success = LOAD_NO_RESULT},
    // A missing or short turn header is not a failure: it sets TurnHeaderMissing.
    {.Row = LOAD_STEP_NEXTTURN,
     .File = "nextturn.hst",
     .Load = LoadTurnHeaderStep,
     .Sequence = LOAD_GAME,
     .Required = 0,
     .Directory = FO_GAMEDIR},
    // Whether a planet is present depends on the map: its position and the
    // wraparound settings.
    {.Row = LOAD_STEP_PDATA,
     .File = "pdata.hst",
     .Load = LoadPlanetsStep,
     .Sequence = LOAD_GAME,
     .Required = 1,
     .Directory = FO_GAMEDIR,
     .Needs = LoadStepRows(LOAD_STEP_XYPLAN, LOAD_STEP_PCONFIG)},
    {.Row = LOAD_STEP_SHIP,
     .File = "ship.hst",
     .Load = LoadShipsStep,
     .Sequence = LOAD_GAME,
     .Required = 1,
     .Directory = FO_GAMEDIR},
    {.Row = LOAD_STEP_BDATA,
     .File = "bdata.hst",
     .Load = LoadStarbasesStep,
     .Sequence = LOAD_GAME,
     .Required = 1,
     .Directory = FO_GAMEDIR},
    {.Row = LOAD_STEP_MINES,
     .File = "mines.hst",
     .Load = LoadMinefields,
     .Sequence = LOAD_GAME,
     .Required = 1,
     .Directory = FO_GAMEDIR},
    {.Row = LOAD_STEP_GEN,
     .File = "gen.hst",
     .Load = LoadGameHeader,
     .Sequence = LOAD_GAME,
     .Required = 1,
     .Directory = FO_GAMEDIR},
    // A bad line fails the load although the good lines are taken.
    {.Row = LOAD_STEP_WORMHOLE,
     .File = "wormhole.txt",
     .Load = LoadWormholes,
     .LoadReporting = LoadWormholesReporting,
     .Sequence = LOAD_GAME,
     .Required = 0,
     .Directory = FO_GAMEDIR,
     .Condition = LOAD_IF_WORMHOLES,
     .Success = LOAD_RESULT_NONZERO,
     .Needs = LoadStepRows(LOAD_STEP_PCONFIG)},
    // Accepted only for the turn of nextturn.hst.
    {.Row = LOAD_STEP_AUXDATA,
     .File = "auxdata.hst",
     .Load = LoadAuxData,
     .Sequence = LOAD_GAME,
     .Required = 0,
     .Directory = FO_GAMEDIR,
     .Condition = LOAD_IF_TURN_HEADER,
     .Needs = LoadStepRows(LOAD_STEP_NEXTTURN)},
    // Hulls may be named, and RacesAllowed goes through PlayerRace.
    {.Row = LOAD_STEP_HULLFUNC,
     .File = "hullfunc.txt",
     .Load = LoadHullFunctionsStep,
     .LoadReporting = ReportHullFunctions,
     .Sequence = LOAD_GAME,
     .Required = 0,
     .Directory = FO_EITHERDIR,
     .Success = LOAD_NO_RESULT,
     .Needs = LoadStepRows(LOAD_STEP_HULLSPEC, LOAD_STEP_PCONFIG)},
};

namespace {

// ---- What the build checks of the table ------------------------------------

constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool SameName(const char* a, const char* b) {
    for (; *a && Lower(*a) == Lower(*b); ++a, ++b) {}
    return Lower(*a) == Lower(*b);
}

// Row r at index r, each with a file and a loader, no file twice (FindLoadStep
// would see only the first).
constexpr bool RowsInPlace() {
    for (int i = 0; i < LOAD_STEP_COUNT; ++i) {
        const LoadStep& step = LoadSteps[i];
        if (step.Row != i || !step.File || !*step.File) return false;
        for (int j = 0; j < i; ++j)
            if (SameName(LoadSteps[j].File, step.File)) return false;
    }
    return true;
}
static_assert(RowsInPlace(), "row r of LoadSteps is LoadStepRow r, with a file of its own");

// Each row needs earlier rows only: the needs load in table order and never
// go round.
constexpr bool NeedsComeFirst() {
    for (int i = 0; i < LOAD_STEP_COUNT; ++i)
        if (LoadSteps[i].Needs >> i) return false;
    return true;
}
static_assert(NeedsComeFirst(), "a row needs itself or a later row");

// LoadGlobalData's rows all come before LoadGameData's.
constexpr bool SequencesInOrder() {
    for (int i = 1; i < LOAD_STEP_COUNT; ++i)
        if (LoadSteps[i].Sequence < LoadSteps[i - 1].Sequence) return false;
    return true;
}
static_assert(SequencesInOrder(), "a specification file's row after a game file's");

// The row whose data a condition reads; LOAD_STEP_COUNT for none.
constexpr LoadStepRow ConditionSource(LoadCondition condition) {
    switch (condition) {
        case LOAD_IF_WORMHOLES: return LOAD_STEP_PCONFIG;
        case LOAD_IF_TURN_HEADER: return LOAD_STEP_NEXTTURN;
        case LOAD_ALWAYS: break;
    }
    return LOAD_STEP_COUNT;
}

// A conditional row needs what its condition reads, which then comes first;
// a row of LoadGlobalData runs before the configuration and so has none.
constexpr bool ConditionsReadEarlierRows() {
    for (const LoadStep& step : LoadSteps) {
        const LoadStepRow source = ConditionSource(step.Condition);
        if (source == LOAD_STEP_COUNT) continue;
        if (step.Sequence == LOAD_GLOBAL || !(step.Needs & LoadStepRows(source))) return false;
    }
    return true;
}
static_assert(ConditionsReadEarlierRows(), "a conditional row does not need its condition's row");

// The needs of each row with the needs of its needs.
constexpr std::array<LoadStepSet, LOAD_STEP_COUNT> AllNeeds() {
    std::array<LoadStepSet, LOAD_STEP_COUNT> all{};
    for (int i = 0; i < LOAD_STEP_COUNT; ++i) {
        all[static_cast<size_t>(i)] = LoadSteps[i].Needs;
        for (int j = 0; j < i; ++j)
            if (LoadSteps[i].Needs & (LoadStepSet{1} << j))
                all[static_cast<size_t>(i)] |= all[static_cast<size_t>(j)];
    }
    return all;
}
constexpr std::array<LoadStepSet, LOAD_STEP_COUNT> kAllNeeds = AllNeeds();

}  // namespace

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

LoadStepPresence FindLoadStepFile(const LoadStep& step) {
    FILE* f = OpenGameFile(step.File, step.Directory | FO_OPTIONAL);
    if (!f) return LOAD_FILE_ABSENT;
    const int regular = !IsNonRegularGameFile(f);
    fclose(f);
    return regular ? LOAD_FILE_PRESENT : LOAD_FILE_NOT_REGULAR;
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

LoadStepSet LoadStepNeeds(int index) {
    if (index < 0 || index >= LOAD_STEP_COUNT) return 0;
    return kAllNeeds[static_cast<size_t>(index)];
}

const char* NotReadReason(LoadCondition condition) {
    switch (condition) {
        case LOAD_IF_WORMHOLES: return "wormholes are off (AllowWormholes)";
        case LOAD_IF_TURN_HEADER: return "there is no turn header (nextturn.hst) to match it";
        case LOAD_ALWAYS: break;
    }
    return "";
}

namespace {

// What each binary loader reads, from the layouts its module reads through.
struct FileSizeRow {
    LoadStepRow Row;
    uint32_t Header, RecordSize, Records, Trailer;
};
constexpr uint32_t kWord = LayoutFileSize(FileWordLayout);
constexpr FileSizeRow kFileSizes[] = {
    {LOAD_STEP_BEAMSPEC, 0, LayoutFileSize(BeamSpecLayout), MaxBeamTypes, 0},
    {LOAD_STEP_TORPSPEC, 0, LayoutFileSize(TorpedoSpecLayout), MaxTorpedoTypes, 0},
    {LOAD_STEP_RACENM, 0, RaceNamesFileSize, 1, 0},
    {LOAD_STEP_HULLSPEC, 0, LayoutFileSize(HullSpecLayout), MaxHulls, 0},
    {LOAD_STEP_ENGSPEC, 0, LayoutFileSize(EngineSpecLayout), MaxEngines, 0},
    {LOAD_STEP_TRUEHULL, 0, HullsPerRace * sizeof(uint16_t), MaxPlayers, 0},
    {LOAD_STEP_XYPLAN, 0, LayoutFileSize(PlanetLocationLayout), MaxPlanets, 0},
    {LOAD_STEP_PLANETNM, 0, PlanetNameLength, MaxPlanets, 0},
    {LOAD_STEP_NEXTTURN, 0, LayoutFileSize(TurnHeaderLayout), 1, 0},
    {LOAD_STEP_PDATA, kWord, LayoutFileSize(PlanetRecordLayout), MaxPlanets, 0},
    {LOAD_STEP_SHIP, kWord, LayoutFileSize(ShipRecordLayout), MaxShips, 0},
    {LOAD_STEP_BDATA, kWord, LayoutFileSize(StarbaseRecordLayout), MaxStarbases, kWord},
    {LOAD_STEP_MINES, 0, LayoutFileSize(MinefieldRecordLayout), MaxMinefields, 0},
    {LOAD_STEP_GEN, 0, LayoutFileSize(GameHeaderLayout), 1, 0},
    {LOAD_STEP_AUXDATA, 0, AuxDataFileSize, 1, 0},
};

// Each file's sizes once. Which rows are binary (those without a reporting
// loader) is a test's: gcc's null sanitizer makes a function's address no
// constant, so the build cannot ask it.
constexpr bool SizesOnce() {
    for (const LoadStep& step : LoadSteps) {
        int rows = 0;
        for (const FileSizeRow& row : kFileSizes) rows += row.Row == step.Row;
        if (rows > 1) return false;
    }
    return true;
}
static_assert(SizesOnce(), "a file with two rows of sizes");

}  // namespace

int GetLoadStepSize(int index, LoadStepSize* size) {
    KIT_REQUIRE(size);
    *size = LoadStepSize{};
    if (index < 0 || index >= LOAD_STEP_COUNT) return 0;
    for (const FileSizeRow& row : kFileSizes) {
        if (row.Row != index) continue;
        *size = LoadStepSize{row.Header, row.RecordSize, row.Records, row.Trailer,
                             row.Header + row.RecordSize * row.Records};
        return 1;
    }
    return 0;
}

}  // namespace hostkit
