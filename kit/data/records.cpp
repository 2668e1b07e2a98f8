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

int Always(uint16_t) { return 1; }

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

// In LoadSteps order of the files; a file's frame after its records.
constexpr RecordKind kKinds[] = {
    {"beam", LOAD_STEP_BEAMSPEC, BeamSpecFields, CountOf(BeamSpecFields), 1, MaxBeamTypes, 0,
     DeclaredFileSize(BeamSpecFields), 0, SlotOf<BeamSpec, MaxBeamTypes, BeamSpecTable>, Always,
     "A beam weapon of beamspec.dat."},
    {"torpedo", LOAD_STEP_TORPSPEC, TorpedoSpecFields, CountOf(TorpedoSpecFields), 1,
     MaxTorpedoTypes, 0, DeclaredFileSize(TorpedoSpecFields), 0,
     SlotOf<TorpedoSpec, MaxTorpedoTypes, TorpedoSpecTable>, Always,
     "A torpedo system of torpspec.dat."},
    {"race_name", LOAD_STEP_RACENM, RaceNameFields, CountOf(RaceNameFields), 1, MaxPlayers, 0,
     DeclaredFileSize(RaceNameFields), RECORDS_BY_COLUMN, RaceNamesOf, Always,
     "A race's three names in race.nm."},
    {"hull", LOAD_STEP_HULLSPEC, HullSpecFields, CountOf(HullSpecFields), 1, MaxHulls, 0,
     DeclaredFileSize(HullSpecFields), 0, SlotOf<HullSpec, MaxHulls, HullSpecTable>, Always,
     "A hull of hullspec.dat."},
    {"engine", LOAD_STEP_ENGSPEC, EngineSpecFields, CountOf(EngineSpecFields), 1, MaxEngines, 0,
     DeclaredFileSize(EngineSpecFields), 0, SlotOf<EngineSpec, MaxEngines, EngineSpecTable>, Always,
     "An engine of engspec.dat."},
    {"true_hull", LOAD_STEP_TRUEHULL, TrueHullFields, CountOf(TrueHullFields), 1, MaxPlayers, 0,
     DeclaredFileSize(TrueHullFields), 0, TrueHullsOf, Always,
     "A race's true-hull list in truehull.dat."},
    {"planet_location", LOAD_STEP_XYPLAN, PlanetLocationFields, CountOf(PlanetLocationFields), 1,
     MaxPlanets, 0, DeclaredFileSize(PlanetLocationFields), 0,
     SlotOf<PlanetLocation, MaxPlanets, PlanetLocationTable>, Always,
     "A planet's position in xyplan.dat."},
    {"planet_name", LOAD_STEP_PLANETNM, PlanetNameFields, CountOf(PlanetNameFields), 1, MaxPlanets,
     0, DeclaredFileSize(PlanetNameFields), 0, PlanetNameOf, Always,
     "A planet's name in planet.nm."},
    {"turn_header", LOAD_STEP_NEXTTURN, TurnHeaderFields, CountOf(TurnHeaderFields), 1, 1, 0,
     DeclaredFileSize(TurnHeaderFields), 0, OneRecord<TurnHeader, TurnHeaderBlock>, TurnHeaderRead,
     "The turn header of nextturn.hst."},
    {"planet", LOAD_STEP_PDATA, PlanetFields, CountOf(PlanetFields), 1, MaxPlanets, kWord,
     DeclaredFileSize(PlanetFields), 0, SlotOf<PlanetRecord, MaxPlanets, PlanetTable>, PlanetInUse,
     "A planet slot of pdata.hst."},
    {"planet_header", LOAD_STEP_PDATA, LeadingWordFields, CountOf(LeadingWordFields), 1, 1, 0,
     kWord, RECORDS_FRAME, WordRecord<&PlanetsLeadingWord>, Always,
     "The word before the records of pdata.hst."},
    {"ship", LOAD_STEP_SHIP, ShipFields, CountOf(ShipFields), 1, MaxShips, kWord,
     DeclaredFileSize(ShipFields), 0, SlotOf<ShipRecord, MaxShips, ShipTable>, ShipInUse,
     "A ship slot of ship.hst."},
    {"ship_header", LOAD_STEP_SHIP, LeadingWordFields, CountOf(LeadingWordFields), 1, 1, 0, kWord,
     RECORDS_FRAME, WordRecord<&ShipsLeadingWord>, Always,
     "The word before the records of ship.hst."},
    {"starbase", LOAD_STEP_BDATA, StarbaseFields, CountOf(StarbaseFields), 1, MaxStarbases, kWord,
     DeclaredFileSize(StarbaseFields), 0, SlotOf<StarbaseRecord, MaxStarbases, StarbaseTable>,
     StarbaseInUse, "The starbase slot of a planet in bdata.hst."},
    {"starbase_header", LOAD_STEP_BDATA, LeadingWordFields, CountOf(LeadingWordFields), 1, 1, 0,
     kWord, RECORDS_FRAME, WordRecord<&StarbasesLeadingWord>, Always,
     "The word before the records of bdata.hst."},
    {"starbase_trailer", LOAD_STEP_BDATA, TrailingWordFields, CountOf(TrailingWordFields), 1, 1,
     kWord + MaxStarbases* DeclaredFileSize(StarbaseFields), kWord, RECORDS_FRAME,
     WordRecord<&StarbasesTrailingWord>, Always,
     "The word after the records of bdata.hst; 0 when the file ends before it."},
    {"minefield", LOAD_STEP_MINES, MinefieldFields, CountOf(MinefieldFields), 1, MaxMinefields, 0,
     DeclaredFileSize(MinefieldFields), 0, SlotOf<MinefieldRecord, MaxMinefields, MinefieldTable>,
     MinefieldInUse, "A minefield slot of mines.hst."},
    {"game_header", LOAD_STEP_GEN, GameHeaderFields, CountOf(GameHeaderFields), 1, 1, 0,
     DeclaredFileSize(GameHeaderFields), 0, OneRecord<GameHeader, GameHeaderBlock>, Always,
     "The game header of gen.hst: players taking part, passwords."},
    {"auxdata", LOAD_STEP_AUXDATA, AuxDataFields, CountOf(AuxDataFields), 1, 1, 0,
     DeclaredFileSize(AuxDataFields), 0, OneRecord<AuxDataRecord, AuxDataRecordOf>, AuxDataRead,
     "The blocks of auxdata.hst: alliances, remote control, ship status."},
    {"build_queue_entry", LOAD_STEP_AUXDATA, BuildQueueEntryFields, CountOf(BuildQueueEntryFields),
     1, BuildQueueSize, AuxBuildQueueOffset, DeclaredFileSize(BuildQueueEntryFields),
     RECORDS_NESTED, QueueEntry, EntryQueued,
     "An entry of the starbase build queue in auxdata.hst; queued entries first."},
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
