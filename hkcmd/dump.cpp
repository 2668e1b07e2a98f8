// hostkit dump: each host file through its kit loader, as JSON.
//
// A file is loaded with what its data needs (the load table's needs) and the
// files that name owners and hulls, so that it reads exactly as in a full
// load. Members the kit names keep the kit's names; what dump adds is in
// lower case: the record's number, in_use, names looked up, player lists.
//
// The document is written as it goes through a SAX writer, never held as a
// tree: a tree of every record cost several times the time of the loading.
#include <rapidjson/prettywriter.h>

#include <array>
#include <concepts>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

#include "hkcmd/command.h"
#include "hkcmd/guard.h"
#include "hkcmd/json.h"
#ifdef HOSTKIT_TESTING
#include "hkcmd/testhook.h"
#endif
#include "kit/config/pconfig.h"
#include "kit/core/cp437.h"
#include "kit/core/gamefile.h"
#include "kit/core/limits.h"
#include "kit/core/message.h"
#include "kit/core/table.h"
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
#include "kit/ext/worm.h"

using namespace hostkit;

namespace hkcmd {
namespace {

// The writer's output stream: a growing buffer of char8_t. A store of a char
// may change any object, so through a char buffer the compiler reloads the
// buffer's own pointer after each byte; a char8_t store changes no pointer.
class Buffer {
public:
    using Ch = char;

    explicit Buffer(size_t capacity) { Grow(capacity); }
    ~Buffer() { free(begin_); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    void Put(char c) {
        if (top_ == end_) Grow(1);
        *top_++ = static_cast<char8_t>(c);
    }
    void PutUnsafe(char c) { *top_++ = static_cast<char8_t>(c); }
    void Reserve(size_t count) {
        if (static_cast<size_t>(end_ - top_) < count) Grow(count);
    }
    void PutN(char c, size_t count) {
        Reserve(count);
        memset(top_, c, count);
        top_ += count;
    }
    void Flush() {}

    size_t Size() const { return static_cast<size_t>(top_ - begin_); }
    void Cut(size_t size) { top_ = begin_ + size; }
    std::string_view View() const { return {reinterpret_cast<const char*>(begin_), Size()}; }

private:
    void Grow(size_t count) {
        const size_t size = Size();
        size_t capacity = static_cast<size_t>(end_ - begin_);
        capacity += capacity / 2;
        if (capacity < size + count) capacity = size + count;
        auto* grown = static_cast<char8_t*>(realloc(begin_, capacity));
        if (!grown) throw std::bad_alloc();
        begin_ = grown;
        top_ = grown + size;
        end_ = grown + capacity;
    }

    char8_t* begin_ = nullptr;
    char8_t* top_ = nullptr;
    char8_t* end_ = nullptr;
};

// RapidJSON's writers reserve, then put without checks; found by lookup
// through the stream's type.
void PutReserve(Buffer& b, size_t count) { b.Reserve(count); }
void PutUnsafe(Buffer& b, char c) { b.PutUnsafe(c); }
void PutN(Buffer& b, char c, size_t count) { b.PutN(c, count); }

using Writer = rapidjson::PrettyWriter<Buffer>;
using rapidjson::SizeType;

// ---- Values ----------------------------------------------------------------

// Every string written through here is UTF-8 already: the kit's own names,
// and texts of the files through the code page conversion.
void Put(Writer& w, std::string_view text) {
    w.String(text.data(), static_cast<SizeType>(text.size()));
}

// Exactly bool: a pointer must not turn into one.
template <std::same_as<bool> T>
void Put(Writer& w, T value) {
    w.Bool(value);
}

// A number of a record; a char is part of a text and goes through Text.
template <class T>
concept Integer = std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>;

template <Integer T>
void Put(Writer& w, T value) {
    if constexpr (std::is_signed_v<T> && sizeof(T) <= sizeof(int)) {
        w.Int(value);
    } else if constexpr (std::is_signed_v<T>) {
        w.Int64(value);
    } else if constexpr (sizeof(T) <= sizeof(unsigned)) {
        w.Uint(value);
    } else {
        w.Uint64(value);
    }
}

// A text that may not be UTF-8 at all: a name the caller gave that is no
// host file.
void PutUnchecked(Writer& w, const std::string& text) { Put(w, std::string_view(ValidUtf8(text))); }

// Not the writer's Double, which writes 0.00001 where dump has always
// written 1e-05.
template <std::floating_point T>
void Put(Writer& w, T value) {
    WriteReal(w, value);
}

template <class T>
void Put(Writer& w, const std::optional<T>& value) {
    if (value)
        Put(w, *value);
    else
        w.Null();
}

template <class T>
void Put(Writer& w, std::span<const T> values) {
    w.StartArray();
    for (const T& v : values) Put(w, v);
    w.EndArray();
}

template <Integer T, size_t N>
void Put(Writer& w, const T (&values)[N]) {
    Put(w, std::span<const T>(values));
}

template <size_t N, class T>
void Member(Writer& w, const char (&key)[N], const T& value) {
    w.Key(key, N - 1);
    Put(w, value);
}

// A member named exactly as the record names it.
#define HK_MEMBER(writer, record, member) Member((writer), #member, (record).member)

// A fixed-width field without its padding (trailing blanks and zero bytes),
// as UTF-8; the fields of the records fit the buffer on the stack.
class Text {
public:
    Text(const char* field, size_t width) {
        char* out = small_;
        size_t room = sizeof small_;
        if (Cp437Utf8Size(width) > room) {
            large_.resize(Cp437Utf8Size(width));
            out = large_.data();
            room = large_.size();
        }
        text_ = std::string_view(out, Cp437FieldToUtf8(field, width, out, room));
    }
    explicit Text(const char* terminated) : Text(terminated, strlen(terminated)) {}
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    std::string_view View() const { return text_; }

private:
    char small_[Cp437Utf8Size(64)];
    std::string large_;
    std::string_view text_;
};

void Put(Writer& w, const Text& text) { Put(w, text.View()); }

// The players whose bits are set, bit 0 upward.
void PutPlayers(Writer& w, uint32_t mask) {
    w.StartArray();
    for (unsigned bit = 0; bit < 32; ++bit)
        if (mask & (1u << bit)) w.Uint(bit);
    w.EndArray();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The host's time stamp "MM-DD-YYYYhh:mm:ss" as ISO 8601, or null when it is
// not in that form.
void PutIsoTimestamp(Writer& w, const char* stamp) {
    static const char kForm[] = "99-99-999999:99:99";
    for (size_t i = 0; i + 1 < sizeof kForm; ++i) {
        if (kForm[i] == '9' ? !IsDigit(stamp[i]) : stamp[i] != kForm[i]) {
            w.Null();
            return;
        }
    }
    std::string s(stamp, sizeof kForm - 1);
    Put(w, s.substr(6, 4) + "-" + s.substr(0, 2) + "-" + s.substr(3, 2) + "T" + s.substr(10, 8));
}

void TurnMembers(Writer& w, const TurnHeader& h) {
    Member(w, "Timestamp", Text(h.Timestamp, sizeof h.Timestamp));
    w.Key("timestamp_iso");
    PutIsoTimestamp(w, h.Timestamp);
    HK_MEMBER(w, h, TurnNumber);
}

// ---- Records ---------------------------------------------------------------

// The names that owners and hulls are shown with, converted once a file.
struct ShownNames {
    std::array<std::optional<std::string>, MaxPlayers + 1> Owners;  // by owner; none: null
    std::array<std::optional<std::string>, MaxHulls + 1> Hulls;
};

// raceNames: race.nm (and PlayerRace) are there to name owners; hullNames:
// hullspec.dat is there to name hulls.
void ReadNames(bool raceNames, bool hullNames, ShownNames* names) {
    for (uint16_t owner = 1; raceNames && owner <= MaxPlayers; ++owner) {
        const char* name = RaceAdjective(GetPlayerRace(owner), nullptr);
        if (*name) names->Owners[owner] = std::string(Text(name).View());
    }
    for (uint16_t hull = 1; hullNames && hull <= MaxHulls; ++hull)
        names->Hulls[hull] = std::string(Text(HullName(hull, nullptr)).View());
}

struct DumpContext {
    bool All;
    const ShownNames* Names;
    Writer* W;  // inside the file's records array
};

// The adjective of the race that plays `owner`, or null.
const std::optional<std::string>& OwnerRace(const DumpContext& c, uint32_t owner) {
    static const std::optional<std::string> kNone;
    return owner < c.Names->Owners.size() ? c.Names->Owners[owner] : kNone;
}

const std::optional<std::string>& HullNameOf(const DumpContext& c, uint32_t hull) {
    static const std::optional<std::string> kNone;
    return hull < c.Names->Hulls.size() ? c.Names->Hulls[hull] : kNone;
}

#ifdef HOSTKIT_TESTING
std::string FailingFile;
unsigned long FailingRecord = 0;
unsigned long RecordsToFailure = 0;  // counting down in the failing file's decoder
#endif

// A record's object opens with its number.
void BeginRecord(Writer& w, uint32_t number) {
#ifdef HOSTKIT_TESTING
    if (RecordsToFailure && --RecordsToFailure == 0)
        FatalError("record %u failed for testing", static_cast<unsigned>(number));
#endif
    w.StartObject();
    Member(w, "number", number);
}

// A slot that holds nothing, shown only with --all.
void EmptySlot(Writer& w, uint16_t number) {
    BeginRecord(w, number);
    Member(w, "in_use", false);
    w.EndObject();
}

// ---- Binary host files -----------------------------------------------------

void ShipsHeader(Writer& w) { Member(w, "LeadingWord", ShipsLeadingWord); }

int DumpShips(const DumpContext& c) {
    Writer& w = *c.W;
    for (uint16_t s = 1; s <= MaxShips; ++s) {
        if (!IsShipInUse(s)) {
            if (c.All) EmptySlot(w, s);
            continue;
        }
        const ShipRecord& r = *ShipRecordOf(s);
        BeginRecord(w, s);
        Member(w, "in_use", true);
        HK_MEMBER(w, r, ShipNumber);
        HK_MEMBER(w, r, Owner);
        Member(w, "owner_race", OwnerRace(c, r.Owner));
        Member(w, "FriendlyCode", Text(r.FriendlyCode, sizeof r.FriendlyCode));
        HK_MEMBER(w, r, Warp);
        HK_MEMBER(w, r, WaypointDx);
        HK_MEMBER(w, r, WaypointDy);
        HK_MEMBER(w, r, X);
        HK_MEMBER(w, r, Y);
        HK_MEMBER(w, r, Engine);
        HK_MEMBER(w, r, Hull);
        Member(w, "hull_name", HullNameOf(c, r.Hull));
        HK_MEMBER(w, r, BeamType);
        HK_MEMBER(w, r, BeamCount);
        HK_MEMBER(w, r, BayCount);
        HK_MEMBER(w, r, TorpedoType);
        HK_MEMBER(w, r, Ammo);
        HK_MEMBER(w, r, LauncherCount);
        HK_MEMBER(w, r, Mission);
        HK_MEMBER(w, r, Enemy);
        HK_MEMBER(w, r, TowTarget);
        HK_MEMBER(w, r, Damage);
        HK_MEMBER(w, r, Crew);
        HK_MEMBER(w, r, Colonists);
        Member(w, "Name", Text(r.Name, sizeof r.Name));
        HK_MEMBER(w, r, Neutronium);
        HK_MEMBER(w, r, Tritanium);
        HK_MEMBER(w, r, Duranium);
        HK_MEMBER(w, r, Molybdenum);
        HK_MEMBER(w, r, Supplies);
        HK_MEMBER(w, r, Unload);
        HK_MEMBER(w, r, UnloadPlanet);
        HK_MEMBER(w, r, Transfer);
        HK_MEMBER(w, r, TransferShip);
        HK_MEMBER(w, r, InterceptTarget);
        HK_MEMBER(w, r, Money);
        w.EndObject();
    }
    return 1;
}

void PlanetsHeader(Writer& w) { Member(w, "LeadingWord", PlanetsLeadingWord); }

int DumpPlanets(const DumpContext& c) {
    Writer& w = *c.W;
    for (uint16_t p = 1; p <= MaxPlanets; ++p) {
        // Present: held, and inside the map where the map wraps.
        if (!IsPlanetPresent(p)) {
            if (c.All) EmptySlot(w, p);
            continue;
        }
        const PlanetRecord& r = *PlanetRecordOf(p);
        BeginRecord(w, p);
        Member(w, "in_use", true);
        HK_MEMBER(w, r, Owner);
        Member(w, "owner_race", OwnerRace(c, r.Owner));
        HK_MEMBER(w, r, Number);
        Member(w, "FriendlyCode", Text(r.FriendlyCode, sizeof r.FriendlyCode));
        HK_MEMBER(w, r, Mines);
        HK_MEMBER(w, r, Factories);
        HK_MEMBER(w, r, Defense);
        HK_MEMBER(w, r, Cargo);
        HK_MEMBER(w, r, Core);
        HK_MEMBER(w, r, Density);
        HK_MEMBER(w, r, ColonistTax);
        HK_MEMBER(w, r, NativeTax);
        HK_MEMBER(w, r, ColonistHappiness);
        HK_MEMBER(w, r, NativeHappiness);
        HK_MEMBER(w, r, NativeGovernment);
        HK_MEMBER(w, r, NativeClans);
        HK_MEMBER(w, r, NativeRace);
        HK_MEMBER(w, r, TemperatureCode);
        HK_MEMBER(w, r, BuildBase);
        w.EndObject();
    }
    return 1;
}

void StarbasesHeader(Writer& w) {
    Member(w, "LeadingWord", StarbasesLeadingWord);
    Member(w, "TrailingWord", StarbasesTrailingWord);
}

int DumpStarbases(const DumpContext& c) {
    Writer& w = *c.W;
    for (uint16_t p = 1; p <= MaxStarbases; ++p) {
        if (!HasStarbase(p)) {
            if (c.All) EmptySlot(w, p);
            continue;
        }
        const StarbaseRecord& r = *StarbaseRecordOf(p);
        BeginRecord(w, p);
        Member(w, "in_use", true);
        HK_MEMBER(w, r, Planet);
        HK_MEMBER(w, r, Owner);
        Member(w, "owner_race", OwnerRace(c, r.Owner));
        HK_MEMBER(w, r, Defense);
        HK_MEMBER(w, r, Damage);
        HK_MEMBER(w, r, Tech);
        HK_MEMBER(w, r, EngineStock);
        HK_MEMBER(w, r, HullStock);
        HK_MEMBER(w, r, BeamStock);
        HK_MEMBER(w, r, LauncherStock);
        HK_MEMBER(w, r, TorpedoStock);
        HK_MEMBER(w, r, Fighters);
        HK_MEMBER(w, r, ShipyardShip);
        HK_MEMBER(w, r, ShipyardAction);
        HK_MEMBER(w, r, Mission);
        w.Key("Build");
        w.StartObject();
        HK_MEMBER(w, r.Build, HullSlot);
        HK_MEMBER(w, r.Build, EngineType);
        HK_MEMBER(w, r.Build, BeamType);
        HK_MEMBER(w, r.Build, BeamCount);
        HK_MEMBER(w, r.Build, TorpedoType);
        HK_MEMBER(w, r.Build, LauncherCount);
        w.EndObject();
        HK_MEMBER(w, r, BuildOrderExtra);
        w.EndObject();
    }
    return 1;
}

// Every slot keeps its record, so --all shows the records of empty slots.
int DumpMinefields(const DumpContext& c) {
    Writer& w = *c.W;
    for (uint16_t m = 1; m <= MaxMinefields; ++m) {
        const bool present = IsMinefieldPresent(m) != 0;
        if (!present && !c.All) continue;
        const MinefieldRecord& r = *MinefieldRecordOf(m);
        BeginRecord(w, m);
        Member(w, "in_use", present);
        HK_MEMBER(w, r, X);
        HK_MEMBER(w, r, Y);
        HK_MEMBER(w, r, Owner);
        Member(w, "owner_race", OwnerRace(c, r.Owner));
        HK_MEMBER(w, r, Units);
        HK_MEMBER(w, r, Type);
        w.EndObject();
    }
    return 1;
}

bool HasOwnPassword(uint16_t player) {
    const char* password = PlayerPassword(player);
    return password && *password && strcmp(password, DefaultPlayerPassword) != 0;
}

// Passwords are secrets: only which players have one of their own.
int DumpGameHeader(const DumpContext& c) {
    Writer& w = *c.W;
    const GameHeader& r = *GetGameHeader();
    BeginRecord(w, 1);
    HK_MEMBER(w, r, KeptBytes1);
    HK_MEMBER(w, r, KeptBytes2);
    HK_MEMBER(w, r, KeptBytes3);
    HK_MEMBER(w, r, PlayerActive);
    w.Key("active_players");
    w.StartArray();
    for (uint16_t p = 1; p <= MaxPlayers; ++p)
        if (IsPlayerActive(p)) Put(w, p);
    w.EndArray();
    w.Key("players_with_password");
    w.StartArray();
    for (uint16_t p = 1; p <= MaxPlayers; ++p)
        if (HasOwnPassword(p)) Put(w, p);
    w.EndArray();
    w.EndObject();
    return 1;
}

int DumpTurnHeader(const DumpContext& c) {
    // The kit counts a short file as no file at all.
    if (TurnHeaderMissing) {
        ReportShortFile({LoadSteps[LOAD_STEP_NEXTTURN].File, FO_GAMEDIR});
        return 0;
    }
    Writer& w = *c.W;
    BeginRecord(w, 1);
    TurnMembers(w, *GetTurnHeader());
    w.EndObject();
    return 1;
}

int DumpAuxData(const DumpContext& c) {
    Writer& w = *c.W;
    const AuxDataBlocks blocks = GetAuxDataBlocks();
    BeginRecord(w, 1);
    uint16_t major = 0;
    uint16_t minor = 0;
    AuxDataVersion(&major, &minor);
    Member(w, "MajorVersion", major);
    Member(w, "MinorVersion", minor);
    // Accepted only when it names the turn of nextturn.hst.
    w.Key("Turn");
    w.StartObject();
    TurnMembers(w, *GetTurnHeader());
    w.EndObject();
    Member(w, "HeaderExtra", std::span(blocks.HeaderExtra, AuxHeaderExtraSize));
    Member(w, "ShipBytes", std::span(blocks.ShipBytes, ShipSlots));
    w.Key("AllianceMatrix");
    w.StartArray();
    for (uint16_t a = 0; a < AuxMatrixPlayers; ++a)
        Put(w, std::span(blocks.AllianceMatrix + a * AuxMatrixPlayers, AuxMatrixPlayers));
    w.EndArray();
    Member(w, "ShipStatus", std::span(blocks.ShipStatus, ShipSlots));
    w.Key("BuildQueue");
    w.StartArray();
    const uint16_t queued = BuildQueueCount();
    for (uint16_t i = 0; i < (c.All ? BuildQueueSize : queued); ++i) {
        BuildQueueEntry e{};
        BuildQueueEntryAt(i, &e);
        BeginRecord(w, i + 1u);
        Member(w, "queued", i < queued);
        HK_MEMBER(w, e, PlanetId);
        HK_MEMBER(w, e, Order);
        HK_MEMBER(w, e, OrderExtra);
        HK_MEMBER(w, e, Owner);
        Member(w, "owner_race", OwnerRace(c, e.Owner));
        HK_MEMBER(w, e, Points);
        HK_MEMBER(w, e, Extra);
        w.EndObject();
    }
    w.EndArray();
    Member(w, "LongTable", std::span(blocks.LongTable, AuxLongTableSize));
    Member(w, "RemoteControl", std::span(blocks.RemoteControl, ShipSlots));
    Member(w, "RemoteOwner", std::span(blocks.RemoteOwner, ShipSlots));
    // The same words as the kit reads them, by ship (0 to 500).
    w.Key("remote_control");
    w.StartArray();
    for (uint16_t s = 0; s <= MaxShips; ++s) {
        uint16_t controller = RemoteController(s);
        uint16_t owner = RemoteOwner(s);
        int forbidden = IsRemoteControlForbidden(s);
        if (!c.All && !controller && !owner && !forbidden) continue;
        BeginRecord(w, s);
        Member(w, "controller", controller);
        Member(w, "owner", owner);
        Member(w, "forbidden", forbidden != 0);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return 1;
}

// ---- Specification files ---------------------------------------------------

// The numbers of a hull, engine, beam or torpedo record, each by its kit
// accessor, in the record's order.
struct RecordNumber {
    std::string_view Key;
    uint16_t (*Get)(uint16_t index);
};

constexpr RecordNumber kHullNumbers[] = {
    {"Picture", HullPicture},
    {"Reserved", HullReserved},
    {"Tritanium", HullTritanium},
    {"Duranium", HullDuranium},
    {"Molybdenum", HullMolybdenum},
    {"FuelCapacity", HullFuelCapacity},
    {"Crew", HullCrew},
    {"EngineCount", HullEngineCount},
    {"Mass", HullMass},
    {"TechLevel", TechLevelOfHull},
    {"CargoCapacity", HullCargoCapacity},
    {"BayCount", HullBayCount},
    {"MaxLaunchers", HullMaxLaunchers},
    {"MaxBeams", HullMaxBeams},
    {"Cost", HullCost},
};

constexpr RecordNumber kEngineNumbers[] = {
    {"Cost", EngineCost},           {"Tritanium", EngineTritanium},
    {"Duranium", EngineDuranium},   {"Molybdenum", EngineMolybdenum},
    {"TechLevel", EngineTechLevel},
};

constexpr RecordNumber kBeamNumbers[] = {
    {"Cost", BeamCost},           {"Tritanium", BeamTritanium},
    {"Duranium", BeamDuranium},   {"Molybdenum", BeamMolybdenum},
    {"Mass", BeamMass},           {"TechLevel", BeamTechLevel},
    {"KillPower", BeamKillPower}, {"DamagePower", BeamDamagePower},
};

constexpr RecordNumber kTorpedoNumbers[] = {
    {"TorpedoCost", TorpedoCost},        {"LauncherCost", LauncherCost},
    {"Tritanium", TorpedoTritanium},     {"Duranium", TorpedoDuranium},
    {"Molybdenum", TorpedoMolybdenum},   {"Mass", TorpedoMass},
    {"TechLevel", TorpedoTechLevel},     {"KillPower", TorpedoKillPower},
    {"DamagePower", TorpedoDamagePower},
};

void PutNumbers(Writer& w, std::span<const RecordNumber> numbers, uint16_t index) {
    for (const RecordNumber& n : numbers) {
        w.Key(n.Key.data(), static_cast<SizeType>(n.Key.size()));
        Put(w, n.Get(index));
    }
}

int DumpHulls(const DumpContext& c) {
    Writer& w = *c.W;
    for (uint16_t h = 1; h <= MaxHulls; ++h) {
        BeginRecord(w, h);
        Member(w, "Name", Text(HullName(h, nullptr)));
        PutNumbers(w, kHullNumbers, h);
        w.EndObject();
    }
    return 1;
}

int DumpEngines(const DumpContext& c) {
    Writer& w = *c.W;
    for (uint16_t e = 1; e <= MaxEngines; ++e) {
        char name[sizeof(EngineSpec::Name) + 1];
        BeginRecord(w, e);
        Member(w, "Name", Text(EngineName(e, name)));
        PutNumbers(w, kEngineNumbers, e);
        w.Key("FuelUse");
        w.StartArray();
        for (uint16_t warp = 1; warp <= MaxWarp; ++warp) Put(w, EngineFuelUse(e, warp));
        w.EndArray();
        w.EndObject();
    }
    return 1;
}

int DumpBeams(const DumpContext& c) {
    Writer& w = *c.W;
    for (uint16_t b = 1; b <= MaxBeamTypes; ++b) {
        char name[sizeof(BeamSpec::Name) + 1];
        BeginRecord(w, b);
        Member(w, "Name", Text(BeamName(b, name)));
        PutNumbers(w, kBeamNumbers, b);
        w.EndObject();
    }
    return 1;
}

int DumpTorpedoes(const DumpContext& c) {
    Writer& w = *c.W;
    for (uint16_t t = 1; t <= MaxTorpedoTypes; ++t) {
        char name[sizeof(TorpedoSpec::Name) + 1];
        BeginRecord(w, t);
        Member(w, "Name", Text(TorpedoName(t, name)));
        PutNumbers(w, kTorpedoNumbers, t);
        w.EndObject();
    }
    return 1;
}

int DumpTrueHulls(const DumpContext& c) {
    Writer& w = *c.W;
    for (uint16_t r = 1; r <= MaxPlayers; ++r) {
        BeginRecord(w, r);
        w.Key("TrueHulls");
        w.StartArray();
        for (uint16_t pos = 1; pos <= HullsPerRace; ++pos) Put(w, TrueHull(r, pos));
        w.EndArray();
        w.Key("hull_names");
        w.StartArray();
        for (uint16_t pos = 1; pos <= HullsPerRace; ++pos) Put(w, HullNameOf(c, TrueHull(r, pos)));
        w.EndArray();
        w.EndObject();
    }
    return 1;
}

int DumpRaceNames(const DumpContext& c) {
    Writer& w = *c.W;
    for (uint16_t r = 1; r <= MaxPlayers; ++r) {
        BeginRecord(w, r);
        Member(w, "LongName", Text(RaceLongName(r, nullptr)));
        Member(w, "ShortName", Text(RaceShortName(r, nullptr)));
        Member(w, "Adjective", Text(RaceAdjective(r, nullptr)));
        w.EndObject();
    }
    return 1;
}

int DumpCoordinates(const DumpContext& c) {
    Writer& w = *c.W;
    const PlanetLocation* table = PlanetLocationTable();
    for (uint16_t p = 1; p <= MaxPlanets; ++p) {
        BeginRecord(w, p);
        HK_MEMBER(w, table[p], X);
        HK_MEMBER(w, table[p], Y);
        HK_MEMBER(w, table[p], Reserved);
        w.EndObject();
    }
    return 1;
}

int DumpPlanetNames(const DumpContext& c) {
    Writer& w = *c.W;
    const PlanetNameField* table = PlanetNameTable();
    for (uint16_t p = 1; p <= MaxPlanets; ++p) {
        BeginRecord(w, p);
        Member(w, "Name", Text(table[p], PlanetNameLength));
        w.EndObject();
    }
    return 1;
}

// ---- Text files ------------------------------------------------------------

// One value as the kit writes it, in the JSON type of the parameter.
void PutConfigValue(Writer& w, int index, const ConfigParameter& row, uint32_t element) {
    char text[64];
    FormatConfigValue(index, element, text, sizeof text);
    switch (row.Type) {
        case CONFIG_BOOL: Put(w, strcmp(text, "Yes") == 0); return;
        case CONFIG_LANGUAGE:
        case CONFIG_SCORING: Put(w, std::string_view(text)); return;
        default: Put(w, strtoll(text, nullptr, 10)); return;
    }
}

int DumpHostConfig(const DumpContext& c) {
    Writer& w = *c.W;
    for (int i = 0; i < ConfigParameterCount; ++i) {
        const ConfigParameter& row = ConfigParameterTable[static_cast<size_t>(i)];
        BeginRecord(w, static_cast<uint32_t>(i) + 1);
        Member(w, "name", std::string_view(row.Name));
        w.Key("value");
        if (row.Type == CONFIG_STRING) {
            char text[128];
            Put(w, Text(FormatConfigValue(i, 0, text, sizeof text)));
        } else if (row.Count == 1) {
            PutConfigValue(w, i, row, 0);
        } else {
            w.StartArray();
            for (uint32_t e = 0; e < row.Count; ++e) PutConfigValue(w, i, row, e);
            w.EndArray();
        }
        Member(w, "set", IsConfigParameterSet(i) != 0);
        w.EndObject();
    }
    return 1;
}

int DumpWormholes(const DumpContext& c) {
    Writer& w = *c.W;
    // The loader takes no line with a mass of 0, so every slot is in use.
    for (uint16_t i = 0; i < WormholeCount(); ++i) {
        BeginRecord(w, i + 1u);
        Member(w, "X1", WormholeX1(i));
        Member(w, "Y1", WormholeY1(i));
        Member(w, "X2", WormholeX2(i));
        Member(w, "Y2", WormholeY2(i));
        Member(w, "Mass", WormholeMass(i));
        Member(w, "Stability", WormholeStability(i));
        Member(w, "X3", WormholeX3(i));
        Member(w, "Y3", WormholeY3(i));
        Member(w, "X4", WormholeX4(i));
        Member(w, "Y4", WormholeY4(i));
        w.EndObject();
    }
    return 1;
}

int DumpHullFunctions(const DumpContext& c) {
    Writer& w = *c.W;
    for (uint16_t h = 1; h <= MaxHulls; ++h) {
        // A hull shows when it has a function to show.
        bool shown = false;
        for (uint16_t f = 0; f < HullFunctionCount; ++f)
            if (c.All || HullFunctionMask(h, f)) shown = true;
        if (!shown) continue;
        BeginRecord(w, h);
        Member(w, "hull_name", HullNameOf(c, h));
        w.Key("functions");
        w.StartArray();
        for (uint16_t f = 0; f < HullFunctionCount; ++f) {
            uint16_t mask = HullFunctionMask(h, f);
            if (!mask && !c.All) continue;
            BeginRecord(w, f);
            Member(w, "name", std::string_view(HullFunctionName(f)));
            Member(w, "mask", mask);
            w.Key("players");
            PutPlayers(w, mask);
            w.EndObject();
        }
        w.EndArray();
        w.EndObject();
    }
    return 1;
}

// ---- Files and their loading -----------------------------------------------

struct Decoder {
    LoadStepRow Row;
    void (*Header)(Writer&);          // members before the records; may be null
    int (*Show)(const DumpContext&);  // 0 after a message: the data is not usable
};

constexpr Decoder kDecoders[] = {
    {LOAD_STEP_BEAMSPEC, nullptr, DumpBeams},
    {LOAD_STEP_TORPSPEC, nullptr, DumpTorpedoes},
    {LOAD_STEP_RACENM, nullptr, DumpRaceNames},
    {LOAD_STEP_HULLSPEC, nullptr, DumpHulls},
    {LOAD_STEP_ENGSPEC, nullptr, DumpEngines},
    {LOAD_STEP_TRUEHULL, nullptr, DumpTrueHulls},
    {LOAD_STEP_XYPLAN, nullptr, DumpCoordinates},
    {LOAD_STEP_PLANETNM, nullptr, DumpPlanetNames},
    {LOAD_STEP_PCONFIG, nullptr, DumpHostConfig},
    {LOAD_STEP_NEXTTURN, nullptr, DumpTurnHeader},
    {LOAD_STEP_PDATA, PlanetsHeader, DumpPlanets},
    {LOAD_STEP_SHIP, ShipsHeader, DumpShips},
    {LOAD_STEP_BDATA, StarbasesHeader, DumpStarbases},
    {LOAD_STEP_MINES, nullptr, DumpMinefields},
    {LOAD_STEP_GEN, nullptr, DumpGameHeader},
    {LOAD_STEP_WORMHOLE, nullptr, DumpWormholes},
    {LOAD_STEP_AUXDATA, nullptr, DumpAuxData},
    {LOAD_STEP_HULLFUNC, nullptr, DumpHullFunctions},
};

const Decoder* DecoderFor(const LoadStep& step) {
    for (const Decoder& d : kDecoders)
        if (d.Row == step.Row) return &d;
    return nullptr;
}

// The files that name owners (race.nm through PlayerRace) and hulls.
struct NameSources {
    int Races = LOAD_STEP_RACENM;
    int Config = LOAD_STEP_PCONFIG;
    int Hulls = LOAD_STEP_HULLSPEC;
};

void IgnoreDefect(void*, unsigned, const char*) {}

struct Loaded {
    enum { READ, NOT_READ, FAILED } Outcome = FAILED;
    bool RaceNames = false;
    bool HullNames = false;
};

// The kit's own message for a file that is not there, also for the files it
// would silently do without.
int RequireFile(const LoadStep& step) {
    fclose(OpenGameFile(step.File, step.Directory));
    return 1;
}

int LoadQuietly(const LoadStep& step) {
    return step.LoadReporting ? step.LoadReporting(IgnoreDefect, nullptr) : step.Load();
}

// Loads file `index` with its needs and the name sources, in table order.
// A need that fails fails the file; a name source that fails only leaves its
// names out. The kit's messages of the file and its needs go to `text`.
Loaded LoadFile(const std::string& gameDir, const std::string& rootDir, int index,
                std::string* text) {
    Loaded out;
    const NameSources names;
    const uint32_t needs = LoadStepNeeds(index);
    const uint32_t nameBits = (1u << names.Races) | (1u << names.Config) | (1u << names.Hulls);
    const LoadStep& self = LoadSteps[index];
    if (RunGuarded([&self] { return RequireFile(self); }, text) != 1) return out;

    bool ok[LOAD_STEP_COUNT] = {};
    std::vector<int> done;
    for (int i = 0; i < LoadStepCount; ++i) {
        const uint32_t bit = 1u << i;
        if (i != index && !(needs & bit) && !(nameBits & bit)) continue;
        const LoadStep& step = LoadSteps[i];
        if (i == index) {
            if (RunGuarded([&step] { return LoadStepApplies(step); }, text) != 1) {
                out.Outcome = Loaded::NOT_READ;
                break;
            }
            // Every refused line is reported, not only the first.
            int r = RunGuarded(
                [&step] {
                    return step.LoadReporting ? step.LoadReporting(IgnoreDefect, nullptr)
                                              : LoadStepSucceeded(step, step.Load());
                },
                text);
            out.Outcome = r == 1 ? Loaded::READ : Loaded::FAILED;
            if (r != 1) return out;
            ok[i] = true;
            done.push_back(i);
            continue;
        }
        const bool needed = (needs & bit) != 0;
        int r = RunGuarded(
            [&step] { return LoadStepApplies(step) ? LoadStepSucceeded(step, step.Load()) : 1; },
            needed ? text : nullptr);
        if (r == 1) {
            ok[i] = true;
            done.push_back(i);
            continue;
        }
        if (needed) return out;
        if (r == -1) {
            // A fresh kit with what was read so far, without the name source.
            RestartKit(gameDir, rootDir);
            for (int again : done)
                RunGuarded([again] { return LoadQuietly(LoadSteps[again]); }, nullptr);
        }
    }
    out.RaceNames = ok[names.Races];
    out.HullNames = ok[names.Hulls];
    return out;
}

// The files of one dump share a kit for as long as every row loaded on it
// has gone as it goes when its file is dumped alone: each row is then read
// once for the whole dump (pconfig.src and the name sources above all), and
// a file its loader found is not opened a second time to see that it is
// there. A row reads only the rows it needs, so the rows loaded for other
// files change nothing of a file's own. A file that its loader refuses is
// its error as alone; anything else (a need or name source that fails, a
// file that is not there) and the file is loaded alone on a fresh kit as
// LoadFile does. Either way the next file starts a new shared kit.
class SharedLoads {
public:
    SharedLoads(const std::string& gameDir, const std::string& rootDir)
        : gameDir_(gameDir), rootDir_(rootDir) {}

    Loaded Load(int index, std::string* text) {
        if (!usable_) Start();
        Loaded out;
        if (TryShared(index, &out, text)) return out;
        usable_ = false;
        RestartKit(gameDir_, rootDir_);
        return LoadFile(gameDir_, rootDir_, index, text);
    }

    // After a decoder's fatal end the kit must start afresh.
    void Forget() { usable_ = false; }

private:
    void Start() {
        RestartKit(gameDir_, rootDir_);
        usable_ = true;
        loaded_ = found_ = 0;
        for (std::string& t : text_) t.clear();
    }

    bool TryShared(int index, Loaded* out, std::string* text) {
        const NameSources names;
        const uint32_t needs = LoadStepNeeds(index);
        const uint32_t self = 1u << index;
        const uint32_t rows =
            needs | self | (1u << names.Races) | (1u << names.Config) | (1u << names.Hulls);
        for (int i = 0; i < LoadStepCount; ++i) {
            const uint32_t bit = 1u << i;
            if (!(rows & bit)) continue;
            const LoadStep& step = LoadSteps[i];
            if (i == index) {
                const int applies = RunGuarded([&step] { return LoadStepApplies(step); }, nullptr);
                if (applies == -1) return false;
                if (applies != 1) {
                    // Not read: looking for it is its only opening.
                    std::string required;
                    if (RunGuarded([&step] { return RequireFile(step); }, &required) != 1)
                        return false;
                    *text = required + TextOf(needs);
                    out->Outcome = Loaded::NOT_READ;
                    return true;
                }
            }
            if (loaded_ & bit) continue;
            // The file itself in the reporting mode, as alone; a row loaded
            // here has no refused line, so the mode it had makes no difference.
            const bool reporting = i == index && step.LoadReporting;
            const int r = RunGuarded(
                [&step, reporting] {
                    if (reporting) return step.LoadReporting(IgnoreDefect, nullptr);
                    return LoadStepApplies(step) ? LoadStepSucceeded(step, step.Load()) : 1;
                },
                &text_[static_cast<size_t>(i)]);
            loaded_ |= bit;
            if (LastFoundGameFile(step.File).Found) found_ |= bit;
            if (r == 1) continue;
            if (i != index || !(found_ & bit)) return false;
            // The file itself refused, after its needs: its error as alone,
            // and the next file on a fresh kit.
            usable_ = false;
            *text = TextOf(needs | self);
            out->Outcome = Loaded::FAILED;
            return true;
        }
        // Alone, a file that is not there is the kit's message.
        if (!(found_ & self)) return false;
        *text = TextOf(needs | self);
        out->Outcome = Loaded::READ;
        out->RaceNames = out->HullNames = true;
        return true;
    }

    // The messages of `rows` in table order, as one load of them gives them.
    std::string TextOf(uint32_t rows) const {
        std::string out;
        for (int i = 0; i < LoadStepCount; ++i)
            if (rows & (1u << i)) out += text_[static_cast<size_t>(i)];
        return out;
    }

    const std::string& gameDir_;
    const std::string& rootDir_;
    bool usable_ = false;
    uint32_t loaded_ = 0;
    uint32_t found_ = 0;
    std::array<std::string, LOAD_STEP_COUNT> text_;
};

// ---- The document ----------------------------------------------------------

// The document, an array of the files' objects in the order asked, written
// straight into a buffer that is handed on after each file: it never holds
// more than one file's object. The object of a file whose decoder fails
// half-way is taken back: the buffer is cut where the object began and the
// writer put back in the state it had there.
class Document {
public:
    explicit Document(const DumpOutput* output)
        : output_(output), buffer_(kFirstCapacity), writer_(buffer_) {
        UseJsonLayout(&writer_);
        writer_.StartArray();
    }

    Writer& W() { return writer_; }

    void BeginFile() { fileStart_ = buffer_.Size(); }

    void EndFile() {
        ++files_;
        Hand();
    }

    void TakeBackFile() {
        // Inside the array, with a value before when there was a file before
        // (for the comma); what that writes is cut off with the object.
        writer_.Reset(buffer_);
        writer_.StartArray();
        if (files_ > 0) writer_.RawValue("", 0, rapidjson::kObjectType);
        buffer_.Cut(fileStart_);
    }

    // 0 when a part was refused (and nothing after it written).
    int Finish() {
        writer_.EndArray();
        buffer_.Put('\n');
        Hand();
        return !refused_;
    }

    bool Refused() const { return refused_; }

private:
    void Hand() {
        if (!refused_ && (*output_)(buffer_.View()) != 1) refused_ = true;
        buffer_.Cut(0);
    }

    // Above the C library's threshold for a block of its own, which then
    // grows in place: the smaller steps before would each copy the buffer.
    static constexpr size_t kFirstCapacity = 256 * 1024;

    const DumpOutput* output_;
    Buffer buffer_;
    Writer writer_;
    size_t fileStart_ = 0;
    size_t files_ = 0;
    bool refused_ = false;
};

void FileAndNeeds(Writer& w, std::string_view file, uint32_t needs) {
    w.StartObject();
    Member(w, "file", file);
    w.Key("needs");
    w.StartArray();
    for (int i = 0; i < LoadStepCount; ++i)
        if (needs & (1u << i)) Put(w, std::string_view(LoadSteps[i].File));
    w.EndArray();
}

void ErrorMember(Writer& w, const std::string& text, const char* more) {
    w.Key("error");
    w.StartArray();
    for (const std::string& line : MessageLines(text)) Put(w, Text(line.c_str()));
    if (more) Put(w, std::string_view(more));
    w.EndArray();
}

// Writes the file's object from the kit as loaded; 0 when it is the error
// form. The decoder's own messages are added to `messages`.
int Shown(Document* document, int index, const Loaded& loaded, bool all, const std::string& text,
          std::string* messages) {
    const LoadStep& step = LoadSteps[index];
    const std::string_view file = step.File;
    const uint32_t needs = LoadStepNeeds(index);
    Writer& w = document->W();
    FileAndNeeds(w, file, needs);
    const Decoder* decoder = DecoderFor(step);
    if (loaded.Outcome == Loaded::READ && decoder) {
        ShownNames names;
        DumpContext context{all, &names, &w};
        std::string more;
#ifdef HOSTKIT_TESTING
        RecordsToFailure = FailingFile == step.File ? FailingRecord : 0;
#endif
        const int shown = RunGuarded(
            [&] {
                ReadNames(loaded.RaceNames, loaded.HullNames, &names);
                if (decoder->Header) decoder->Header(w);
                w.Key("records");
                w.StartArray();
                if (decoder->Show(context) != 1) return 0;
                w.EndArray();
                return 1;
            },
            &more);
        if (messages) messages->append(more);
        if (shown == 1) {
            w.EndObject();
            return 1;
        }
        document->TakeBackFile();
        FileAndNeeds(w, file, needs);
        ErrorMember(w, text + more, nullptr);
        w.EndObject();
        return 0;
    }
    if (loaded.Outcome == Loaded::NOT_READ) {
        Member(w, "not_read", std::string_view(NotReadReason(step.Condition)));
        w.Key("records");
        w.StartArray();
        w.EndArray();
        w.EndObject();
        return 1;
    }
    ErrorMember(w, text, decoder ? nullptr : "no decoder for this file");
    w.EndObject();
    return 0;
}

void UnknownFile(Writer& w, const std::string& name) {
    w.StartObject();
    w.Key("file");
    PutUnchecked(w, name);
    w.Key("needs");
    w.StartArray();
    w.EndArray();
    w.Key("error");
    w.StartArray();
    Put(w, std::string_view("not a host file"));
    w.EndArray();
    w.EndObject();
}

}  // namespace

int FindHostFile(const std::string& name) { return FindLoadStep(name.c_str()); }

#ifdef HOSTKIT_TESTING
void SetRecordFailureForTesting(const std::string& file, unsigned long nth) {
    FailingFile = file;
    FailingRecord = nth;
}
#endif

int DumpTo(const DumpRequest& request, const DumpOutput& output, std::string* messages) {
    int status = kStatusOk;
    Document document(&output);
    SharedLoads shared(request.GameDir, request.RootDir);
    for (const std::string& name : request.Files) {
        document.BeginFile();
        int index = FindLoadStep(name.c_str());
        if (index < 0) {
            UnknownFile(document.W(), name);
            status = kStatusProblems;
        } else {
            std::string text;
            Loaded loaded = shared.Load(index, &text);
            if (messages) messages->append(text);
            if (!Shown(&document, index, loaded, request.All, text, messages))
                status = kStatusProblems;
            if (FatalEndPending()) shared.Forget();
        }
        document.EndFile();
        if (document.Refused()) break;
    }
    RestartKit(".", ".");
    return document.Finish() ? status : kStatusProblems;
}

namespace {

DumpOutput IntoString(std::string* json) {
    if (json) json->clear();
    return [json](std::string_view part) {
        if (json) json->append(part);
        return 1;
    };
}

}  // namespace

int Dump(const DumpRequest& request, std::string* json, std::string* messages) {
    return DumpTo(request, IntoString(json), messages);
}

}  // namespace hkcmd
