// hostkit dump: each host file through its kit loader, as JSON.
//
// A file is loaded with what its data needs (the load table's needs) and the
// files that name owners and hulls, so that it reads exactly as in a full
// load. A binary file's records are written by walking their kind's field
// declaration, each member under its declared name (the Python module's
// attribute); beside them dump adds the record's number, in_use, names
// looked up and player lists. docs/dump.schema.json is made from the same
// walk (DeclaredDumpSchema), so a declared field shows and is described
// without a line here.
//
// The document is written as it goes through a SAX writer, never held as a
// tree: a tree of every record cost several times the time of the loading.
#include <rapidjson/prettywriter.h>
#ifdef HOSTKIT_TESTING
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#endif

#include <array>
#include <concepts>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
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
#include "kit/data/racename.h"
#include "kit/data/records.h"
#include "kit/data/torpspec.h"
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

template <size_t N, class T>
void Member(Writer& w, const char (&key)[N], const T& value) {
    w.Key(key, N - 1);
    Put(w, value);
}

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
const std::optional<std::string>& OwnerRace(const DumpContext& c, int64_t owner) {
    static const std::optional<std::string> kNone;
    return owner >= 0 && owner < static_cast<int64_t>(c.Names->Owners.size())
               ? c.Names->Owners[static_cast<size_t>(owner)]
               : kNone;
}

const std::optional<std::string>& HullNameOf(const DumpContext& c, int64_t hull) {
    static const std::optional<std::string> kNone;
    return hull >= 0 && hull < static_cast<int64_t>(c.Names->Hulls.size())
               ? c.Names->Hulls[static_cast<size_t>(hull)]
               : kNone;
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

void Key(Writer& w, std::string_view key) { w.Key(key.data(), static_cast<SizeType>(key.size())); }

// ---- Records by their declaration ------------------------------------------

// A member dump adds beside a declared field: a name looked up, another
// reading of the field, lists of players. `after` is the field it follows,
// null for one at the end of the record.
struct Extra {
    const char* Key;     // null: the field's name and Suffix
    const char* Suffix;  // "_race": owner_race
    void (*Put)(const DumpContext& c, const FieldDecl* after, const void* record);
    const char* Schema;  // the JSON Schema of its value
};

void PutOwnerRace(const DumpContext& c, const FieldDecl* f, const void* record) {
    Put(*c.W, OwnerRace(c, FieldElement(*f, record, 0)));
}

void PutHullName(const DumpContext& c, const FieldDecl* f, const void* record) {
    Put(*c.W, HullNameOf(c, FieldElement(*f, record, 0)));
}

void PutTimestampIso(const DumpContext& c, const FieldDecl* f, const void* record) {
    char stamp[32] = {};
    for (uint32_t i = 0; i < f->Count && i + 1 < sizeof stamp; ++i)
        stamp[i] = static_cast<char>(FieldElement(*f, record, i));
    PutIsoTimestamp(*c.W, stamp);
}

void PutHullNames(const DumpContext& c, const FieldDecl* f, const void* record) {
    c.W->StartArray();
    for (uint32_t i = 0; i < f->Count; ++i) Put(*c.W, HullNameOf(c, FieldElement(*f, record, i)));
    c.W->EndArray();
}

bool HasOwnPassword(uint16_t player) {
    const char* password = PlayerPassword(player);
    return password && *password && strcmp(password, DefaultPlayerPassword) != 0;
}

void PutPlayersWhere(Writer& w, bool (*has)(uint16_t player)) {
    w.StartArray();
    for (uint16_t p = 1; p <= MaxPlayers; ++p)
        if (has(p)) Put(w, p);
    w.EndArray();
}

void PutActivePlayers(const DumpContext& c, const FieldDecl*, const void*) {
    PutPlayersWhere(*c.W, [](uint16_t p) { return IsPlayerActive(p) != 0; });
}

// Passwords are secrets: only which players have one of their own.
void PutPlayersWithPassword(const DumpContext& c, const FieldDecl*, const void*) {
    PutPlayersWhere(*c.W, HasOwnPassword);
}

// The remote-control words as the kit reads them, by ship (0 to 500).
void PutRemoteControl(const DumpContext& c, const FieldDecl*, const void*) {
    Writer& w = *c.W;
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
}

// A field the kit shows a name beside: a player's race, else a hull's.
constexpr Extra kRaceOfPlayer = {nullptr, "_race", PutOwnerRace,
                                 R"js({"$ref": "#/$defs/ownerRace"})js"};
constexpr Extra kNameOfHull = {nullptr, "_name", PutHullName,
                               R"js({"$ref": "#/$defs/hullName"})js"};

const Extra* ShownName(const FieldDecl& f) {
    if (!(f.Flags & FIELD_SHOWS_NAME)) return nullptr;
    return f.Meaning == MEANING_PLAYER ? &kRaceOfPlayer : &kNameOfHull;
}

// The other members dump adds, by the field they follow.
struct NamedExtra {
    const char* Kind;   // null: any kind
    const char* After;  // null: at the end of the record
    Extra Added;
};

constexpr NamedExtra kNamedExtras[] = {
    {nullptr,
     "timestamp",
     {"timestamp_iso", nullptr, PutTimestampIso, R"js({"$ref": "#/$defs/timestampIso"})js"}},
    {"true_hull",
     "true_hulls",
     {"hull_names", nullptr, PutHullNames,
      R"js({"description": "the names of those hulls; null for 0 or a hull without a name",
          "type": "array", "items": {"$ref": "#/$defs/hullName"}})js"}},
    {"game_header",
     "player_active",
     {"active_players", nullptr, PutActivePlayers,
      R"js({"description": "the players taking part", "type": "array",
          "items": {"type": "integer", "minimum": 1, "maximum": 11}})js"}},
    {"game_header",
     "player_active",
     {"players_with_password", nullptr, PutPlayersWithPassword,
      R"js({"description": "the players with a password of their own; the passwords never show",
          "type": "array", "items": {"type": "integer", "minimum": 1, "maximum": 11}})js"}},
    {"auxdata",
     nullptr,
     {"remote_control", nullptr, PutRemoteControl,
      R"js({"description": "the remote-control words as the kit reads them: ships under control or with control forbidden (every ship 0 to 500 with --all)",
          "type": "array", "items": {"$ref": "#/$defs/remoteEntry"}})js"}},
};

// How a kind's records show.
enum Slots : uint8_t {
    EVERY_RECORD,  // every number, no presence member
    SLOTS,         // only with --all an empty slot shows, as {number, in_use: false}
    KEPT_SLOTS,    // only with --all an empty slot shows, with the record the kit keeps
};

struct ShownKind {
    const char* Kind;
    Slots How;
    const char* Presence;  // the presence member
};

constexpr ShownKind kShown[] = {
    {"ship", SLOTS, "in_use"},
    {"planet", SLOTS, "in_use"},
    {"starbase", SLOTS, "in_use"},
    {"minefield", KEPT_SLOTS, "in_use"},
    {"build_queue_entry", KEPT_SLOTS, "queued"},
};

ShownKind ShownAs(const RecordKind& kind) {
    for (const ShownKind& s : kShown)
        if (strcmp(s.Kind, kind.Name) == 0) return s;
    return {kind.Name, EVERY_RECORD, nullptr};
}

// Names the kit's getters show by a rule of their own (a name ends at its
// first zero byte, a blank race name is "NoName"): shown as navrank shows
// them, and as the names looked up for other records.
struct GetterText {
    const char* Kind;
    const char* Field;
    const char* (*Get)(uint16_t number);
};

template <size_t N, char* (*Getter)(uint16_t, char*)>
const char* Copied(uint16_t number) {
    static char name[N + 1];
    return Getter(number, name);
}

constexpr GetterText kGetterTexts[] = {
    {"hull", "name", [](uint16_t n) -> const char* { return HullName(n, nullptr); }},
    {"engine", "name", Copied<sizeof(EngineSpec::Name), EngineName>},
    {"beam", "name", Copied<sizeof(BeamSpec::Name), BeamName>},
    {"torpedo", "name", Copied<sizeof(TorpedoSpec::Name), TorpedoName>},
    {"race_name", "long_name", [](uint16_t n) { return RaceLongName(n, nullptr); }},
    {"race_name", "short_name", [](uint16_t n) { return RaceShortName(n, nullptr); }},
    {"race_name", "adjective", [](uint16_t n) { return RaceAdjective(n, nullptr); }},
};

template <class T, size_t N>
const T* Of(const T (&table)[N], const RecordKind& kind, const FieldDecl& f) {
    for (const T& row : table)
        if (strcmp(row.Kind, kind.Name) == 0 && strcmp(row.Field, f.Name) == 0) return &row;
    return nullptr;
}

// The members of a kind's record in order, worked out once a file.
struct Plan;

struct Step {
    enum Type : uint8_t { FIELD, EXTRA, OPEN_GROUP, CLOSE_GROUP, NESTED };
    Type What;
    const FieldDecl* Field;  // FIELD, NESTED; EXTRA: the field it follows, or null
    const Extra* Added;      // EXTRA
    std::string Key;
    size_t Nested = 0;                          // NESTED: index into Plan::Inner
    const char* (*Getter)(uint16_t) = nullptr;  // FIELD: a text as its getter shows it
};

struct Plan {
    const RecordKind* Kind;
    ShownKind How;
    std::vector<Step> Steps;
    std::vector<Plan> Inner;
};

void AddExtras(const RecordKind& kind, const FieldDecl* after, std::vector<Step>* steps) {
    if (after) {
        if (const Extra* shown = ShownName(*after))
            steps->push_back({Step::EXTRA, after, shown, std::string(after->Name) + shown->Suffix});
    }
    for (const NamedExtra& x : kNamedExtras) {
        if (x.Kind && strcmp(x.Kind, kind.Name) != 0) continue;
        if (after ? !x.After || strcmp(x.After, after->Name) != 0 : x.After != nullptr) continue;
        steps->push_back({Step::EXTRA, after, &x.Added, x.Added.Key});
    }
}

Plan PlanOf(const RecordKind& kind) {
    Plan plan{&kind, ShownAs(kind), {}, {}};
    const char* group = nullptr;
    for (uint16_t i = 0; i < kind.FieldCount; ++i) {
        const FieldDecl& f = kind.Fields[i];
        if (f.Flags & FIELD_SECRET) continue;
        if (group && (!f.Group || strcmp(group, f.Group) != 0)) {
            plan.Steps.push_back({Step::CLOSE_GROUP, nullptr, nullptr, {}});
            group = nullptr;
        }
        if (f.Meaning == MEANING_RECORDS) {
            const RecordKind* inner = FindRecordKind(f.Group);
            if (!inner) continue;
            plan.Steps.push_back({Step::NESTED, &f, nullptr, f.Name, plan.Inner.size()});
            plan.Inner.push_back(PlanOf(*inner));
            continue;
        }
        if (f.Group && !group) {
            group = f.Group;
            plan.Steps.push_back({Step::OPEN_GROUP, nullptr, nullptr, group});
        }
        Step field{Step::FIELD, &f, nullptr, f.Name};
        if (const GetterText* getter = Of(kGetterTexts, kind, f)) field.Getter = getter->Get;
        plan.Steps.push_back(field);
        AddExtras(kind, &f, &plan.Steps);
    }
    if (group) plan.Steps.push_back({Step::CLOSE_GROUP, nullptr, nullptr, {}});
    AddExtras(kind, nullptr, &plan.Steps);
    return plan;
}

// One number, or an array: a field of several elements, and raw bytes.
bool IsScalar(const FieldDecl& f) { return f.Count == 1 && f.Meaning != MEANING_BYTES; }

// A text without its padding as UTF-8; numbers as numbers, an array for a
// field of several elements and for raw bytes.
void PutField(Writer& w, const Step& s, const void* record, uint16_t number) {
    const FieldDecl& f = *s.Field;
    if (s.Getter) {
        Put(w, Text(s.Getter(number)));
        return;
    }
    if (IsTextField(f)) {
        char small[Cp437Utf8Size(64)];
        std::string large;
        char* out = small;
        size_t room = sizeof small;
        if (Cp437Utf8Size(f.Count) > room) {
            large.resize(Cp437Utf8Size(f.Count));
            out = large.data();
            room = large.size();
        }
        Put(w, std::string_view(out, FieldTextUtf8(f, record, out, room)));
        return;
    }
    if (IsScalar(f)) {
        w.Int64(FieldElement(f, record, 0));
        return;
    }
    w.StartArray();
    for (uint32_t i = 0; i < f.Count; ++i) {
        if (f.Columns && i % f.Columns == 0) w.StartArray();
        w.Int64(FieldElement(f, record, i));
        if (f.Columns && (i + 1) % f.Columns == 0) w.EndArray();
    }
    w.EndArray();
}

void PutRecords(const DumpContext& c, const Plan& plan);

void PutFields(const DumpContext& c, const Plan& plan, const void* record, uint16_t number) {
    Writer& w = *c.W;
    for (const Step& s : plan.Steps) {
        switch (s.What) {
            case Step::FIELD:
                Key(w, s.Key);
                PutField(w, s, record, number);
                break;
            case Step::EXTRA:
                Key(w, s.Key);
                s.Added->Put(c, s.Field, record);
                break;
            case Step::OPEN_GROUP:
                Key(w, s.Key);
                w.StartObject();
                break;
            case Step::CLOSE_GROUP: w.EndObject(); break;
            case Step::NESTED:
                Key(w, s.Key);
                w.StartArray();
                PutRecords(c, plan.Inner[s.Nested]);
                w.EndArray();
                break;
        }
    }
}

void PutRecords(const DumpContext& c, const Plan& plan) {
    Writer& w = *c.W;
    const RecordKind& kind = *plan.Kind;
    for (uint32_t n = kind.First; n <= kind.Last; ++n) {
        const auto number = static_cast<uint16_t>(n);
        const bool present = !plan.How.Presence || kind.InUse(number);
        if (!present && !c.All) continue;
        BeginRecord(w, number);
        if (plan.How.Presence) {
            Key(w, plan.How.Presence);
            w.Bool(present);
        }
        if (present || plan.How.How == KEPT_SLOTS) PutFields(c, plan, kind.Record(number), number);
        w.EndObject();
    }
}

// The kind of the records of a file, and the kinds of the words around them.
const RecordKind* RecordsOf(LoadStepRow row) {
    for (const RecordKind& k : RecordKinds())
        if (k.Step == row && !(k.Flags & (RECORDS_FRAME | RECORDS_NESTED))) return &k;
    return nullptr;
}

// The words around the records are members of the file's object.
void PutFrame(const DumpContext& c, LoadStepRow row) {
    for (const RecordKind& k : RecordKinds()) {
        if (k.Step != row || !(k.Flags & RECORDS_FRAME)) continue;
        const Plan plan = PlanOf(k);
        PutFields(c, plan, k.Record(k.First), k.First);
    }
}

int DumpDeclared(const DumpContext& c, LoadStepRow row) {
    const RecordKind* kind = RecordsOf(row);
    if (!kind) return 1;
    PutRecords(c, PlanOf(*kind));
    return 1;
}

// ---- Files the declarations do not cover -----------------------------------

int DumpTurnHeader(const DumpContext& c) {
    // The kit counts a short file as no file at all.
    if (TurnHeaderMissing) {
        ReportShortFile({LoadSteps[LOAD_STEP_NEXTTURN].File, FO_GAMEDIR});
        return 0;
    }
    return DumpDeclared(c, LOAD_STEP_NEXTTURN);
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
        Member(w, "x1", WormholeX1(i));
        Member(w, "y1", WormholeY1(i));
        Member(w, "x2", WormholeX2(i));
        Member(w, "y2", WormholeY2(i));
        Member(w, "mass", WormholeMass(i));
        Member(w, "stability", WormholeStability(i));
        Member(w, "x3", WormholeX3(i));
        Member(w, "y3", WormholeY3(i));
        Member(w, "x4", WormholeX4(i));
        Member(w, "y4", WormholeY4(i));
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

// A file's records: through its kind's declaration, or a decoder of its own.
struct Decoder {
    LoadStepRow Row;
    bool Declared;                    // its records are those of its kind's declaration
    int (*Show)(const DumpContext&);  // null: the declaration alone; 0 after a message
};

constexpr Decoder kDecoders[] = {
    {LOAD_STEP_BEAMSPEC, true, nullptr},
    {LOAD_STEP_TORPSPEC, true, nullptr},
    {LOAD_STEP_RACENM, true, nullptr},
    {LOAD_STEP_HULLSPEC, true, nullptr},
    {LOAD_STEP_ENGSPEC, true, nullptr},
    {LOAD_STEP_TRUEHULL, true, nullptr},
    {LOAD_STEP_XYPLAN, true, nullptr},
    {LOAD_STEP_PLANETNM, true, nullptr},
    {LOAD_STEP_PCONFIG, false, DumpHostConfig},
    {LOAD_STEP_NEXTTURN, true, DumpTurnHeader},
    {LOAD_STEP_PDATA, true, nullptr},
    {LOAD_STEP_SHIP, true, nullptr},
    {LOAD_STEP_BDATA, true, nullptr},
    {LOAD_STEP_MINES, true, nullptr},
    {LOAD_STEP_GEN, true, nullptr},
    {LOAD_STEP_WORMHOLE, false, DumpWormholes},
    {LOAD_STEP_AUXDATA, true, nullptr},
    {LOAD_STEP_HULLFUNC, false, DumpHullFunctions},
};

const Decoder* DecoderFor(const LoadStep& step) {
    for (const Decoder& d : kDecoders)
        if (d.Row == step.Row) return &d;
    return nullptr;
}

int ShowRecords(const Decoder& d, const DumpContext& c) {
    return d.Show ? d.Show(c) : DumpDeclared(c, d.Row);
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
                PutFrame(context, decoder->Row);
                w.Key("records");
                w.StartArray();
                if (ShowRecords(*decoder, context) != 1) return 0;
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

#ifdef HOSTKIT_TESTING
namespace {

using rapidjson::Value;
using Allocator = rapidjson::Document::AllocatorType;

Value JsonString(const std::string& text, Allocator& a) {
    return Value(text.c_str(), static_cast<SizeType>(text.size()), a);
}

Value Ref(const char* def, Allocator& a) {
    Value v(rapidjson::kObjectType);
    v.AddMember("$ref", JsonString(std::string("#/$defs/") + def, a), a);
    return v;
}

// An element's values as the record holds them, not the range an edit may
// give: a file may hold any of them.
const char* ElementDef(const FieldDecl& f) {
    const bool isSigned = (f.Flags & FIELD_SIGNED) != 0;
    switch (f.Kind) {
        case FIELD_BYTES: return "u8";
        case FIELD_INT32: return isSigned ? "s32" : "u32";
        default: return isSigned ? "s16" : "u16";  // two bytes in the file
    }
}

void Describe(Value* v, const char* description, Allocator& a) {
    if (description) v->AddMember("description", JsonString(description, a), a);
}

Value ArraySchema(Value items, uint32_t count, Allocator& a) {
    Value v(rapidjson::kObjectType);
    v.AddMember("type", "array", a);
    v.AddMember("items", items, a);
    v.AddMember("minItems", count, a);
    v.AddMember("maxItems", count, a);
    return v;
}

Value FieldSchema(const FieldDecl& f, Allocator& a) {
    Value v(rapidjson::kObjectType);
    Describe(&v, f.Description, a);
    if (IsTextField(f)) {
        // Each byte of the code page is one character.
        v.AddMember("type", "string", a);
        v.AddMember("maxLength", f.Count, a);
    } else if (IsScalar(f)) {
        v.AddMember("$ref", JsonString(std::string("#/$defs/") + ElementDef(f), a), a);
    } else {
        Value items = Ref(ElementDef(f), a);
        uint32_t count = f.Count;
        if (f.Columns) {
            items = ArraySchema(std::move(items), f.Columns, a);
            count /= f.Columns;
        }
        Value array = ArraySchema(std::move(items), count, a);
        for (SizeType i = 0; i < array.MemberCount(); ++i) {
            auto& m = array.MemberBegin()[i];
            v.AddMember(m.name, m.value, a);
        }
    }
    return v;
}

// An object's members and the list of them, all required.
struct Members {
    Value Properties{rapidjson::kObjectType};
    Value Required{rapidjson::kArrayType};

    void Add(const std::string& key, Value value, Allocator& a) {
        Required.PushBack(JsonString(key, a), a);
        Properties.AddMember(JsonString(key, a), value, a);
    }

    Value Object(const char* description, Allocator& a) {
        Value v(rapidjson::kObjectType);
        Describe(&v, description, a);
        v.AddMember("type", "object", a);
        v.AddMember("properties", Properties, a);
        v.AddMember("required", Required, a);
        v.AddMember("additionalProperties", false, a);
        return v;
    }
};

void AddDef(Value* defs, const char* name, Value def, Allocator& a) {
    if (defs->HasMember(name))
        (*defs)[name] = def;
    else
        defs->AddMember(JsonString(name, a), def, a);
}

// The members of a plan's steps into `top`, groups nested; the kinds of the
// nested records into `defs`.
void StepsSchema(const Plan& plan, Members* top, Value* defs, Allocator& a);

void KindSchema(const Plan& plan, Value* defs, Allocator& a) {
    const RecordKind& kind = *plan.Kind;
    Members m;
    Value number(rapidjson::kObjectType);
    number.AddMember("description", "the record's number", a);
    if (kind.First == kind.Last) {
        number.AddMember("const", kind.First, a);
    } else {
        number.AddMember("type", "integer", a);
        number.AddMember("minimum", kind.First, a);
        number.AddMember("maximum", kind.Last, a);
    }
    m.Add("number", std::move(number), a);
    if (plan.How.Presence) {
        Value presence(rapidjson::kObjectType);
        if (plan.How.How == SLOTS) {
            presence.AddMember("description",
                               "the slot holds one (an empty slot has only its number)", a);
            presence.AddMember("const", true, a);
        } else {
            presence.AddMember("description", "whether the slot holds one", a);
            presence.AddMember("type", "boolean", a);
        }
        m.Add(plan.How.Presence, std::move(presence), a);
    }
    StepsSchema(plan, &m, defs, a);
    AddDef(defs, kind.Name, m.Object(kind.Description, a), a);
}

void StepsSchema(const Plan& plan, Members* top, Value* defs, Allocator& a) {
    std::vector<Members> groups;
    std::vector<std::string> keys;
    auto into = [&]() -> Members& { return groups.empty() ? *top : groups.back(); };
    for (const Step& s : plan.Steps) {
        switch (s.What) {
            case Step::FIELD: into().Add(s.Key, FieldSchema(*s.Field, a), a); break;
            case Step::EXTRA: {
                rapidjson::Document extra(&a);
                extra.Parse(s.Added->Schema);
                // A schema that is no JSON shows as a text, and the test of
                // the document fails.
                into().Add(s.Key,
                           extra.HasParseError() ? JsonString(s.Added->Schema, a) : Value(extra, a),
                           a);
                break;
            }
            case Step::OPEN_GROUP:
                groups.emplace_back();
                keys.push_back(s.Key);
                break;
            case Step::CLOSE_GROUP: {
                Value group = groups.back().Object(nullptr, a);
                groups.pop_back();
                into().Add(keys.back(), std::move(group), a);
                keys.pop_back();
                break;
            }
            case Step::NESTED: {
                const Plan& inner = plan.Inner[s.Nested];
                Value list(rapidjson::kObjectType);
                Describe(&list, s.Field->Description, a);
                list.AddMember("type", "array", a);
                list.AddMember("items", Ref(inner.Kind->Name, a), a);
                into().Add(s.Key, std::move(list), a);
                KindSchema(inner, defs, a);
                break;
            }
        }
    }
}

// The members of the file's object that are no words around its records.
constexpr std::string_view kFileMembers[] = {"file", "needs", "not_read", "records", "error"};

bool IsFileMember(std::string_view key) {
    for (std::string_view m : kFileMembers)
        if (m == key) return true;
    return false;
}

// What a declared file's object holds: its kind's records (or empty slots),
// and the words around them whenever there are records.
Value FileSchema(LoadStepRow row, const RecordKind& kind, Allocator& a) {
    Value items = Ref(kind.Name, a);
    if (ShownAs(kind).How == SLOTS) {
        Value either(rapidjson::kArrayType);
        either.PushBack(Ref("emptySlot", a), a);
        either.PushBack(items, a);
        items = Value(rapidjson::kObjectType);
        items.AddMember("anyOf", either, a);
    }
    Value records(rapidjson::kObjectType);
    records.AddMember("type", "array", a);
    records.AddMember("items", items, a);
    Value properties(rapidjson::kObjectType);
    properties.AddMember("records", records, a);
    Value then(rapidjson::kObjectType);
    then.AddMember("properties", properties, a);
    Value words(rapidjson::kArrayType);
    for (const RecordKind& k : RecordKinds())
        if (k.Step == row && (k.Flags & RECORDS_FRAME))
            for (uint16_t i = 0; i < k.FieldCount; ++i)
                words.PushBack(JsonString(k.Fields[i].Name, a), a);
    if (!words.Empty()) {
        Value withRecords(rapidjson::kObjectType);
        Value required(rapidjson::kArrayType);
        required.PushBack("records", a);
        withRecords.AddMember("required", required, a);
        then.AddMember("if", withRecords, a);
        Value needed(rapidjson::kObjectType);
        needed.AddMember("required", words, a);
        then.AddMember("then", needed, a);
    }
    Value file(rapidjson::kObjectType);
    file.AddMember("const", JsonString(LoadSteps[row].File, a), a);
    Value test(rapidjson::kObjectType);
    Value fileProperty(rapidjson::kObjectType);
    fileProperty.AddMember("file", file, a);
    test.AddMember("properties", fileProperty, a);
    Value fileRequired(rapidjson::kArrayType);
    fileRequired.PushBack("file", a);
    test.AddMember("required", fileRequired, a);
    Value entry(rapidjson::kObjectType);
    entry.AddMember("if", test, a);
    entry.AddMember("then", then, a);
    return entry;
}

// The entry of the file's object's allOf that is about `file`, or null.
Value* FileEntry(Value& allOf, const char* file) {
    for (SizeType i = 0; i < allOf.Size(); ++i) {
        const Value& test = allOf[i]["if"]["properties"]["file"];
        if (test.IsObject() && test.HasMember("const") && test["const"] == file) return &allOf[i];
    }
    return nullptr;
}

// Every kind and field dump's tables name is declared: a name that is not
// would leave its row unused without a word.
bool TablesNameDeclaredFields() {
    auto declared = [](const char* kind, const char* field) {
        const RecordKind* k = FindRecordKind(kind);
        return k && (!field || FindField(k, field));
    };
    for (const NamedExtra& x : kNamedExtras)
        if (x.Kind && !declared(x.Kind, x.After)) return false;
    for (const ShownKind& s : kShown)
        if (!declared(s.Kind, nullptr)) return false;
    for (const GetterText& g : kGetterTexts)
        if (!declared(g.Kind, g.Field)) return false;
    return true;
}

}  // namespace

std::string DeclaredDumpSchema(const std::string& schema) {
    if (!TablesNameDeclaredFields()) return "";
    rapidjson::Document d;
    d.Parse(schema.c_str(), schema.size());
    if (d.HasParseError() || !d.IsObject() || !d.HasMember("$defs")) return "";
    Allocator& a = d.GetAllocator();
    Value& defs = d["$defs"];
    for (const Decoder& decoder : kDecoders) {
        if (!decoder.Declared) continue;
        const RecordKind* kind = RecordsOf(decoder.Row);
        if (kind) KindSchema(PlanOf(*kind), &defs, a);
    }
    if (!defs.HasMember("file") || !defs["file"].HasMember("properties") ||
        !defs["file"].HasMember("allOf") || !defs["file"]["allOf"].IsArray())
        return "";
    // Each declared file's records, in place of its entry or after the others.
    Value& allOf = defs["file"]["allOf"];
    for (const Decoder& decoder : kDecoders) {
        const RecordKind* kind = RecordsOf(decoder.Row);
        if (!decoder.Declared || !kind) continue;
        Value entry = FileSchema(decoder.Row, *kind, a);
        if (Value* old = FileEntry(allOf, LoadSteps[decoder.Row].File))
            *old = entry;
        else
            allOf.PushBack(entry, a);
    }
    // The words around the records after "needs", in file order.
    Value& old = defs["file"]["properties"];
    Value properties(rapidjson::kObjectType);
    for (SizeType member = 0; member < old.MemberCount(); ++member) {
        auto& m = old.MemberBegin()[member];
        const std::string_view key(m.name.GetString(), m.name.GetStringLength());
        if (!IsFileMember(key)) continue;
        properties.AddMember(Value(m.name, a), Value(m.value, a), a);
        if (key != "needs") continue;
        for (const Decoder& decoder : kDecoders) {
            for (const RecordKind& k : RecordKinds()) {
                if (k.Step != decoder.Row || !(k.Flags & RECORDS_FRAME)) continue;
                for (uint16_t i = 0; i < k.FieldCount; ++i)
                    if (!properties.HasMember(k.Fields[i].Name))
                        properties.AddMember(JsonString(k.Fields[i].Name, a),
                                             FieldSchema(k.Fields[i], a), a);
            }
        }
    }
    old = properties;
    rapidjson::StringBuffer out;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(out);
    writer.SetIndent(' ', 2);
    d.Accept(writer);
    return std::string(out.GetString(), out.GetSize()) + "\n";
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
    RestartKitWithoutGame();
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
