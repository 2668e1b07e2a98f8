// hostkit dump: each host file through its kit loader, as JSON.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>

#include "hostkit/command.h"
#include "hostkit/guard.h"
#include "kit/config/pconfig.h"
#include "kit/core/cp437.h"
#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/limits.h"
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
    std::string out(Cp437Utf8Size(width), '\0');
    Cp437ToUtf8(field, width, out.data(), out.size());
    out.resize(strlen(out.c_str()));
    return out;
}

std::string Text(const char* terminated) { return Text(terminated, strlen(terminated)); }

template <class T, size_t N>
Json Array(const T (&values)[N]) {
    Json a = Json::array();
    for (const T& v : values) a.push_back(v);
    return a;
}

struct DumpContext {
    bool All;
    Json* File;     // the file's object; loaders add their header members
    Json* Records;  // one object per slot
};

// A slot that holds nothing, shown only with --all.
Json EmptySlot(const char* key, uint16_t number) {
    Json o;
    o[key] = number;
    o["InUse"] = false;
    return o;
}

// ---- Binary host files -----------------------------------------------------

int DumpShips(const DumpContext& c) {
    uint16_t leading = 0;
    if (LoadShips(&leading) != 1) return 0;
    (*c.File)["LeadingWord"] = leading;
    for (uint16_t s = 1; s <= MaxShips; ++s) {
        if (!IsShipInUse(s)) {
            if (c.All) c.Records->push_back(EmptySlot("slot", s));
            continue;
        }
        const ShipRecord& r = *ShipRecordOf(s);
        Json o;
        o["slot"] = s;
        HK_MEMBER(o, r, ShipNumber);
        HK_MEMBER(o, r, Owner);
        o["FriendlyCode"] = Text(r.FriendlyCode, sizeof r.FriendlyCode);
        HK_MEMBER(o, r, Warp);
        HK_MEMBER(o, r, WaypointDx);
        HK_MEMBER(o, r, WaypointDy);
        HK_MEMBER(o, r, X);
        HK_MEMBER(o, r, Y);
        HK_MEMBER(o, r, Engine);
        HK_MEMBER(o, r, Hull);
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
    uint16_t leading = 0;
    if (LoadPlanets(&leading) != 1) return 0;
    (*c.File)["LeadingWord"] = leading;
    for (uint16_t p = 1; p <= MaxPlanets; ++p) {
        // The map is plain here (no configuration read), so present means in use.
        if (!IsPlanetPresent(p)) {
            if (c.All) c.Records->push_back(EmptySlot("slot", p));
            continue;
        }
        const PlanetRecord& r = *PlanetRecordOf(p);
        Json o;
        o["slot"] = p;
        HK_MEMBER(o, r, Owner);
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
    uint16_t leading = 0;
    uint16_t trailing = 0;
    if (LoadStarbases(&leading, &trailing) != 1) return 0;
    (*c.File)["LeadingWord"] = leading;
    (*c.File)["TrailingWord"] = trailing;
    for (uint16_t p = 1; p <= MaxStarbases; ++p) {
        if (!HasStarbase(p)) {
            if (c.All) c.Records->push_back(EmptySlot("slot", p));
            continue;
        }
        const StarbaseRecord& r = *StarbaseRecordOf(p);
        Json o;
        o["slot"] = p;
        HK_MEMBER(o, r, Planet);
        HK_MEMBER(o, r, Owner);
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

int DumpMinefields(const DumpContext& c) {
    if (LoadMinefields() != 1) return 0;
    for (uint16_t m = 1; m <= MaxMinefields; ++m) {
        if (!IsMinefieldPresent(m) && !c.All) continue;
        const MinefieldRecord& r = *MinefieldRecordOf(m);
        Json o;
        o["slot"] = m;
        HK_MEMBER(o, r, X);
        HK_MEMBER(o, r, Y);
        HK_MEMBER(o, r, Owner);
        HK_MEMBER(o, r, Units);
        HK_MEMBER(o, r, Type);
        c.Records->push_back(std::move(o));
    }
    return 1;
}

// Passwords are secrets: only whether the player has one of their own.
int DumpGameHeader(const DumpContext& c) {
    if (LoadGameHeader() != 1) return 0;
    const GameHeader& r = *GetGameHeader();
    Json o;
    o["KeptBytes1"] = Array(r.KeptBytes1);
    o["KeptBytes2"] = Array(r.KeptBytes2);
    o["KeptBytes3"] = Array(r.KeptBytes3);
    o["PlayerActive"] = Array(r.PlayerActive);
    Json has = Json::array();
    for (uint16_t p = 1; p <= MaxPlayers; ++p) {
        const char* password = PlayerPassword(p);
        has.push_back(password && *password && strcmp(password, DefaultPlayerPassword) != 0);
    }
    o["HasPassword"] = std::move(has);
    c.Records->push_back(std::move(o));
    return 1;
}

int DumpTurnHeader(const DumpContext& c) {
    LoadTurnHeader();
    if (TurnHeaderMissing) {
        ReportError("Can't read file '%s'", "nextturn.hst");
        return 0;
    }
    const TurnHeader& r = *GetTurnHeader();
    Json o;
    o["Timestamp"] = Text(r.Timestamp, sizeof r.Timestamp);
    HK_MEMBER(o, r, TurnNumber);
    c.Records->push_back(std::move(o));
    return 1;
}

int DumpAuxData(const DumpContext& c) {
    // The file is accepted only for the turn of nextturn.hst.
    LoadTurnHeader();
    if (LoadAuxData() != 1) return 0;
    Json o;
    uint16_t major = 0;
    uint16_t minor = 0;
    AuxDataVersion(&major, &minor);
    o["MajorVersion"] = major;
    o["MinorVersion"] = minor;
    o["TurnNumber"] = GetTurnNumber();
    Json matrix = Json::array();
    for (uint16_t a = 0; a <= 12; ++a) {
        Json row = Json::array();
        for (uint16_t b = 0; b <= 12; ++b) {
            uint16_t word = 0;
            for (uint16_t bit = 0; bit < 16; ++bit)
                word = static_cast<uint16_t>(word | AllianceBit(a, b, bit));
            row.push_back(word);
        }
        matrix.push_back(std::move(row));
    }
    o["AllianceMatrix"] = std::move(matrix);
    Json queue = Json::array();
    uint16_t count = c.All ? BuildQueueSize : BuildQueueCount();
    for (uint16_t i = 0; i < count; ++i) {
        BuildQueueEntry e{};
        BuildQueueEntryAt(i, &e);
        Json q;
        q["index"] = i;
        HK_MEMBER(q, e, PlanetId);
        q["Order"] = Array(e.Order);
        HK_MEMBER(q, e, OrderExtra);
        HK_MEMBER(q, e, Owner);
        HK_MEMBER(q, e, Points);
        q["Extra"] = Array(e.Extra);
        queue.push_back(std::move(q));
    }
    o["BuildQueue"] = std::move(queue);
    Json remote = Json::array();
    for (uint16_t s = 0; s <= MaxShips; ++s) {
        uint16_t controller = RemoteController(s);
        uint16_t owner = RemoteOwner(s);
        int forbidden = IsRemoteControlForbidden(s);
        if (!c.All && !controller && !owner && !forbidden) continue;
        Json r;
        r["ship"] = s;
        r["RemoteController"] = controller;
        r["RemoteOwner"] = owner;
        r["RemoteControlForbidden"] = forbidden != 0;
        remote.push_back(std::move(r));
    }
    o["RemoteControl"] = std::move(remote);
    c.Records->push_back(std::move(o));
    return 1;
}

// ---- Specification files ---------------------------------------------------

int DumpHulls(const DumpContext& c) {
    if (LoadHullSpecs() != 1) return 0;
    for (uint16_t h = 1; h <= MaxHulls; ++h) {
        char name[31];
        Json o;
        o["hull"] = h;
        o["Name"] = Text(HullName(h, name), 30);
        o["Picture"] = HullPicture(h);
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
    if (LoadEngineSpecs() != 1) return 0;
    for (uint16_t e = 1; e <= 9; ++e) {
        char name[21];
        Json o;
        o["engine"] = e;
        o["Name"] = Text(EngineName(e, name), 20);
        o["Cost"] = EngineCost(e);
        o["Tritanium"] = EngineTritanium(e);
        o["Duranium"] = EngineDuranium(e);
        o["Molybdenum"] = EngineMolybdenum(e);
        o["TechLevel"] = EngineTechLevel(e);
        Json fuel = Json::array();
        for (uint16_t w = 1; w <= 9; ++w) fuel.push_back(EngineFuelUse(e, w));
        o["FuelUse"] = std::move(fuel);
        c.Records->push_back(std::move(o));
    }
    return 1;
}

int DumpBeams(const DumpContext& c) {
    if (LoadBeamSpecs() != 1) return 0;
    for (uint16_t b = 1; b <= 10; ++b) {
        char name[21];
        Json o;
        o["beam"] = b;
        o["Name"] = Text(BeamName(b, name), 20);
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
    if (LoadTorpedoSpecs() != 1) return 0;
    for (uint16_t t = 1; t <= 10; ++t) {
        char name[21];
        Json o;
        o["torpedo"] = t;
        o["Name"] = Text(TorpedoName(t, name), 20);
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
    if (LoadTrueHulls() != 1) return 0;
    for (uint16_t r = 1; r <= MaxPlayers; ++r) {
        Json hulls = Json::array();
        for (uint16_t pos = 1; pos <= 20; ++pos) hulls.push_back(TrueHull(r, pos));
        Json o;
        o["race"] = r;
        o["TrueHulls"] = std::move(hulls);
        c.Records->push_back(std::move(o));
    }
    return 1;
}

int DumpRaceNames(const DumpContext& c) {
    if (LoadRaceNames() != 1) return 0;
    for (uint16_t r = 1; r <= MaxPlayers; ++r) {
        Json o;
        o["race"] = r;
        o["LongName"] = Text(RaceLongName(r, nullptr));
        o["ShortName"] = Text(RaceShortName(r, nullptr));
        o["Adjective"] = Text(RaceAdjective(r, nullptr));
        c.Records->push_back(std::move(o));
    }
    return 1;
}

int DumpCoordinates(const DumpContext& c) {
    if (LoadPlanetCoordinates() != 1) return 0;
    const PlanetLocation* table = PlanetLocationTable();
    for (uint16_t p = 1; p <= MaxPlanets; ++p) {
        Json o;
        o["planet"] = p;
        HK_MEMBER(o, table[p], X);
        HK_MEMBER(o, table[p], Y);
        HK_MEMBER(o, table[p], Reserved);
        c.Records->push_back(std::move(o));
    }
    return 1;
}

int DumpPlanetNames(const DumpContext& c) {
    if (LoadPlanetNames() != 1) return 0;
    const PlanetNameField* table = PlanetNameTable();
    for (uint16_t p = 1; p <= MaxPlanets; ++p) {
        Json o;
        o["planet"] = p;
        o["Name"] = Text(table[p], PlanetNameLength);
        c.Records->push_back(std::move(o));
    }
    return 1;
}

// ---- Text files ------------------------------------------------------------

Json ConfigValue(const ConfigParameter& row, const unsigned char* field, uint32_t element) {
    switch (row.type) {
        case ConfigUInt8: return field[element];
        case ConfigUInt16:
        case ConfigScoring: {
            uint16_t v;
            memcpy(&v, field + 2 * element, sizeof v);
            return v;
        }
        case ConfigInt16: {
            int16_t v;
            memcpy(&v, field + 2 * element, sizeof v);
            return v;
        }
        case ConfigBool: {
            int32_t v;
            memcpy(&v, field + 4 * element, sizeof v);
            return v != 0;
        }
        default: {
            int32_t v;
            memcpy(&v, field + 4 * element, sizeof v);
            return v;
        }
    }
}

int DumpHostConfig(const DumpContext& c) {
    LoadHostConfig();
    const unsigned char* block = reinterpret_cast<const unsigned char*>(HostConfig);
    for (int i = 0; i < ConfigParameterCount; ++i) {
        const ConfigParameter& row = ConfigParameterTable[static_cast<size_t>(i)];
        const unsigned char* field = block + row.field;
        Json o;
        o["name"] = row.name;
        if (row.type == ConfigString) {
            o["value"] = Text(reinterpret_cast<const char*>(field),
                              strnlen(reinterpret_cast<const char*>(field), row.count));
        } else if (row.count == 1) {
            o["value"] = ConfigValue(row, field, 0);
        } else {
            Json values = Json::array();
            for (uint32_t e = 0; e < row.count; ++e) values.push_back(ConfigValue(row, field, e));
            o["value"] = std::move(values);
        }
        o["set"] = IsConfigParameterSet(i) != 0;
        c.Records->push_back(std::move(o));
    }
    return 1;
}

int DumpWormholes(const DumpContext& c) {
    // Read whatever the configuration says about wormholes.
    HostConfig->AllowWormholes = 1;
    if (LoadWormholes() != 1) return 0;
    // The loader takes no line with a mass of 0, so every slot is in use.
    for (uint16_t i = 0; i < WormholeCount(); ++i) {
        Json o;
        o["index"] = i;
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
    LoadHullFunctions();
    for (uint16_t h = 1; h <= MaxHulls; ++h) {
        Json o;
        o["hull"] = h;
        bool any = false;
        for (uint16_t f = 0; f < HullFunctionCount; ++f) {
            uint16_t mask = HullFunctionMask(h, f);
            if (!mask && !c.All) continue;
            o[HullFunctionName(f)] = mask;
            any = true;
        }
        if (any) c.Records->push_back(std::move(o));
    }
    return 1;
}

// ---- The table of files ----------------------------------------------------

struct HostFile {
    const char* Name;
    int Optional;  // the kit would read the file only when present
    int (*Decode)(const DumpContext&);
};

constexpr HostFile kHostFiles[] = {
    {"ship.hst", 0, DumpShips},         {"pdata.hst", 0, DumpPlanets},
    {"bdata.hst", 0, DumpStarbases},    {"mines.hst", 0, DumpMinefields},
    {"gen.hst", 0, DumpGameHeader},     {"nextturn.hst", 1, DumpTurnHeader},
    {"auxdata.hst", 1, DumpAuxData},    {"hullspec.dat", 0, DumpHulls},
    {"engspec.dat", 0, DumpEngines},    {"beamspec.dat", 0, DumpBeams},
    {"torpspec.dat", 0, DumpTorpedoes}, {"truehull.dat", 0, DumpTrueHulls},
    {"race.nm", 0, DumpRaceNames},      {"xyplan.dat", 0, DumpCoordinates},
    {"planet.nm", 0, DumpPlanetNames},  {"pconfig.src", 0, DumpHostConfig},
    {"wormhole.txt", 1, DumpWormholes}, {"hullfunc.txt", 1, DumpHullFunctions},
};
constexpr int kHostFileCount = static_cast<int>(sizeof kHostFiles / sizeof kHostFiles[0]);

bool SameIgnoringCase(const std::string& a, const char* b) {
    size_t n = strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

// The kit's own message for a file that is not there, also for the files it
// would silently do without.
int RequireFile(const HostFile& file) {
    int flags = FO_GAMEDIR;
    if (strstr(file.Name, ".dat") || strcmp(file.Name, "race.nm") == 0 ||
        strcmp(file.Name, "planet.nm") == 0 || strcmp(file.Name, "hullfunc.txt") == 0)
        flags = FO_EITHERDIR;
    FILE* f = OpenGameFile(file.Name, flags);
    fclose(f);
    return 1;
}

}  // namespace

int FindHostFile(const std::string& name) {
    for (int i = 0; i < kHostFileCount; ++i)
        if (SameIgnoringCase(name, kHostFiles[i].Name)) return i;
    return -1;
}

int Dump(const DumpRequest& request, std::string* json, std::string* messages) {
    int status = kStatusOk;
    Json out = Json::array();
    for (const std::string& name : request.Files) {
        int index = FindHostFile(name);
        Json file;
        if (index < 0) {
            file["file"] = name;
            file["error"] = Json::array({"not a host file"});
            out.push_back(std::move(file));
            status = kStatusProblems;
            continue;
        }
        const HostFile& host = kHostFiles[index];
        // Each file on a kit of its own, so no file's data colours another's.
        RestartKit(request.GameDir, request.RootDir);
        file["file"] = host.Name;
        Json records = Json::array();
        DumpContext context{request.All, &file, &records};
        std::string text;
        int ok = RunGuarded(
            [&] { return RequireFile(host) == 1 && host.Decode(context) == 1 ? 1 : 0; }, &text);
        if (messages) messages->append(text);
        if (ok == 1) {
            file["records"] = std::move(records);
        } else {
            Json file2;
            file2["file"] = host.Name;
            Json lines = Json::array();
            for (const std::string& line : MessageLines(text)) lines.push_back(Text(line.c_str()));
            file2["error"] = std::move(lines);
            file = std::move(file2);
            status = kStatusProblems;
        }
        out.push_back(std::move(file));
    }
    RestartKit(".", ".");
    if (json) *json = out.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    return status;
}

}  // namespace hkcmd
