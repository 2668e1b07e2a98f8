#include "kit/data/records.h"

#include <cstring>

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

namespace hostkit {

namespace {

template <std::size_t M>
constexpr uint16_t CountOf(const FieldDecl (&)[M]) {
    return static_cast<uint16_t>(M);
}

// Every record of a file that always holds all of them.
template <uint16_t Last>
int Always(uint16_t n) {
    return n >= 1 && n <= Last;
}

// The slot `n` of a module's table of Last + 1 records, or null outside 1 to Last.
template <class T, uint16_t Last, T* (*Table)()>
void* SlotOf(uint16_t n) {
    return n >= 1 && n <= Last ? static_cast<void*>(&Table()[n]) : nullptr;
}

// A module's one record, number 1.
template <class T, T* (*Block)()>
void* OneRecord(uint16_t n) {
    return n == 1 ? static_cast<void*>(Block()) : nullptr;
}

template <uint16_t* Word>
void* WordRecord(uint16_t n) {
    return n == 1 ? static_cast<void*>(Word) : nullptr;
}

// ---- In use, as each file's records are shown ----------------------------------

int ShipInUse(uint16_t n) { return IsShipInUse(n); }
int PlanetInUse(uint16_t n) { return IsPlanetPresent(n); }
int StarbaseInUse(uint16_t n) { return HasStarbase(n); }
int MinefieldInUse(uint16_t n) { return n >= 1 && n <= MaxMinefields && IsMinefieldPresent(n); }
int TurnHeaderRead(uint16_t n) { return n == 1 && !TurnHeaderMissing; }
int AuxDataRead(uint16_t n) {
    uint16_t major = 0;
    uint16_t minor = 0;
    return n == 1 && AuxDataVersion(&major, &minor) && major != 0;
}
int EntryQueued(uint16_t n) { return n >= 1 && n <= BuildQueueCount(); }

void* QueueEntry(uint16_t n) {
    return n >= 1 && n <= BuildQueueSize ? static_cast<void*>(&BuildQueueTable()[n - 1]) : nullptr;
}
void* TrueHullsOf(uint16_t n) {
    return n >= 1 && n <= MaxPlayers ? static_cast<void*>(TrueHullRow(n)) : nullptr;
}
void* RaceNamesOf(uint16_t n) {
    return n >= 1 && n <= MaxPlayers ? static_cast<void*>(RaceNameRecordOf(n)) : nullptr;
}
void* PlanetNameOf(uint16_t n) {
    return n >= 1 && n <= MaxPlanets ? static_cast<void*>(PlanetNameTable()[n]) : nullptr;
}

constexpr uint32_t kWord = 2;
constexpr uint32_t kTrueHullRowSize = HullsPerRace * sizeof(uint16_t);

// Where the build queue starts: after every block before it.
constexpr uint32_t QueueOffset() {
    uint32_t offset = 0;
    for (const FieldDecl& f : AuxDataFields) {
        if (f.Meaning == MEANING_RECORDS) break;
        offset += FieldFileSize(f);
    }
    return offset;
}
static_assert(QueueOffset() == AuxBuildQueueOffset);

// A kind whose file record is its declaration's fields, packed.
template <std::size_t M>
constexpr RecordKind Kind(const char* name, LoadStepRow step, const FieldDecl (&fields)[M],
                          uint16_t last, uint32_t fileOffset, uint32_t recordSize,
                          void* (*record)(uint16_t), int (*inUse)(uint16_t),
                          const char* description, uint32_t flags = 0) {
    return RecordKind{name,       step,  fields,     static_cast<uint16_t>(M),
                      1,          last,  fileOffset, DeclaredFileSize(fields),
                      recordSize, flags, record,     inUse,
                      description};
}

// In LoadSteps order of the files; a file's frame after its records.
constexpr RecordKind kKinds[] = {
    Kind("beam", LOAD_STEP_BEAMSPEC, BeamSpecFields, MaxBeamTypes, 0, sizeof(BeamSpec),
         SlotOf<BeamSpec, MaxBeamTypes, BeamSpecTable>, Always<MaxBeamTypes>,
         "A beam weapon of beamspec.dat."),
    Kind("torpedo", LOAD_STEP_TORPSPEC, TorpedoSpecFields, MaxTorpedoTypes, 0, sizeof(TorpedoSpec),
         SlotOf<TorpedoSpec, MaxTorpedoTypes, TorpedoSpecTable>, Always<MaxTorpedoTypes>,
         "A torpedo system of torpspec.dat."),
    Kind("race_name", LOAD_STEP_RACENM, RaceNameFields, MaxPlayers, 0, sizeof(RaceNameRecord),
         RaceNamesOf, Always<MaxPlayers>, "A race's three names in race.nm, kept by column.",
         RECORDS_BY_COLUMN),
    Kind("hull", LOAD_STEP_HULLSPEC, HullSpecFields, MaxHulls, 0, sizeof(HullSpec),
         SlotOf<HullSpec, MaxHulls, HullSpecTable>, Always<MaxHulls>, "A hull of hullspec.dat."),
    Kind("engine", LOAD_STEP_ENGSPEC, EngineSpecFields, MaxEngines, 0, sizeof(EngineSpec),
         SlotOf<EngineSpec, MaxEngines, EngineSpecTable>, Always<MaxEngines>,
         "An engine of engspec.dat."),
    Kind("true_hull", LOAD_STEP_TRUEHULL, TrueHullFields, MaxPlayers, 0, kTrueHullRowSize,
         TrueHullsOf, Always<MaxPlayers>, "A race's true-hull list in truehull.dat."),
    Kind("planet_location", LOAD_STEP_XYPLAN, PlanetLocationFields, MaxPlanets, 0,
         sizeof(PlanetLocation), SlotOf<PlanetLocation, MaxPlanets, PlanetLocationTable>,
         Always<MaxPlanets>, "A planet's position in xyplan.dat."),
    Kind("planet_name", LOAD_STEP_PLANETNM, PlanetNameFields, MaxPlanets, 0,
         sizeof(PlanetNameField), PlanetNameOf, Always<MaxPlanets>,
         "A planet's name in planet.nm."),
    Kind("turn_header", LOAD_STEP_NEXTTURN, TurnHeaderFields, 1, 0, sizeof(TurnHeader),
         OneRecord<TurnHeader, TurnHeaderBlock>, TurnHeaderRead,
         "The turn header of nextturn.hst."),
    Kind("planet", LOAD_STEP_PDATA, PlanetFields, MaxPlanets, kWord, sizeof(PlanetRecord),
         SlotOf<PlanetRecord, MaxPlanets, PlanetTable>, PlanetInUse, "A planet slot of pdata.hst."),
    Kind("planet_header", LOAD_STEP_PDATA, LeadingWordFields, 1, 0, kWord,
         WordRecord<&PlanetsLeadingWord>, Always<1>, "The word before the records of pdata.hst.",
         RECORDS_FRAME),
    Kind("ship", LOAD_STEP_SHIP, ShipFields, MaxShips, kWord, sizeof(ShipRecord),
         SlotOf<ShipRecord, MaxShips, ShipTable>, ShipInUse, "A ship slot of ship.hst."),
    Kind("ship_header", LOAD_STEP_SHIP, LeadingWordFields, 1, 0, kWord,
         WordRecord<&ShipsLeadingWord>, Always<1>, "The word before the records of ship.hst.",
         RECORDS_FRAME),
    Kind("starbase", LOAD_STEP_BDATA, StarbaseFields, MaxStarbases, kWord, sizeof(StarbaseRecord),
         SlotOf<StarbaseRecord, MaxStarbases, StarbaseTable>, StarbaseInUse,
         "The starbase slot of a planet in bdata.hst."),
    Kind("starbase_header", LOAD_STEP_BDATA, LeadingWordFields, 1, 0, kWord,
         WordRecord<&StarbasesLeadingWord>, Always<1>, "The word before the records of bdata.hst.",
         RECORDS_FRAME),
    Kind("starbase_trailer", LOAD_STEP_BDATA, TrailingWordFields, 1,
         kWord + MaxStarbases * DeclaredFileSize(StarbaseFields), kWord,
         WordRecord<&StarbasesTrailingWord>, Always<1>,
         "The word after the records of bdata.hst; 0 when the file ends before it.", RECORDS_FRAME),
    Kind("minefield", LOAD_STEP_MINES, MinefieldFields, MaxMinefields, 0, sizeof(MinefieldRecord),
         SlotOf<MinefieldRecord, MaxMinefields, MinefieldTable>, MinefieldInUse,
         "A minefield slot of mines.hst."),
    Kind("game_header", LOAD_STEP_GEN, GameHeaderFields, 1, 0, sizeof(GameHeader),
         OneRecord<GameHeader, GameHeaderBlock>, Always<1>,
         "The game header of gen.hst: the players taking part and their passwords."),
    Kind("auxdata", LOAD_STEP_AUXDATA, AuxDataFields, 1, 0, sizeof(AuxDataRecord),
         OneRecord<AuxDataRecord, AuxDataRecordOf>, AuxDataRead,
         "The blocks of auxdata.hst: alliances, remote control, ship status."),
    Kind("build_queue_entry", LOAD_STEP_AUXDATA, BuildQueueEntryFields, BuildQueueSize,
         AuxBuildQueueOffset, sizeof(BuildQueueEntry), QueueEntry, EntryQueued,
         "An entry of the starbase build queue in auxdata.hst; the queued entries first.",
         RECORDS_NESTED),
};

}  // namespace

std::span<const RecordKind> RecordKinds() { return kKinds; }

const RecordKind* FindRecordKind(const char* name) {
    if (!name) return nullptr;
    for (const RecordKind& k : kKinds)
        if (strcmp(k.Name, name) == 0) return &k;
    return nullptr;
}

const FieldDecl* FindField(const RecordKind* kind, const char* name) {
    if (!kind || !name) return nullptr;
    for (uint16_t i = 0; i < kind->FieldCount; ++i)
        if (strcmp(kind->Fields[i].Name, name) == 0) return &kind->Fields[i];
    return nullptr;
}

int FieldIndex(const RecordKind* kind, const FieldDecl* field) {
    if (!kind || !field) return -1;
    for (uint16_t i = 0; i < kind->FieldCount; ++i)
        if (&kind->Fields[i] == field) return i;
    return -1;
}

uint32_t RecordFileOffset(const RecordKind* kind, uint16_t number) {
    return FieldFileOffset(kind, 0, number, 0);
}

uint32_t FieldFileOffset(const RecordKind* kind, uint16_t fieldIndex, uint16_t number,
                         uint32_t element) {
    if (!kind || fieldIndex >= kind->FieldCount) return 0;
    const uint32_t index = number >= kind->First ? uint32_t{number} - kind->First : 0;
    uint32_t offset = kind->FileOffset;
    const FieldDecl& field = kind->Fields[fieldIndex];
    if (kind->Flags & RECORDS_BY_COLUMN) {
        // Every record's earlier fields come first, then this field's column.
        for (uint16_t f = 0; f < fieldIndex; ++f)
            offset += FieldFileSize(kind->Fields[f]) * RecordCount(*kind);
        offset += index * FieldFileSize(field);
    } else {
        offset += index * kind->FileRecordSize;
        for (uint16_t f = 0; f < fieldIndex; ++f) offset += FieldFileSize(kind->Fields[f]);
    }
    return offset + element * FieldElementFileWidth(field);
}

uint32_t RecordsFileEnd(const RecordKind* kind) {
    if (!kind) return 0;
    return kind->FileOffset + kind->FileRecordSize * RecordCount(*kind);
}

}  // namespace hostkit
