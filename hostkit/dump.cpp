// hostkit dump: each host file through its kit loader, as JSON.
//
// A file is loaded with what its data needs (the load table's needs) and the
// files that name owners and hulls, so that it reads exactly as in a full
// load. Members the kit names keep the kit's names; what dump adds is in
// lower case: the record's number, in_use, names looked up, player lists.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hostkit/command.h"
#include "hostkit/guard.h"
#include "kit/config/pconfig.h"
#include "kit/core/cp437.h"
#include "kit/core/gamefile.h"
#include "kit/core/limits.h"
#include "kit/core/message.h"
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

using Json = nlohmann::ordered_json;

// A member named exactly as the record names it.
#define HK_MEMBER(object, record, member) (object)[#member] = (record).member

// A fixed-width field without its padding (trailing blanks and zero bytes),
// as UTF-8.
std::string Text(const char* field, size_t width) {
    while (width > 0 && (field[width - 1] == ' ' || field[width - 1] == '\0')) --width;
    // Sized for the UTF-8 form, since one CP437 character can take more than one byte.
    std::string out(Cp437Utf8Size(width), '\0');
    Cp437ToUtf8(field, width, out.data(), out.size());
    // Cuts the string at its first zero byte, so the unused end of the buffer goes, and so does
    // whatever followed a zero inside the field. c_str() ends in a zero of its own, so strlen
    // stops even when the buffer is full.
    out.resize(strlen(out.c_str()));
    return out;
}

std::string Text(const char* terminated) { return Text(terminated, strlen(terminated)); }

// Takes the length from the array type, so it fits the array members of a record. Data known only
// by pointer needs the overload with a count.
template <class T, size_t N>
Json Array(const T (&values)[N]) {
    Json a = Json::array();
    for (const T& v : values) a.push_back(v);
    return a;
}

// Nothing here can check `count`; the caller must pass the true length of the block.
template <class T>
Json Array(const T* values, size_t count) {
    Json a = Json::array();
    for (size_t i = 0; i < count; ++i) a.push_back(values[i]);
    return a;
}

// The players whose bits are set, bit 0 upward.
Json Players(uint32_t mask) {
    // A mask of 6 has bits 1 and 2 set and gives [1, 2]; bit 0 would give 0. The unsigned 1u keeps
    // the shift to bit 31 well defined.
    Json list = Json::array();
    for (unsigned bit = 0; bit < 32; ++bit)
        if (mask & (1u << bit)) list.push_back(bit);
    return list;
}

// A plain comparison does not depend on the locale and, unlike isdigit, takes a negative char
// without harm.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The host's time stamp "MM-DD-YYYYhh:mm:ss" as ISO 8601, or null when it is
// not in that form.
Json IsoTimestamp(const char* stamp) {
    // A 9 stands for any digit, every other character for itself.
    static const char kForm[] = "99-99-999999:99:99";
    // The bound leaves out the closing zero of kForm, so exactly 18 characters of the stamp are
    // looked at; the stamp needs no terminator.
    for (size_t i = 0; i + 1 < sizeof kForm; ++i) {
        if (kForm[i] == '9' ? !IsDigit(stamp[i]) : stamp[i] != kForm[i]) return nullptr;
    }
    std::string s(stamp, sizeof kForm - 1);
    // Characters 6 to 9 are the year, 0 and 1 the month, 3 and 4 the day, and 10 to 17 the time,
    // which follows the year without a gap.
    return s.substr(6, 4) + "-" + s.substr(0, 2) + "-" + s.substr(3, 2) + "T" + s.substr(10, 8);
}

// Gives the stamp twice, as stored and as ISO, so the original can still be read when the ISO form
// is null. Shared by the turn header and auxdata decoders.
Json TurnOf(const TurnHeader& h) {
    Json o;
    o["Timestamp"] = Text(h.Timestamp, sizeof h.Timestamp);
    o["timestamp_iso"] = IsoTimestamp(h.Timestamp);
    HK_MEMBER(o, h, TurnNumber);
    return o;
}

// Shown builds one for each file. Decoders get it const, yet write their output through the two
// pointers.
struct DumpContext {
    bool All;
    bool RaceNames;  // race.nm (and PlayerRace) are there to name owners
    bool HullNames;  // hullspec.dat is there to name hulls
    Json* File;      // the file's object; loaders add their header members
    Json* Records;   // one object per record
};

// The adjective of the race that plays `owner`, or null.
Json OwnerRace(const DumpContext& c, uint32_t owner) {
    if (!c.RaceNames || owner < 1 || owner > MaxPlayers) return nullptr;
    // Owners are player numbers and adjectives belong to races, so the player is mapped first: if
    // player 3 plays race 7, the adjective of race 7 is shown.
    uint16_t race = GetPlayerRace(static_cast<uint16_t>(owner));
    const char* name = RaceAdjective(race, nullptr);
    if (!*name) return nullptr;
    return Text(name);
}

Json HullNameOf(const DumpContext& c, uint32_t hull) {
    // Hull 0 and numbers above MaxHulls give null without asking the kit, so callers may pass a
    // raw value from a record.
    if (!c.HullNames || hull < 1 || hull > MaxHulls) return nullptr;
    return Text(HullName(static_cast<uint16_t>(hull), nullptr));
}

// A slot that holds nothing, shown only with --all.
Json EmptySlot(uint16_t number) {
    Json o;
    o["number"] = number;
    o["in_use"] = false;
    return o;
}

// Most records start from this, and as ordered_json keeps insertion order, "number" is their first
// member.
Json Numbered(uint32_t number) {
    Json o;
    o["number"] = number;
    return o;
}

// ---- Binary host files -----------------------------------------------------

int DumpShips(const DumpContext& c) {
    (*c.File)["LeadingWord"] = ShipsLeadingWord;
    // Slots are numbered from 1. Without --all an empty slot leaves a gap in the numbers, so a
    // reader must go by "number" and not by the position in the list.
    for (uint16_t s = 1; s <= MaxShips; ++s) {
        if (!IsShipInUse(s)) {
            if (c.All) c.Records->push_back(EmptySlot(s));
            continue;
        }
        const ShipRecord& r = *ShipRecordOf(s);
        Json o = Numbered(s);
        o["in_use"] = true;
        // "number" is the slot and ShipNumber is what the record itself holds; both are shown, so
        // a record that disagrees with its slot can be seen.
        HK_MEMBER(o, r, ShipNumber);
        HK_MEMBER(o, r, Owner);
        o["owner_race"] = OwnerRace(c, r.Owner);
        o["FriendlyCode"] = Text(r.FriendlyCode, sizeof r.FriendlyCode);
        HK_MEMBER(o, r, Warp);
        HK_MEMBER(o, r, WaypointDx);
        HK_MEMBER(o, r, WaypointDy);
        HK_MEMBER(o, r, X);
        HK_MEMBER(o, r, Y);
        HK_MEMBER(o, r, Engine);
        HK_MEMBER(o, r, Hull);
        o["hull_name"] = HullNameOf(c, r.Hull);
        HK_MEMBER(o, r, BeamType);
        HK_MEMBER(o, r, BeamCount);
        HK_MEMBER(o, r, BayCount);
        HK_MEMBER(o, r, TorpedoType);
        HK_MEMBER(o, r, Ammo);
        HK_MEMBER(o, r, LauncherCount);
        HK_MEMBER(o, r, Mission);
        HK_MEMBER(o, r, Enemy);
        HK_MEMBER(o, r, TowTarget);
        HK_MEMBER(o, r, Damage);
        HK_MEMBER(o, r, Crew);
        HK_MEMBER(o, r, Colonists);
        o["Name"] = Text(r.Name, sizeof r.Name);
        HK_MEMBER(o, r, Neutronium);
        HK_MEMBER(o, r, Tritanium);
        HK_MEMBER(o, r, Duranium);
        HK_MEMBER(o, r, Molybdenum);
        HK_MEMBER(o, r, Supplies);
        // Array members go through Array, text members through Text; HK_MEMBER is for plain
        // numbers.
        o["Unload"] = Array(r.Unload);
        HK_MEMBER(o, r, UnloadPlanet);
        o["Transfer"] = Array(r.Transfer);
        HK_MEMBER(o, r, TransferShip);
        HK_MEMBER(o, r, InterceptTarget);
        HK_MEMBER(o, r, Money);
        c.Records->push_back(std::move(o));
    }
    return 1;
}

int DumpPlanets(const DumpContext& c) {
    (*c.File)["LeadingWord"] = PlanetsLeadingWord;
    for (uint16_t p = 1; p <= MaxPlanets; ++p) {
        // Present: held, and inside the map where the map wraps.
        if (!IsPlanetPresent(p)) {
            if (c.All) c.Records->push_back(EmptySlot(p));
            continue;
        }
        // The record is read only after IsPlanetPresent has accepted the slot; absent planets
        // never get this far.
        const PlanetRecord& r = *PlanetRecordOf(p);
        Json o = Numbered(p);
        o["in_use"] = true;
        HK_MEMBER(o, r, Owner);
        o["owner_race"] = OwnerRace(c, r.Owner);
        HK_MEMBER(o, r, Number);
        o["FriendlyCode"] = Text(r.FriendlyCode, sizeof r.FriendlyCode);
        HK_MEMBER(o, r, Mines);
        HK_MEMBER(o, r, Factories);
        HK_MEMBER(o, r, Defense);
        o["Cargo"] = Array(r.Cargo);
        o["Core"] = Array(r.Core);
        o["Density"] = Array(r.Density);
        HK_MEMBER(o, r, ColonistTax);
        HK_MEMBER(o, r, NativeTax);
        HK_MEMBER(o, r, ColonistHappiness);
        HK_MEMBER(o, r, NativeHappiness);
        HK_MEMBER(o, r, NativeGovernment);
        HK_MEMBER(o, r, NativeClans);
        HK_MEMBER(o, r, NativeRace);
        HK_MEMBER(o, r, TemperatureCode);
        HK_MEMBER(o, r, BuildBase);
        c.Records->push_back(std::move(o));
    }
    return 1;
}

int DumpStarbases(const DumpContext& c) {
    (*c.File)["LeadingWord"] = StarbasesLeadingWord;
    (*c.File)["TrailingWord"] = StarbasesTrailingWord;
    for (uint16_t p = 1; p <= MaxStarbases; ++p) {
        if (!HasStarbase(p)) {
            if (c.All) c.Records->push_back(EmptySlot(p));
            continue;
        }
        const StarbaseRecord& r = *StarbaseRecordOf(p);
        Json o = Numbered(p);
        o["in_use"] = true;
        HK_MEMBER(o, r, Planet);
        HK_MEMBER(o, r, Owner);
        o["owner_race"] = OwnerRace(c, r.Owner);
        HK_MEMBER(o, r, Defense);
        HK_MEMBER(o, r, Damage);
        o["Tech"] = Array(r.Tech);
        o["EngineStock"] = Array(r.EngineStock);
        o["HullStock"] = Array(r.HullStock);
        o["BeamStock"] = Array(r.BeamStock);
        o["LauncherStock"] = Array(r.LauncherStock);
        o["TorpedoStock"] = Array(r.TorpedoStock);
        HK_MEMBER(o, r, Fighters);
        HK_MEMBER(o, r, ShipyardShip);
        HK_MEMBER(o, r, ShipyardAction);
        HK_MEMBER(o, r, Mission);
        // A nested object, as Build is a record within the record.
        Json b;
        HK_MEMBER(b, r.Build, HullSlot);
        HK_MEMBER(b, r.Build, EngineType);
        HK_MEMBER(b, r.Build, BeamType);
        HK_MEMBER(b, r.Build, BeamCount);
        HK_MEMBER(b, r.Build, TorpedoType);
        HK_MEMBER(b, r.Build, LauncherCount);
        o["Build"] = std::move(b);
        HK_MEMBER(o, r, BuildOrderExtra);
        c.Records->push_back(std::move(o));
    }
    return 1;
}

// Every slot keeps its record, so --all shows the records of empty slots.
int DumpMinefields(const DumpContext& c) {
    for (uint16_t m = 1; m <= MaxMinefields; ++m) {
        // Made a bool so that JSON shows true or false like the other decoders, not a number.
        const bool present = IsMinefieldPresent(m) != 0;
        if (!present && !c.All) continue;
        const MinefieldRecord& r = *MinefieldRecordOf(m);
        Json o = Numbered(m);
        o["in_use"] = present;
        HK_MEMBER(o, r, X);
        HK_MEMBER(o, r, Y);
        HK_MEMBER(o, r, Owner);
        o["owner_race"] = OwnerRace(c, r.Owner);
        HK_MEMBER(o, r, Units);
        HK_MEMBER(o, r, Type);
        c.Records->push_back(std::move(o));
    }
    return 1;
}

// Passwords are secrets: only which players have one of their own.
int DumpGameHeader(const DumpContext& c) {
    // The file is one record and not a table, so it gets the number 1 and the list has a single
    // entry.
    const GameHeader& r = *GetGameHeader();
    Json o = Numbered(1);
    o["KeptBytes1"] = Array(r.KeptBytes1);
    o["KeptBytes2"] = Array(r.KeptBytes2);
    o["KeptBytes3"] = Array(r.KeptBytes3);
    o["PlayerActive"] = Array(r.PlayerActive);
    Json active = Json::array();
    Json withPassword = Json::array();
    for (uint16_t p = 1; p <= MaxPlayers; ++p) {
        if (IsPlayerActive(p)) active.push_back(p);
        const char* password = PlayerPassword(p);
        // Listed only when the password is there, is not empty and differs from the kit's default.
        // Just the player number goes into the list.
        if (password && *password && strcmp(password, DefaultPlayerPassword) != 0)
            withPassword.push_back(p);
    }
    o["active_players"] = std::move(active);
    o["players_with_password"] = std::move(withPassword);
    c.Records->push_back(std::move(o));
    return 1;
}

int DumpTurnHeader(const DumpContext& c) {
    // The kit counts a short file as no file at all.
    if (TurnHeaderMissing) {
        ReportError("Can't read file '%s'", "nextturn.hst");
        return 0;
    }
    Json o = Numbered(1);
    // update adds the members of the turn after "number" and leaves that one in place.
    o.update(TurnOf(*GetTurnHeader()));
    c.Records->push_back(std::move(o));
    return 1;
}

int DumpAuxData(const DumpContext& c) {
    // The blocks carry no lengths, so each Array call below names the constant that belongs to its
    // block.
    const AuxDataBlocks blocks = GetAuxDataBlocks();
    Json o = Numbered(1);
    uint16_t major = 0;
    uint16_t minor = 0;
    AuxDataVersion(&major, &minor);
    o["MajorVersion"] = major;
    o["MinorVersion"] = minor;
    // Accepted only when it names the turn of nextturn.hst.
    o["Turn"] = TurnOf(*GetTurnHeader());
    o["HeaderExtra"] = Array(blocks.HeaderExtra, AuxHeaderExtraSize);
    o["ShipBytes"] = Array(blocks.ShipBytes, ShipSlots);
    Json matrix = Json::array();
    // The matrix is one flat block, row after row: row 2 begins at element 2 * AuxMatrixPlayers.
    // It is shown as a list of rows.
    for (uint16_t a = 0; a < AuxMatrixPlayers; ++a)
        matrix.push_back(Array(blocks.AllianceMatrix + a * AuxMatrixPlayers, AuxMatrixPlayers));
    o["AllianceMatrix"] = std::move(matrix);
    o["ShipStatus"] = Array(blocks.ShipStatus, ShipSlots);
    Json queue = Json::array();
    const uint16_t queued = BuildQueueCount();
    // With --all the whole queue area is walked, past the entries in use; "queued" then tells the
    // two apart.
    for (uint16_t i = 0; i < (c.All ? BuildQueueSize : queued); ++i) {
        // Zeroed anew on each pass, so no value of the entry before can be left in it.
        BuildQueueEntry e{};
        BuildQueueEntryAt(i, &e);
        Json q = Numbered(i + 1u);
        q["queued"] = i < queued;
        HK_MEMBER(q, e, PlanetId);
        q["Order"] = Array(e.Order);
        HK_MEMBER(q, e, OrderExtra);
        HK_MEMBER(q, e, Owner);
        q["owner_race"] = OwnerRace(c, e.Owner);
        HK_MEMBER(q, e, Points);
        q["Extra"] = Array(e.Extra);
        queue.push_back(std::move(q));
    }
    o["BuildQueue"] = std::move(queue);
    o["LongTable"] = Array(blocks.LongTable, AuxLongTableSize);
    o["RemoteControl"] = Array(blocks.RemoteControl, ShipSlots);
    o["RemoteOwner"] = Array(blocks.RemoteOwner, ShipSlots);
    // The same words as the kit reads them, by ship (0 to 500).
    Json remote = Json::array();
    // Starts at 0, unlike the ship loops elsewhere, so that the word at index 0 is shown as well.
    for (uint16_t s = 0; s <= MaxShips; ++s) {
        uint16_t controller = RemoteController(s);
        uint16_t owner = RemoteOwner(s);
        int forbidden = IsRemoteControlForbidden(s);
        // Ships with no controller, owner or ban are left out, which keeps the list short; --all
        // lists every one.
        if (!c.All && !controller && !owner && !forbidden) continue;
        Json r = Numbered(s);
        r["controller"] = controller;
        r["owner"] = owner;
        r["forbidden"] = forbidden != 0;
        remote.push_back(std::move(r));
    }
    o["remote_control"] = std::move(remote);
    c.Records->push_back(std::move(o));
    return 1;
}

// ---- Specification files ---------------------------------------------------

int DumpHulls(const DumpContext& c) {
    // Specification slots have no empty state, so there is no in_use and --all changes nothing.
    // The kit offers these values through functions, so the member names are written out by hand.
    for (uint16_t h = 1; h <= MaxHulls; ++h) {
        Json o = Numbered(h);
        o["Name"] = Text(HullName(h, nullptr));
        o["Picture"] = HullPicture(h);
        o["Reserved"] = HullReserved(h);
        o["Tritanium"] = HullTritanium(h);
        o["Duranium"] = HullDuranium(h);
        o["Molybdenum"] = HullMolybdenum(h);
        o["FuelCapacity"] = HullFuelCapacity(h);
        o["Crew"] = HullCrew(h);
        o["EngineCount"] = HullEngineCount(h);
        o["Mass"] = HullMass(h);
        o["TechLevel"] = TechLevelOfHull(h);
        o["CargoCapacity"] = HullCargoCapacity(h);
        o["BayCount"] = HullBayCount(h);
        o["MaxLaunchers"] = HullMaxLaunchers(h);
        o["MaxBeams"] = HullMaxBeams(h);
        o["Cost"] = HullCost(h);
        c.Records->push_back(std::move(o));
    }
    return 1;
}

int DumpEngines(const DumpContext& c) {
    for (uint16_t e = 1; e <= MaxEngines; ++e) {
        // One byte more than the field, for the closing zero of a name that fills it.
        char name[sizeof(EngineSpec::Name) + 1];
        Json o = Numbered(e);
        o["Name"] = Text(EngineName(e, name));
        o["Cost"] = EngineCost(e);
        o["Tritanium"] = EngineTritanium(e);
        o["Duranium"] = EngineDuranium(e);
        o["Molybdenum"] = EngineMolybdenum(e);
        o["TechLevel"] = EngineTechLevel(e);
        Json fuel = Json::array();
        // The list begins at warp 1, so the use at warp w is element w - 1: warp 9 is element 8.
        for (uint16_t w = 1; w <= MaxWarp; ++w) fuel.push_back(EngineFuelUse(e, w));
        o["FuelUse"] = std::move(fuel);
        c.Records->push_back(std::move(o));
    }
    return 1;
}

int DumpBeams(const DumpContext& c) {
    for (uint16_t b = 1; b <= MaxBeamTypes; ++b) {
        char name[sizeof(BeamSpec::Name) + 1];
        Json o = Numbered(b);
        o["Name"] = Text(BeamName(b, name));
        o["Cost"] = BeamCost(b);
        o["Tritanium"] = BeamTritanium(b);
        o["Duranium"] = BeamDuranium(b);
        o["Molybdenum"] = BeamMolybdenum(b);
        o["Mass"] = BeamMass(b);
        o["TechLevel"] = BeamTechLevel(b);
        o["KillPower"] = BeamKillPower(b);
        o["DamagePower"] = BeamDamagePower(b);
        c.Records->push_back(std::move(o));
    }
    return 1;
}

int DumpTorpedoes(const DumpContext& c) {
    for (uint16_t t = 1; t <= MaxTorpedoTypes; ++t) {
        char name[sizeof(TorpedoSpec::Name) + 1];
        Json o = Numbered(t);
        o["Name"] = Text(TorpedoName(t, name));
        o["TorpedoCost"] = TorpedoCost(t);
        o["LauncherCost"] = LauncherCost(t);
        o["Tritanium"] = TorpedoTritanium(t);
        o["Duranium"] = TorpedoDuranium(t);
        o["Molybdenum"] = TorpedoMolybdenum(t);
        o["Mass"] = TorpedoMass(t);
        o["TechLevel"] = TorpedoTechLevel(t);
        o["KillPower"] = TorpedoKillPower(t);
        o["DamagePower"] = TorpedoDamagePower(t);
        c.Records->push_back(std::move(o));
    }
    return 1;
}

int DumpTrueHulls(const DumpContext& c) {
    for (uint16_t r = 1; r <= MaxPlayers; ++r) {
        Json hulls = Json::array();
        Json names = Json::array();
        for (uint16_t pos = 1; pos <= HullsPerRace; ++pos) {
            uint16_t hull = TrueHull(r, pos);
            hulls.push_back(hull);
            // A hull number out of range, such as 0, adds null, so both lists keep the same length
            // and element n of one belongs to element n of the other.
            names.push_back(HullNameOf(c, hull));
        }
        Json o = Numbered(r);
        o["TrueHulls"] = std::move(hulls);
        o["hull_names"] = std::move(names);
        c.Records->push_back(std::move(o));
    }
    return 1;
}

int DumpRaceNames(const DumpContext& c) {
    // The number here is that of the race, not of the player who plays it; OwnerRace does that
    // mapping.
    for (uint16_t r = 1; r <= MaxPlayers; ++r) {
        Json o = Numbered(r);
        o["LongName"] = Text(RaceLongName(r, nullptr));
        o["ShortName"] = Text(RaceShortName(r, nullptr));
        o["Adjective"] = Text(RaceAdjective(r, nullptr));
        c.Records->push_back(std::move(o));
    }
    return 1;
}

int DumpCoordinates(const DumpContext& c) {
    // The table is indexed by planet number, so entry 0 is passed over.
    const PlanetLocation* table = PlanetLocationTable();
    for (uint16_t p = 1; p <= MaxPlanets; ++p) {
        Json o = Numbered(p);
        HK_MEMBER(o, table[p], X);
        HK_MEMBER(o, table[p], Y);
        HK_MEMBER(o, table[p], Reserved);
        c.Records->push_back(std::move(o));
    }
    return 1;
}

int DumpPlanetNames(const DumpContext& c) {
    const PlanetNameField* table = PlanetNameTable();
    for (uint16_t p = 1; p <= MaxPlanets; ++p) {
        Json o = Numbered(p);
        // The name is a fixed-width field, so the width is passed rather than looking for a
        // closing zero.
        o["Name"] = Text(table[p], PlanetNameLength);
        c.Records->push_back(std::move(o));
    }
    return 1;
}

// ---- Text files ------------------------------------------------------------

// One value as the kit writes it, in the JSON type of the parameter.
Json ConfigValue(int index, const ConfigParameter& row, uint32_t element) {
    char text[64];
    // Goes through the kit's own formatter and reads its text back, so one path serves every
    // storage type: the text "250" becomes the number 250, "Yes" becomes true and any other text
    // of a ConfigBool false.
    FormatConfigValue(index, element, text, sizeof text);
    switch (row.type) {
        case ConfigBool: return strcmp(text, "Yes") == 0;
        // These two are words rather than numbers; parsed by strtoll they would come out as 0.
        case ConfigLanguage:
        case ConfigScoring: return text;
        default: return strtoll(text, nullptr, 10);
    }
}

int DumpHostConfig(const DumpContext& c) {
    for (int i = 0; i < ConfigParameterCount; ++i) {
        const ConfigParameter& row = ConfigParameterTable[static_cast<size_t>(i)];
        Json o = Numbered(static_cast<uint32_t>(i) + 1);
        o["name"] = row.name;
        // A string is one value whatever its row's count says, so it must be caught before the
        // count is looked at, or it would be split into elements.
        if (row.type == ConfigString) {
            char text[128];
            o["value"] = Text(FormatConfigValue(i, 0, text, sizeof text));
        } else if (row.count == 1) {
            o["value"] = ConfigValue(i, row, 0);
        } else {
            // A row with several elements becomes a list in element order; a single value above
            // stays bare, without a list around it.
            Json values = Json::array();
            for (uint32_t e = 0; e < row.count; ++e) values.push_back(ConfigValue(i, row, e));
            o["value"] = std::move(values);
        }
        o["set"] = IsConfigParameterSet(i) != 0;
        c.Records->push_back(std::move(o));
    }
    return 1;
}

int DumpWormholes(const DumpContext& c) {
    // The loader takes no line with a mass of 0, so every slot is in use.
    for (uint16_t i = 0; i < WormholeCount(); ++i) {
        // The kit counts wormholes from 0, the output from 1 like the other records.
        Json o = Numbered(i + 1u);
        o["X1"] = WormholeX1(i);
        o["Y1"] = WormholeY1(i);
        o["X2"] = WormholeX2(i);
        o["Y2"] = WormholeY2(i);
        o["Mass"] = WormholeMass(i);
        o["Stability"] = WormholeStability(i);
        o["X3"] = WormholeX3(i);
        o["Y3"] = WormholeY3(i);
        o["X4"] = WormholeX4(i);
        o["Y4"] = WormholeY4(i);
        c.Records->push_back(std::move(o));
    }
    return 1;
}

int DumpHullFunctions(const DumpContext& c) {
    for (uint16_t h = 1; h <= MaxHulls; ++h) {
        Json functions = Json::array();
        // Function numbers start at 0, unlike hulls, and are shown unchanged.
        for (uint16_t f = 0; f < HullFunctionCount; ++f) {
            uint16_t mask = HullFunctionMask(h, f);
            if (!mask && !c.All) continue;
            Json fo = Numbered(f);
            fo["name"] = HullFunctionName(f);
            fo["mask"] = mask;
            fo["players"] = Players(mask);
            functions.push_back(std::move(fo));
        }
        // A hull without functions is left out altogether. With --all the loop skips no function,
        // so every hull is then listed.
        if (functions.empty()) continue;
        Json o = Numbered(h);
        o["hull_name"] = HullNameOf(c, h);
        o["functions"] = std::move(functions);
        c.Records->push_back(std::move(o));
    }
    return 1;
}

// ---- Files and their loading -----------------------------------------------

struct Decoder {
    const char* File;
    int (*Show)(const DumpContext&);  // 0 after a message: the data is not usable
};

// Matched to the load table by file name, so the order here does not matter. A file added to the
// load table needs a row here, or Shown reports that it has no decoder.
constexpr Decoder kDecoders[] = {
    {"beamspec.dat", DumpBeams},     {"torpspec.dat", DumpTorpedoes},
    {"race.nm", DumpRaceNames},      {"hullspec.dat", DumpHulls},
    {"engspec.dat", DumpEngines},    {"truehull.dat", DumpTrueHulls},
    {"xyplan.dat", DumpCoordinates}, {"planet.nm", DumpPlanetNames},
    {"pconfig.src", DumpHostConfig}, {"nextturn.hst", DumpTurnHeader},
    {"pdata.hst", DumpPlanets},      {"ship.hst", DumpShips},
    {"bdata.hst", DumpStarbases},    {"mines.hst", DumpMinefields},
    {"gen.hst", DumpGameHeader},     {"wormhole.txt", DumpWormholes},
    {"auxdata.hst", DumpAuxData},    {"hullfunc.txt", DumpHullFunctions},
};

const Decoder* DecoderFor(const LoadStep& step) {
    for (const Decoder& d : kDecoders)
        if (strcmp(d.File, step.File) == 0) return &d;
    return nullptr;
}

// The files that name owners (race.nm through PlayerRace) and hulls.
struct NameSources {
    // LoadFile uses these three indexes as shift counts and array indexes, so each name must exist
    // in the load table.
    int Races = FindLoadStep("race.nm");
    int Config = FindLoadStep("pconfig.src");
    int Hulls = FindLoadStep("hullspec.dat");
};

// For loaders that want a callback for each defect; dump takes its lines from the message text
// that RunGuarded collects instead.
void IgnoreDefect(void*, unsigned, const char*) {}

Json NeedsOf(int index) {
    Json needs = Json::array();
    // Bit i stands for LoadSteps[i], so the table can have at most 32 steps.
    uint32_t mask = LoadStepNeeds(index);
    for (int i = 0; i < LoadStepCount; ++i)
        if (mask & (1u << i)) needs.push_back(LoadSteps[i].File);
    return needs;
}

struct Loaded {
    // Starts as FAILED, so every early return of LoadFile means failure without saying so.
    // NOT_READ is no failure: the condition for loading the file was not met.
    enum { READ, NOT_READ, FAILED } Outcome = FAILED;
    bool RaceNames = false;
    bool HullNames = false;
};

// The kit's own message for a file that is not there, also for the files it
// would silently do without.
int RequireFile(const LoadStep& step) {
    // The file is opened only to find out whether it is there, and closed at once; its contents
    // are read later by the load step.
    fclose(OpenGameFile(step.File, step.Directory));
    return 1;
}

// Used to load steps again after a restart. The result does not matter there, as each step has
// passed once already.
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
    // Checked before anything is loaded, so a missing file is reported by itself without messages
    // from its needs in front.
    if (RunGuarded([&self] { return RequireFile(self); }, text) != 1) return out;

    // `ok` goes by step index, with room for the 32 steps a mask can name. `done` keeps the order
    // of loading for the replay below.
    bool ok[32] = {};
    std::vector<int> done;
    // Table order puts steps after those they build on. The loop does not stop at `index`, because
    // a name source may come later in the table.
    for (int i = 0; i < LoadStepCount; ++i) {
        const uint32_t bit = 1u << i;
        if (i != index && !(needs & bit) && !(nameBits & bit)) continue;
        const LoadStep& step = LoadSteps[i];
        if (i == index) {
            // Asked only when the loop gets here and not up front, since the answer can depend on
            // steps loaded before, such as the AllowWormholes setting or the turn header.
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
            // Marked like any other step: when the dumped file is itself race.nm or hullspec.dat,
            // its names are then available to the decoder.
            ok[i] = true;
            done.push_back(i);
            continue;
        }
        const bool needed = (needs & bit) != 0;
        // A step whose condition is not met counts as done, not as failed. Messages of a step that
        // is only a name source are dropped, as they have nothing to do with the file asked for.
        int r = RunGuarded(
            [&step] { return LoadStepApplies(step) ? LoadStepSucceeded(step, step.Load()) : 1; },
            needed ? text : nullptr);
        if (r == 1) {
            ok[i] = true;
            done.push_back(i);
            continue;
        }
        if (needed) return out;
        // After any other failure the kit is kept and the loop goes on. After -1 it is started
        // afresh and the steps in `done`, which may include the dumped file, are loaded again in
        // the same order. Their messages are dropped because `text` has them already.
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

// The switch has no default, so a compiler can warn when a new condition is added without a reason
// here.
const char* NotReadReason(const LoadStep& step) {
    switch (step.Condition) {
        case LOAD_IF_WORMHOLES: return "wormholes are off (AllowWormholes)";
        case LOAD_IF_TURN_HEADER: return "there is no turn header (nextturn.hst) to match it";
        case LOAD_ALWAYS: break;
    }
    return "";
}

// The file's object from the kit as loaded.
// The decoder's own messages are added to `messages`.
Json Shown(int index, const Loaded& loaded, bool all, const std::string& text,
           std::string* messages) {
    const LoadStep& step = LoadSteps[index];
    Json file;
    file["file"] = step.File;
    file["needs"] = NeedsOf(index);
    const Decoder* decoder = DecoderFor(step);
    if (loaded.Outcome == Loaded::READ && decoder) {
        Json records = Json::array();
        // Points at `file` itself, so header members such as LeadingWord land after "needs" and
        // before "records", which is added last.
        DumpContext context{all, loaded.RaceNames, loaded.HullNames, &file, &records};
        std::string more;
        // Guarded like a load, because a decoder can report an error or run into one inside the
        // kit.
        const int shown = RunGuarded([&] { return decoder->Show(context); }, &more);
        if (messages) messages->append(more);
        if (shown == 1) {
            file["records"] = std::move(records);
            return file;
        }
        // Built anew because the decoder may already have put header members into the first
        // object; the half-filled records are dropped too.
        Json again;
        again["file"] = step.File;
        again["needs"] = NeedsOf(index);
        file = std::move(again);
        Json lines = Json::array();
        // Messages of the load come first and then those of the decoder, so the order in which
        // they arose is kept.
        for (const std::string& line : MessageLines(text + more))
            lines.push_back(Text(line.c_str()));
        file["error"] = std::move(lines);
        return file;
    }
    if (loaded.Outcome == Loaded::NOT_READ) {
        file["not_read"] = NotReadReason(step);
        file["records"] = Json::array();
        return file;
    }
    Json lines = Json::array();
    // Text turns each line from CP437 into UTF-8, as messages can quote names from the game files.
    for (const std::string& line : MessageLines(text)) lines.push_back(Text(line.c_str()));
    if (!decoder) lines.push_back("no decoder for this file");
    file["error"] = std::move(lines);
    return file;
}

std::string Document(const Json& files) {
    return files.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Has the same members as a known file that failed, so a reader needs no special case for a wrong
// name.
Json UnknownFile(const std::string& name) {
    Json file;
    file["file"] = name;
    file["needs"] = Json::array();
    file["error"] = Json::array({"not a host file"});
    return file;
}

}  // namespace

// Negative when the name is not in the load table; lets callers check a name without loading
// anything.
int FindHostFile(const std::string& name) { return FindLoadStep(name.c_str()); }

// Gives one entry for each requested name, in the order asked; a name given twice is loaded and
// shown twice. A bad file does not stop the rest, but one entry with an error is enough for
// kStatusProblems. `json` and `messages` may be null.
int Dump(const DumpRequest& request, std::string* json, std::string* messages) {
    int status = kStatusOk;
    Json out = Json::array();
    for (const std::string& name : request.Files) {
        int index = FindLoadStep(name.c_str());
        if (index < 0) {
            out.push_back(UnknownFile(name));
            status = kStatusProblems;
            continue;
        }
        // Each file on a kit of its own, so no file's data colours another's.
        RestartKit(request.GameDir, request.RootDir);
        std::string text;
        Loaded loaded = LoadFile(request.GameDir, request.RootDir, index, &text);
        // `text` is also passed to Shown, which needs it for the "error" lines; Shown itself adds
        // only the decoder's messages here, so nothing appears twice.
        if (messages) messages->append(text);
        Json file = Shown(index, loaded, request.All, text, messages);
        // A file that was "not_read" has no "error" and leaves the status as it is.
        if (file.contains("error")) status = kStatusProblems;
        out.push_back(std::move(file));
    }
    // Leaves the kit without this game's data and back on the current directory.
    RestartKit(".", ".");
    if (json) *json = Document(out);
    return status;
}

// Loads the whole game once and shows every requested file from that one kit, where Dump loads
// each file apart. Its output has the same form, so the two can be compared.
int DumpAfterFullLoad(const DumpRequest& request, std::string* json, std::string* messages) {
    RestartKit(request.GameDir, request.RootDir);
    std::string text;
    // Game data is tried only after the global data loaded, and both must give exactly 1.
    int r = RunGuarded([] { return LoadGlobalData() == 1 && LoadGameData() == 1 ? 1 : 0; }, &text);
    if (messages) messages->append(text);
    int status = kStatusOk;
    Json out = Json::array();
    for (const std::string& name : request.Files) {
        int index = FindLoadStep(name.c_str());
        if (index < 0) {
            out.push_back(UnknownFile(name));
            status = kStatusProblems;
            continue;
        }
        Loaded loaded;
        // A full load includes the name files, so no separate check is made. If the load failed,
        // Outcome stays FAILED, and every known file gets an "error" with the messages of that
        // load.
        loaded.RaceNames = loaded.HullNames = true;
        if (r == 1)
            loaded.Outcome = LoadStepApplies(LoadSteps[index]) ? Loaded::READ : Loaded::NOT_READ;
        // The decoders only read the kit, so one load serves all files in whatever order they were
        // asked for.
        Json file = Shown(index, loaded, request.All, text, messages);
        if (file.contains("error")) status = kStatusProblems;
        out.push_back(std::move(file));
    }
    RestartKit(".", ".");
    if (json) *json = Document(out);
    return status;
}

}  // namespace hkcmd
