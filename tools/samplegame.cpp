#include "tools/samplegame.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kit/config/pconfig.h"
#include "kit/core/doscvt.h"
#include "kit/core/fields.h"
#include "kit/core/limits.h"
#include "kit/core/table.h"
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

using namespace hostkit;

namespace {

// Race numbers run from 1 to 11 and index these tables directly, so entry 0 is an empty filler.
constexpr const char* kLongNames[12] = {"",
                                        "The Aurelian Concord",
                                        "The Bryndic Free Holds",
                                        "The Calvessan Dominion",
                                        "The Dorathi Collective",
                                        "The Eskari Star League",
                                        "The Fenwrith Clans",
                                        "The Galmoran Hegemony",
                                        "The Hesperine Assembly",
                                        "The Ixilite Swarm",
                                        "The Jorvane Republic",
                                        "The Kethran Outcasts"};
constexpr const char* kShortNames[12] = {"",           "Aurelians", "Bryndics",  "Calvessans",
                                         "Dorathi",    "Eskari",    "Fenwriths", "Galmorans",
                                         "Hesperines", "Ixilites",  "Jorvanes",  "Kethrans"};
constexpr const char* kAdjectives[12] = {"",          "Aurelian", "Bryndic",  "Calvessan",
                                         "Dorathi",   "Eskari",   "Fenwrith", "Galmoran",
                                         "Hesperine", "Ixilite",  "Jorvane",  "Kethran"};
// Indexed by tech level minus one, unlike the race tables: a hull of tech level 3 is a Freighter.
constexpr const char* kHullWords[10] = {"Scout",       "Courier",  "Freighter", "Frigate",
                                        "Destroyer",   "Cruiser",  "Carrier",   "Battleship",
                                        "Dreadnought", "Leviathan"};

constexpr const char* kPconfig =
    "# Host settings of the sample game\r\n"
    "% korvan\r\n"
    "GameName = Sample Game\r\n"
    "AllowWormholes = Yes\r\n"
    "ScanRange = 300\r\n"
    "PlayerRace = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11\r\n"
    "RecycleRate = 80\r\n"
    "AllowWraparoundMap = No\r\n"
    "\r\n"
    "% other-host\r\n"
    "ThisHostDoesNotKnow = anything\r\n";

// Covers both line forms, without and with the optional second pair of points, as well as a
// negative mass and a fractional stability.
constexpr const char* kWormholes =
    "# x1 y1 x2 y2 mass stability [x3 y3 x4 y4]\r\n"
    "1200 1300 2700 2600 50 10\r\n"
    "1500 2500 2500 1500 -20 85.5 1510 2490\r\n";

constexpr const char* kHullFunctions =
    "# Hull functions of the sample game\r\n"
    "%hullfunc\r\n"
    "Initialize = Defaults\r\n"
    "Hull = 12\r\n"
    "Function = Cloak\r\n"
    "PlayersAllowed = 3 7\r\n";

// A small, fixed pseudo-random sequence so the sample is the same everywhere.
struct Sequence {
    uint32_t State;
    uint32_t Next(uint32_t bound) {
        State = State * 1664525u + 1013904223u;
        return (State >> 8) % bound;
    }
};

// Fills a fixed-width field: the text, then blanks, with no terminating zero. "Planet 7" in a
// field of 20 is followed by 12 blanks, and longer text is cut at `width`.
void PutText(char* field, size_t width, const std::string& text) {
    memset(field, ' ', width);
    memcpy(field, text.data(), text.size() < width ? text.size() : width);
}

// Where the files go: a path, or a directory already open, in which each
// file is created anew (never over a file, never through a link) and its
// name noted, so a failed writing can be taken back.
struct Place {
    std::string Path;
    int Fd = -1;
    std::vector<std::string>* Created = nullptr;
};

FILE* OpenOutput(const Place& dir, const std::string& name) {
    if (dir.Fd < 0) return fopen((dir.Path + "/" + name).c_str(), "wb");
    int fd =
        openat(dir.Fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    if (dir.Created) dir.Created->push_back(name);
    FILE* fp = fdopen(fd, "wb");
    if (!fp) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return fp;
}

// Writes one file; RAII keeps the stream from leaking on an early return.
// A file that fails leaves its reason in errno.
class OutFile {
public:
    OutFile(const Place& dir, const SampleGame& game, const char* name)
        : fp_(OpenOutput(dir, SampleFileName(game, name))), error_(fp_ ? 0 : errno) {}
    ~OutFile() {
        if (fp_) fclose(fp_);
    }
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;
    void Word(uint16_t v) { Record(FileWordLayout, FileWord{v}); }
    void Raw(const void* data, size_t n) {
        if (fp_ && n) fwrite(data, 1, n, fp_);
    }
    void Text(const std::string& s) { Raw(s.data(), s.size()); }
    template <std::size_t N, class R>
    void Record(const std::array<FieldDescriptor, N>& layout, const R& record) {
        Encode(layout.data(), static_cast<uint16_t>(N), &record);
    }
    // One field of a declaration, every element.
    void Field(const FieldDecl& field, const void* record) {
        for (uint32_t i = 0; i < FieldLayoutEntries(field); ++i) {
            const FieldDescriptor entry = FieldElementDescriptor(field, i);
            Encode(&entry, 1, record);
        }
    }
    bool Close() {
        bool good = fp_ != nullptr && ok_;
        if (fp_ && (fflush(fp_) != 0 || ferror(fp_))) {
            good = false;
            if (!error_) error_ = errno;
        }
        if (fp_ && fclose(fp_) != 0) {
            good = false;
            if (!error_) error_ = errno;
        }
        fp_ = nullptr;
        if (!good) errno = error_ ? error_ : EIO;
        return good;
    }

private:
    void Encode(const FieldDescriptor* table, uint16_t count, const void* record) {
        if (fp_ && !WriteRecord(table, count, record, fp_)) {
            ok_ = false;
            if (!error_) error_ = errno;
        }
    }
    FILE* fp_;
    int error_;
    bool ok_ = true;
};

// Planet 1 lies at x = 1000 + 11 * 4 = 1044 and y = 1000 + 37 * 4 = 1148. Neither 11 nor 37 shares
// a factor with 500, so planets 1 to 500 have 500 different x values and 500 different y values,
// the highest being 2996.
uint16_t PlanetCoordinate(uint16_t planet, int axis) {
    // A loose grid over 1000..3000, different for x and y.
    uint32_t k = axis ? (planet * 37u) % 500u : (planet * 11u) % 500u;
    return static_cast<uint16_t>(1000 + k * 4);
}

// Used for both nextturn.hst and auxdata.hst, so the two files agree on turn and timestamp.
TurnHeader SampleTurnHeader(const SampleGame& game) {
    TurnHeader h{};
    // Copies the 18 characters without the terminating zero.
    memcpy(h.Timestamp, "12-18-202612:00:00", 18);
    h.TurnNumber = game.Turn;
    return h;
}

bool WriteBeams(const Place& dir, const SampleGame& game) {
    OutFile f(dir, game, "beamspec.dat");
    for (uint16_t k = 1; k <= 10; ++k) {
        BeamSpec b{};
        PutText(b.Name, sizeof b.Name, "Beam Mark " + std::to_string(k));
        b.Cost = static_cast<uint16_t>(k * 10);
        b.Tritanium = b.Duranium = b.Molybdenum = k;
        b.Mass = k;
        b.TechLevel = k;
        b.KillPower = static_cast<uint16_t>(k * 5);
        b.DamagePower = static_cast<uint16_t>(k * 4);
        f.Record(BeamSpecLayout, b);
    }
    return f.Close();
}

bool WriteTorpedoes(const Place& dir, const SampleGame& game) {
    OutFile f(dir, game, "torpspec.dat");
    for (uint16_t k = 1; k <= 10; ++k) {
        TorpedoSpec t{};
        PutText(t.Name, sizeof t.Name, "Torpedo Mark " + std::to_string(k));
        t.TorpedoCost = k;
        t.LauncherCost = static_cast<uint16_t>(k * 20);
        t.Tritanium = t.Duranium = t.Molybdenum = k;
        t.Mass = static_cast<uint16_t>(k * 2);
        t.TechLevel = k;
        t.KillPower = static_cast<uint16_t>(k * 6);
        t.DamagePower = static_cast<uint16_t>(k * 8);
        f.Record(TorpedoSpecLayout, t);
    }
    return f.Close();
}

bool WriteEngines(const Place& dir, const SampleGame& game) {
    OutFile f(dir, game, "engspec.dat");
    for (uint16_t k = 1; k <= 9; ++k) {
        EngineSpec e{};
        PutText(e.Name, sizeof e.Name, "Drive Type " + std::to_string(k));
        e.Cost = static_cast<uint16_t>(k * 15);
        e.Tritanium = e.Duranium = e.Molybdenum = k;
        e.TechLevel = k;
        for (uint32_t w = 1; w <= 9; ++w) e.FuelUse[w - 1] = w * w * 100u / k;
        f.Record(EngineSpecLayout, e);
    }
    return f.Close();
}

bool WriteRaceNames(const Place& dir, const SampleGame& game) {
    std::array<RaceNameRecord, PlayerSlots> races{};
    for (size_t r = 1; r <= MaxPlayers; ++r) {
        PutText(races[r].LongName, sizeof races[r].LongName, game.LongNames[r]);
        PutText(races[r].ShortName, sizeof races[r].ShortName, game.ShortNames[r]);
        PutText(races[r].Adjective, sizeof races[r].Adjective, game.Adjectives[r]);
    }
    // The file holds each name of every race before the next name.
    OutFile f(dir, game, "race.nm");
    for (const FieldDecl& field : RaceNameFields)
        for (size_t r = 1; r <= MaxPlayers; ++r) f.Field(field, &races[r]);
    return f.Close();
}

bool WriteHulls(const Place& dir, const SampleGame& game) {
    OutFile f(dir, game, "hullspec.dat");
    for (uint16_t h = 1; h <= 105; ++h) {
        HullSpec s{};
        PutText(s.Name, sizeof s.Name, game.HullNames[h]);
        uint16_t t = game.HullTech[h];
        s.Picture = h;
        s.Tritanium = s.Duranium = s.Molybdenum = static_cast<uint16_t>(10 * t + 5);
        s.FuelCapacity = static_cast<uint16_t>(50 * t);
        s.Crew = static_cast<uint16_t>(10 * t);
        s.EngineCount = static_cast<uint16_t>(1 + t / 3);
        s.Mass = static_cast<uint16_t>(30 * t);
        s.TechLevel = t;
        s.CargoCapacity = static_cast<uint16_t>(40 * t);
        s.MaxLaunchers = static_cast<uint16_t>(t / 2);
        s.MaxBeams = static_cast<uint16_t>(t / 2 + 1);
        s.Cost = static_cast<uint16_t>(25 * t);
        f.Record(HullSpecLayout, s);
    }
    return f.Close();
}

bool WriteTrueHulls(const Place& dir, const SampleGame& game) {
    OutFile f(dir, game, "truehull.dat");
    for (uint16_t r = 1; r <= MaxPlayers; ++r) {
        uint16_t row[HullsPerRace] = {};
        for (uint16_t p = 1; p <= 10; ++p) row[p - 1] = static_cast<uint16_t>((r - 1) * 9 + p);
        for (const FieldDecl& field : TrueHullFields) f.Field(field, row);
    }
    return f.Close();
}

bool WriteCoordinates(const Place& dir, const SampleGame& game) {
    OutFile f(dir, game, "xyplan.dat");
    for (uint16_t n = 1; n <= 500; ++n) {
        PlanetLocation p{};
        p.X = PlanetCoordinate(n, 0);
        p.Y = PlanetCoordinate(n, 1);
        p.Reserved = n % 7;
        f.Record(PlanetLocationLayout, p);
    }
    return f.Close();
}

bool WritePlanetNames(const Place& dir, const SampleGame& game) {
    OutFile f(dir, game, "planet.nm");
    PlanetNameField name;
    for (int n = 1; n <= MaxPlanets; ++n) {
        PutText(name, sizeof name, "Planet " + std::to_string(n));
        f.Record(PlanetNameLayout, name);
    }
    return f.Close();
}

bool WriteTextFile(const Place& dir, const SampleGame& game, const char* name,
                   const std::string& text) {
    OutFile f(dir, game, name);
    f.Text(text);
    return f.Close();
}

bool WritePlanets(const Place& dir, const SampleGame& game) {
    OutFile f(dir, game, "pdata.hst");
    f.Word(0);
    for (uint16_t n = 1; n <= 500; ++n) {
        PlanetRecord p{};
        p.Number = n;
        p.Owner =
            game.EverySlotUsed ? 1u + n % 11u : (n <= 11 ? n : 0);  // else each race's home world
        PutText(p.FriendlyCode, 3, "abc");
        p.Mines = p.Factories = static_cast<uint16_t>(n % 50);
        for (int c = 0; c < 7; ++c) p.Cargo[c] = n * 10u + static_cast<uint32_t>(c);
        for (int m = 0; m < 4; ++m) {
            p.Core[m] = 1000u + n;
            p.Density[m] = static_cast<uint16_t>(10 + m * 20);
        }
        p.ColonistTax = 10;
        p.ColonistHappiness = 80;
        p.NativeHappiness = 70;
        p.NativeRace = n % 9;
        p.NativeClans = p.NativeRace ? 500u + n : 0;
        p.TemperatureCode = static_cast<int16_t>(100 - (n % 101));
        f.Record(PlanetRecordLayout, p);
    }
    return f.Close();
}

bool WriteShips(const Place& dir, const SampleGame& game) {
    std::array<ShipRecord, 501> slots{};
    for (const SampleShip& s : game.Ships) {
        if (s.Slot < 1 || s.Slot > 500) continue;
        ShipRecord& r = slots[s.Slot];
        r.ShipNumber = s.Slot;
        r.Owner = s.Owner;
        r.Hull = s.Hull;
        PutText(r.FriendlyCode, 3, "xyz");
        PutText(r.Name, sizeof r.Name, "Vessel " + std::to_string(s.Slot));
        r.Warp = static_cast<uint16_t>(s.Slot % 10);
        r.X = PlanetCoordinate(static_cast<uint16_t>(1 + s.Slot % 500), 0);
        r.Y = PlanetCoordinate(static_cast<uint16_t>(1 + s.Slot % 500), 1);
        r.Engine = static_cast<uint16_t>(1 + s.Slot % 9);
        r.Crew = 10;
        r.Mission = s.Slot % 11;
    }
    OutFile f(dir, game, "ship.hst");
    f.Word(0);
    for (uint16_t k = 1; k <= 500; ++k) f.Record(ShipRecordLayout, slots[k]);
    return f.Close();
}

bool WriteStarbases(const Place& dir, const SampleGame& game) {
    OutFile f(dir, game, "bdata.hst");
    f.Word(0);
    for (uint16_t n = 1; n <= 500; ++n) {
        StarbaseRecord b{};
        if (n <= 11 || game.EverySlotUsed) {  // else a starbase at each home world
            b.Planet = n;
            b.Owner = n <= 11 ? n : 1u + n % 11u;
            b.Defense = 100;
            for (auto& t : b.Tech) t = 1;
        }
        f.Record(StarbaseRecordLayout, b);
    }
    f.Word(0);
    return f.Close();
}

bool WriteMinefields(const Place& dir, const SampleGame& game) {
    OutFile f(dir, game, "mines.hst");
    for (uint16_t n = 1; n <= 500; ++n) {
        MinefieldRecord m{};
        if (n <= 5 || game.EverySlotUsed) {
            m.X = PlanetCoordinate(n, 0);
            m.Y = PlanetCoordinate(n, 1);
            m.Owner = n <= 5 ? n : 1u + n % 11u;
            m.Units = 2500u * n;
            m.Type = n == 5;
        }
        f.Record(MinefieldRecordLayout, m);
    }
    return f.Close();
}

bool WriteGameHeader(const Place& dir, const SampleGame& game) {
    OutFile f(dir, game, "gen.hst");
    GameHeader g{};
    memcpy(g.KeptBytes1, "12-18-202612:00:00", 18);
    for (auto& p : g.PlayerActive) p = 1;
    f.Record(GameHeaderLayout, g);
    return f.Close();
}

bool WriteTurnHeader(const Place& dir, const SampleGame& game) {
    OutFile f(dir, game, "nextturn.hst");
    f.Record(TurnHeaderLayout, SampleTurnHeader(game));
    return f.Close();
}

// auxdata.hst: version 3.0, the same turn record as nextturn.hst, an empty
// build queue and no alliances; 16,935 bytes.
bool WriteAuxData(const Place& dir, const SampleGame& game) {
    AuxDataRecord aux{};
    aux.MajorVersion = 3;
    aux.Turn = SampleTurnHeader(game);
    const BuildQueueEntry unused{};
    OutFile f(dir, game, "auxdata.hst");
    for (const FieldDecl& field : AuxDataFields) {
        if (!(field.Flags & FIELD_NO_MEMBER)) {
            f.Field(field, &aux);
            continue;
        }
        for (uint16_t k = 0; k < BuildQueueSize; ++k) f.Record(BuildQueueEntryLayout, unused);
    }
    return f.Close();
}

}  // namespace

// Every writer gets its name through here, by way of OutFile. Only a to z are changed, whatever
// the locale: race.nm becomes RACE.NM.
std::string SampleFileName(const SampleGame& game, const std::string& name) {
    if (!game.UpperCaseNames) return name;
    std::string upper = name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// The base of the other games: the hull and race tables are complete, while the configuration is
// minimal and both turn files are switched off.
SampleGame MakeSmallGame() {
    SampleGame g;
    for (size_t r = 1; r <= 11; ++r) {
        g.LongNames[r] = kLongNames[r];
        g.ShortNames[r] = kShortNames[r];
        g.Adjectives[r] = kAdjectives[r];
    }
    for (size_t h = 1; h <= 105; ++h) {
        // The levels repeat every ten hulls: hull 10 has level 10, hull 11 level 1 and hull 105
        // level 5. The code that picks hulls for ships relies on this.
        uint16_t t = static_cast<uint16_t>((h - 1) % 10 + 1);
        g.HullTech[h] = t;
        g.HullNames[h] = std::string(kHullWords[t - 1]) + " " + std::to_string(h);
    }
    g.Pconfig = "% korvan\r\nGameName = Test Game\r\n";
    g.WithTurnHeader = 0;
    g.WithAuxData = 0;
    return g;
}

SampleGame MakeSampleGame(unsigned ships, uint32_t seed) {
    SampleGame g = MakeSmallGame();
    g.Pconfig = kPconfig;
    g.Wormholes = kWormholes;
    g.HullFunctions = kHullFunctions;
    g.WithTurnHeader = 1;
    g.WithAuxData = 1;
    g.Turn = 42;
    Sequence seq{seed};
    // The loop below needs a free slot for each ship; with more than 500 wanted it would never
    // end.
    if (ships > 500) ships = 500;
    // Ships fill a pseudo-random choice of slots; every race has a fleet.
    std::array<bool, 501> used{};
    // Draws again whenever the slot is taken, so no slot is used twice. Each extra draw moves the
    // sequence on, so a change in the order or number of draws changes all ships after it.
    while (g.Ships.size() < ships) {
        uint16_t slot = static_cast<uint16_t>(1 + seq.Next(500));
        if (used[slot]) continue;
        used[slot] = true;
        // The first eleven ships go to races 1 to 11 in turn, so with 11 ships or more no race is
        // without one; later owners are drawn.
        uint16_t owner =
            static_cast<uint16_t>(1 + (g.Ships.size() < 11 ? g.Ships.size() : seq.Next(11)));
        // Larger races lean to the higher tech levels.
        uint16_t tech = static_cast<uint16_t>(1 + (seq.Next(10) + owner / 3) % 10);
        // Adding tens keeps the tech level: level 4 and a draw of 2 give hull 24, again level 4.
        // The result lies in 1..100, so ships never have hulls 101 to 105.
        uint16_t hull = static_cast<uint16_t>(tech + 10 * seq.Next(10));
        g.Ships.push_back({slot, owner, hull});
    }
    return g;
}

namespace {

// Names of the parameter table that FullConfigText leaves out of its text.
bool IsObsoleteParameter(const std::string& name) {
    return name == "RaceTaxRate" || name == "ColonialFighterSweepRate" ||
           name == "ColonialFighterSweepRange";
}

// Appends and counts in one step, so the text generators can hold `written` against the wanted
// number of lines.
void AddLine(std::string* text, long* written, const std::string& line) {
    *text += line;
    *text += "\r\n";
    ++*written;
}

}  // namespace

std::string FullConfigText(long lines) {
    std::string text;
    long written = 0;
    AddLine(&text, &written, "# Host settings of the full-size game: every parameter once");
    AddLine(&text, &written, "% korvan");
    for (const ConfigParameter& row : ConfigParameterTable) {
        if (written >= lines) break;
        std::string name = row.Name;
        if (IsObsoleteParameter(name)) continue;
        std::string value = row.DefaultText;
        if (name == "GameName") value = "Full Size Game";
        if (name == "AllowWormholes") value = "Yes";
        // After one value of a list a comment would count as its second value.
        std::string line = name;
        line += " = ";
        line += value;
        if (row.Count == 1) line += "   # as the host ships it";
        AddLine(&text, &written, line);
    }
    // Then comments, blank lines and another host's section, never read.
    for (long block = 0; written < lines; ++block) {
        switch (block % 4) {
            case 0:
                AddLine(&text, &written,
                        "# note " + std::to_string(block) + ": kept for the operators");
                break;
            case 1: AddLine(&text, &written, ""); break;
            case 2: AddLine(&text, &written, "% other-host"); break;
            default: AddLine(&text, &written, "RecycleRate = whatever the other host wants"); break;
        }
    }
    return text;
}

// Returns `lines` lines, or the three heading lines when fewer are asked for.
std::string FullHullFunctionText(long lines) {
    std::string text;
    long written = 0;
    AddLine(&text, &written, "# Hull functions of the full-size game");
    AddLine(&text, &written, "%hullfunc");
    AddLine(&text, &written, "Initialize = Defaults");
    // Four lines make up one hull, and k / 4 counts the hulls: k = 0..3 gives hull 1 with Bioscan,
    // k = 4..7 hull 2 with Cloak. After hull 105 the numbers start again at 1. The last group may
    // be cut short.
    for (long k = 0; written < lines; ++k) {
        switch (k % 4) {
            case 0: AddLine(&text, &written, "Hull = " + std::to_string(1 + (k / 4) % 105)); break;
            case 1:
                AddLine(&text, &written, (k / 4) % 2 ? "Function = Cloak" : "Function = Bioscan");
                break;
            case 2: AddLine(&text, &written, "PlayersAllowed = 3 7"); break;
            default:
                AddLine(&text, &written, "# hull " + std::to_string(1 + (k / 4) % 105) + " done");
                break;
        }
    }
    return text;
}

std::string FullWormholeText(long lines) {
    std::string text;
    long written = 0;
    AddLine(&text, &written, "# x1 y1 x2 y2 mass stability [x3 y3 x4 y4]");
    for (long k = 0; written < lines; ++k) {
        // Only even k below 200 give a wormhole, so there are at most 100, with a filler line
        // after each. For k = 4, w is 2 and the line reads 1034 1126 2878 2786 12 2.5.
        if (k < 100 * 2 && k % 2 == 0) {
            long w = k / 2;
            AddLine(&text, &written,
                    std::to_string(1000 + w * 17) + " " + std::to_string(1100 + w * 13) + " " +
                        std::to_string(2900 - w * 11) + " " + std::to_string(2800 - w * 7) + " " +
                        std::to_string(10 + w) + " " + std::to_string(w % 90) + ".5");
        } else {
            AddLine(&text, &written, k % 3 ? "# the wormholes of the full-size game" : "");
        }
    }
    return text;
}

SampleGame MakeFullGame() {
    // With 500 ships every slot is taken.
    SampleGame g = MakeSampleGame(500);
    g.EverySlotUsed = 1;
    g.Pconfig = FullConfigText(224);
    // One heading and 200 further lines, just enough for all 100 wormholes.
    g.Wormholes = FullWormholeText(201);
    g.HullFunctions = FullHullFunctionText(200);
    return g;
}

namespace {

int SpecFiles(const Place& dir, const SampleGame& game) {
    return WriteBeams(dir, game) && WriteTorpedoes(dir, game) && WriteEngines(dir, game) &&
           WriteRaceNames(dir, game) && WriteHulls(dir, game) && WriteTrueHulls(dir, game) &&
           WriteCoordinates(dir, game) && WritePlanetNames(dir, game);
}

int HostFiles(const Place& dir, const SampleGame& game) {
    if (!WriteTextFile(dir, game, "pconfig.src", game.Pconfig)) return 0;
    if (!WritePlanets(dir, game) || !WriteShips(dir, game) || !WriteStarbases(dir, game) ||
        !WriteMinefields(dir, game) || !WriteGameHeader(dir, game))
        return 0;
    if (game.WithTurnHeader && !WriteTurnHeader(dir, game)) return 0;
    if (game.WithTurnHeader && game.WithAuxData && !WriteAuxData(dir, game)) return 0;
    if (!game.Wormholes.empty() && !WriteTextFile(dir, game, "wormhole.txt", game.Wormholes))
        return 0;
    if (!game.HullFunctions.empty() &&
        !WriteTextFile(dir, game, "hullfunc.txt", game.HullFunctions))
        return 0;
    return 1;
}

}  // namespace

int WriteSpecFiles(const std::string& dir, const SampleGame& game) {
    return SpecFiles(Place{dir}, game);
}

int WriteHostFiles(const std::string& dir, const SampleGame& game) {
    return HostFiles(Place{dir}, game);
}

// The directory must exist already, as nothing here creates it. Files of the same names are
// overwritten.
int WriteSampleGame(const std::string& dir, const SampleGame& game) {
    return WriteSpecFiles(dir, game) && WriteHostFiles(dir, game);
}

int WriteSampleGameAt(int dirFd, const SampleGame& game) {
    std::vector<std::string> created;
    const Place dir{"", dirFd, &created};
    if (SpecFiles(dir, game) && HostFiles(dir, game)) return 1;
    const int error = errno;
    for (const std::string& name : created) unlinkat(dirFd, name.c_str(), 0);
    errno = error;
    return 0;
}
