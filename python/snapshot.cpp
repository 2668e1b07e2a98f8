#include "python/snapshot.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "kit/core/cp437.h"
#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/message.h"
#include "kit/data/loadseq.h"
#include "kit/data/racename.h"
#include "kit/data/torpspec.h"
#include "kit/ext/enum.h"
#include "kit/ext/run.h"

namespace hkpy {
namespace {

// What the module knows of the kit: the game whose tables are in it now (0:
// none, or a kit that has to be started afresh), and the last serial given.
struct KitState {
    uint64_t SerialInKit;
    uint64_t LastSerial;
};
KitState State = {};

void Append(void* context, const char* text, size_t length) {
    static_cast<std::string*>(context)->append(text, length);
}

// The lines of what the kit wrote, without line ends; empty lines dropped.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    ForEachMessageLine(
        text.data(), text.size(),
        [](void* context, const char* line, size_t size) {
            static_cast<std::vector<std::string>*>(context)->emplace_back(line, size);
        },
        &lines);
    return lines;
}

std::vector<std::string> ErrorsOf(const std::vector<std::string>& lines) {
    static const std::string prefix = "Error: ";
    std::vector<std::string> errors;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0) errors.push_back(line.substr(prefix.size()));
    return errors;
}

// Runs `body` through the kit's runner, on the kit restarted for the game in
// `gameDir` (null: on the kit as it stands), and answers with its messages. A
// fatal end or a body answering false becomes KitFailure and the kit is marked
// for a fresh start; no memory for the run is std::bad_alloc.
template <class F>
std::vector<std::string> Guarded(const char* gameDir, const char* rootDir, F&& body) {
    std::string text;
    KitRun run{Append, &text, RUN_DONE};
    int answer = 0;
    try {
        answer = gameDir ? RunOnGame(gameDir, rootDir, body, &run) : RunKitWork(body, &run);
    } catch (...) {
        State.SerialInKit = 0;
        throw;
    }
    if (run.End == RUN_NOT_STARTED) throw std::bad_alloc();
    std::vector<std::string> lines = LinesOf(text);
    const int status = run.End != RUN_DONE ? static_cast<int>(run.End) : answer ? 0 : 255;
    if (status != 0) {
        State.SerialInKit = 0;
        std::vector<std::string> errors = ErrorsOf(lines);
        throw KitFailure{status, std::move(lines), std::move(errors), {}, {}, 0};
    }
    return lines;
}

// ---- Copying out -----------------------------------------------------------

void CopyShips(GameData& g) {
    g.shipsLeadingWord = ShipsLeadingWord;
    for (uint16_t s = 1; s <= MaxShips; ++s) {
        if (!IsShipInUse(s)) continue;
        ShipCopy c{};
        c.record = *ShipRecordOf(s);
        c.waypointX = ShipWaypointX(s);
        c.waypointY = ShipWaypointY(s);
        for (uint16_t f = 0; f < HullFunctionCount; ++f)
            if (ShipHasHullFunction(s, f)) c.functions |= 1u << f;
        c.canCloak = ShipCanCloak(s);
        c.canBioscan = ShipCanBioscan(s);
        c.cloaked = IsShipCloaked(s);
        g.ships[s] = c;
    }
}

void CopyPlanets(GameData& g) {
    g.planetsLeadingWord = PlanetsLeadingWord;
    const PlanetLocation* where = PlanetLocationTable();
    const PlanetNameField* names = PlanetNameTable();
    for (uint16_t p = 1; p <= MaxPlanets; ++p) {
        g.coordinates[p] = where[p];
        memcpy(g.planetNames[p].data(), names[p], PlanetNameLength);
        if (!IsPlanetPresent(p)) continue;
        PlanetCopy c{};
        c.record = *PlanetRecordOf(p);
        PlanetName(p, c.name);
        c.x = PlanetX(p);
        c.y = PlanetY(p);
        c.temperature = PlanetTemperature(p);
        c.climate = PlanetClimateText(p);
        c.hasNatives = PlanetHasNatives(p);
        g.planets[p] = std::move(c);
    }
}

void CopyStarbases(GameData& g) {
    g.starbasesLeadingWord = StarbasesLeadingWord;
    g.starbasesTrailingWord = StarbasesTrailingWord;
    for (uint16_t b = 1; b <= MaxStarbases; ++b) {
        if (!HasStarbase(b)) continue;
        StarbaseCopy c{};
        c.record = *StarbaseRecordOf(b);
        c.hasBuildOrder = StarbaseBuildOrder(b, &c.buildOrder);
        g.starbases[b] = c;
    }
}

void CopyMinefields(GameData& g) {
    for (uint16_t m = 1; m <= MaxMinefields; ++m) {
        if (!IsMinefieldPresent(m)) continue;
        g.minefields[m] =
            MinefieldCopy{*MinefieldRecordOf(m), IsWebMinefield(m), MinefieldRadius(m)};
    }
}

void CopySpecifications(GameData& g) {
    for (uint16_t h = 1; h <= MaxHulls; ++h) {
        HullSpec& s = g.hulls[h];
        char name[sizeof s.Name + 1];
        memcpy(s.Name, HullName(h, name), sizeof s.Name);
        s.Picture = HullPicture(h);
        s.Reserved = HullReserved(h);
        s.Tritanium = HullTritanium(h);
        s.Duranium = HullDuranium(h);
        s.Molybdenum = HullMolybdenum(h);
        s.FuelCapacity = HullFuelCapacity(h);
        s.Crew = HullCrew(h);
        s.EngineCount = HullEngineCount(h);
        s.Mass = HullMass(h);
        s.TechLevel = TechLevelOfHull(h);
        s.CargoCapacity = HullCargoCapacity(h);
        s.BayCount = HullBayCount(h);
        s.MaxLaunchers = HullMaxLaunchers(h);
        s.MaxBeams = HullMaxBeams(h);
        s.Cost = HullCost(h);
    }
    for (uint16_t e = 1; e <= MaxEngines; ++e) {
        EngineSpec& s = g.engines[e];
        char name[sizeof s.Name + 1];
        memcpy(s.Name, EngineName(e, name), sizeof s.Name);
        s.Cost = EngineCost(e);
        s.Tritanium = EngineTritanium(e);
        s.Duranium = EngineDuranium(e);
        s.Molybdenum = EngineMolybdenum(e);
        s.TechLevel = EngineTechLevel(e);
        for (uint16_t w = 1; w <= MaxWarp; ++w) s.FuelUse[w - 1] = EngineFuelUse(e, w);
    }
    for (uint16_t b = 1; b <= MaxBeamTypes; ++b) {
        BeamSpec& s = g.beams[b];
        char name[sizeof s.Name + 1];
        memcpy(s.Name, BeamName(b, name), sizeof s.Name);
        s.Cost = BeamCost(b);
        s.Tritanium = BeamTritanium(b);
        s.Duranium = BeamDuranium(b);
        s.Molybdenum = BeamMolybdenum(b);
        s.Mass = BeamMass(b);
        s.TechLevel = BeamTechLevel(b);
        s.KillPower = BeamKillPower(b);
        s.DamagePower = BeamDamagePower(b);
    }
    for (uint16_t t = 1; t <= MaxTorpedoTypes; ++t) {
        TorpedoSpec& s = g.torpedoes[t];
        char name[sizeof s.Name + 1];
        memcpy(s.Name, TorpedoName(t, name), sizeof s.Name);
        s.TorpedoCost = TorpedoCost(t);
        s.LauncherCost = LauncherCost(t);
        s.Tritanium = TorpedoTritanium(t);
        s.Duranium = TorpedoDuranium(t);
        s.Molybdenum = TorpedoMolybdenum(t);
        s.Mass = TorpedoMass(t);
        s.TechLevel = TorpedoTechLevel(t);
        s.KillPower = TorpedoKillPower(t);
        s.DamagePower = TorpedoDamagePower(t);
    }
    for (uint16_t r = 1; r <= MaxPlayers; ++r) {
        RaceCopy& c = g.races[r];
        c.longName = RaceLongName(r, nullptr);
        c.shortName = RaceShortName(r, nullptr);
        c.adjective = RaceAdjective(r, nullptr);
        for (uint16_t pos = 1; pos <= HullsPerRace; ++pos) c.trueHulls[pos - 1] = TrueHull(r, pos);
    }
}

void CopyHostFiles(GameData& g) {
    g.header = *GetGameHeader();
    for (uint16_t p = 1; p <= MaxPlayers; ++p) {
        // Only whether a player has a password of their own: never the text.
        const char* password = PlayerPassword(p);
        g.hasPassword[p] = password && *password && strcmp(password, DefaultPlayerPassword) != 0;
        g.playerActive[p] = IsPlayerActive(p) != 0;
    }
    if (!TurnHeaderMissing) g.turn = *GetTurnHeader();
    uint16_t major = 0;
    uint16_t minor = 0;
    if (!TurnHeaderMissing && AuxDataVersion(&major, &minor)) {
        AuxCopy a{};
        a.majorVersion = major;
        a.minorVersion = minor;
        a.turnNumber = GetTurnNumber();
        for (uint16_t x = 0; x < kAuxPlayers; ++x)
            for (uint16_t y = 0; y < kAuxPlayers; ++y)
                for (uint16_t bit = 0; bit < 16; ++bit)
                    a.alliances[x][y] =
                        static_cast<uint16_t>(a.alliances[x][y] | AllianceBit(x, y, bit));
        for (uint16_t i = 0; i < BuildQueueCount(); ++i) {
            BuildQueueEntry e{};
            BuildQueueEntryAt(i, &e);
            a.queue.push_back(e);
        }
        for (uint16_t s = 0; s <= MaxShips; ++s)
            a.remote[s] =
                RemoteControlCopy{RemoteController(s), RemoteOwner(s), IsRemoteControlForbidden(s)};
        const AuxDataBlocks blocks = GetAuxDataBlocks();
        std::copy_n(blocks.HeaderExtra, a.headerExtra.size(), a.headerExtra.begin());
        std::copy_n(blocks.ShipBytes, a.shipBytes.size(), a.shipBytes.begin());
        std::copy_n(blocks.ShipStatus, a.shipStatus.size(), a.shipStatus.begin());
        std::copy_n(blocks.LongTable, a.longTable.size(), a.longTable.begin());
        std::copy_n(blocks.RemoteControl, a.remoteControlWords.size(),
                    a.remoteControlWords.begin());
        std::copy_n(blocks.RemoteOwner, a.remoteOwnerWords.size(), a.remoteOwnerWords.begin());
        g.aux = std::move(a);
    }
    g.config = std::make_unique<HostConfigBlock>(*HostConfig);
    for (int i = 0; i < ConfigParameterCount; ++i) {
        const size_t at = static_cast<size_t>(i);
        g.configSet[at] = IsConfigParameterSet(i);
        const ConfigParameter& row = ConfigParameterTable[at];
        if (row.Type != CONFIG_LANGUAGE && row.Type != CONFIG_SCORING) continue;
        for (uint32_t e = 0; e < row.Count; ++e) {
            char text[64];
            g.configNames[at].emplace_back(FormatConfigValue(i, e, text, sizeof text));
        }
    }
    for (uint16_t i = 0; i < WormholeCount(); ++i) {
        WormholeCopy c{};
        WormholeRecord& w = c.record;
        w.X1 = WormholeX1(i);
        w.Y1 = WormholeY1(i);
        w.X2 = WormholeX2(i);
        w.Y2 = WormholeY2(i);
        w.Mass = WormholeMass(i);
        w.Stability = WormholeStability(i);
        w.X3 = WormholeX3(i);
        w.Y3 = WormholeY3(i);
        w.X4 = WormholeX4(i);
        w.Y4 = WormholeY4(i);
        c.stabilityClass = WormholeStabilityClass(i);
        g.wormholes.push_back(c);
    }
    for (uint16_t h = 1; h <= MaxHulls; ++h)
        for (uint16_t f = 0; f < HullFunctionCount; ++f)
            g.hullFunctionMasks[h][f] = HullFunctionMask(h, f);
    for (uint16_t p = 1; p <= MaxPlayers; ++p) g.playerRace[p] = GetPlayerRace(p);
    g.tally = TallyShips(0);
    g.tallySquared = TallyShips(1);
    g.map = *GetMapGeometry();
}

// ---- What a failed load failed at ------------------------------------------
// The load sequences stop at the first failure without saying which file it
// was: the steps are walked again one by one, with their messages dropped,
// the way hostkit check walks them.

enum Presence { ABSENT, PRESENT, NOT_REGULAR };

// Whether the kit's own search finds something in the step's file's place.
Presence Probe(const LoadStep& step) {
    int found = RunKitWork(
        [&step] {
            FILE* f = OpenGameFile(step.File, step.Directory | FO_OPTIONAL);
            if (!f) return 0;
            const int odd = IsNonRegularGameFile(f);
            fclose(f);
            return odd ? 2 : 1;
        },
        nullptr);
    return found == 1 ? PRESENT : found == 2 ? NOT_REGULAR : ABSENT;
}

// A fresh kit for the game with the steps before `index` loaded; 0 when one
// of them fails now (the files changed).
int LoadedUpTo(const GameData& game, int index) {
    const auto nothing = [] { return 1; };
    if (RunOnGame(game.gameDir.c_str(), game.rootDir.c_str(), nothing, nullptr) != 1) return 0;
    for (int i = 0; i < index; ++i) {
        const LoadStep& step = LoadSteps[i];
        int applies = RunKitWork([&step] { return LoadStepApplies(step); }, nullptr);
        if (applies == -1) return 0;
        if (!applies) continue;
        int result = RunKitWork([&step] { return step.Load(); }, nullptr);
        if (result == -1 || !LoadStepSucceeded(step, result)) return 0;
    }
    return 1;
}

// The first line the text file's reporting loader refuses; 0 for none.
unsigned FirstRefusedLine(const GameData& game, int index) {
    const LoadStep& step = LoadSteps[index];
    if (!step.LoadReporting || !LoadedUpTo(game, index)) return 0;
    unsigned first = 0;
    RunKitWork(
        [&] {
            return step.LoadReporting(
                [](void* context, unsigned line, const char*) {
                    unsigned* at = static_cast<unsigned*>(context);
                    if (!*at) *at = line;
                },
                &first);
        },
        nullptr);
    return first;
}

void Diagnose(KitFailure* failure, const GameData& game) {
    if (failure->status == RUN_OUT_OF_MEMORY) {
        failure->code = "out-of-memory";
        return;
    }
    // What navrank would stumble on first: a game directory it cannot use.
    std::string problem;
    if (GameDirectoryProblemText(game.gameDir.c_str(), Append, &problem)) {
        failure->code = "game-directory";
        failure->file = game.gameDir;
        failure->errors = {problem};
        return;
    }
    // Unless a step fails again: a fatal end past the load sequences, or
    // files that changed since.
    failure->code = "kit-fatal";
    MessageCapture quiet;
    if (!quiet.Ok() || !LoadedUpTo(game, 0)) return;
    for (int index = 0; index < LoadStepCount; ++index) {
        const LoadStep& step = LoadSteps[index];
        int applies = RunKitWork([&step] { return LoadStepApplies(step); }, nullptr);
        if (applies == 0) continue;
        Presence presence = applies == -1 ? PRESENT : Probe(step);
        int result = applies == -1 ? -1 : RunKitWork([&step] { return step.Load(); }, nullptr);
        if (result != -1 && LoadStepSucceeded(step, result)) continue;
        failure->file = step.File;
        if (presence == NOT_REGULAR) {
            failure->code = "not-a-file";
        } else if (presence == ABSENT && step.Directory == FO_EITHERDIR &&
                   RootDirectoryProblemText(game.gameDir.c_str(), game.rootDir.c_str(), 1u << index,
                                            Append, &problem)) {
            // Sought in the root directory, which cannot be used: that is
            // the one thing to say.
            failure->code = "root-directory";
            failure->file = game.rootDir;
            failure->errors = {problem};
        } else if (presence == ABSENT && step.Required) {
            failure->code = "missing-file";
        } else if (unsigned line = FirstRefusedLine(game, index)) {
            failure->code = "bad-line";
            failure->line = line;
        } else {
            failure->code = result == -1 ? "kit-fatal" : "load-failed";
        }
        return;
    }
}

}  // namespace

std::string FieldText(const char* field, size_t width) {
    std::string out(Cp437Utf8Size(width), '\0');
    out.resize(Cp437FieldToUtf8(field, width, out.data(), out.size()));
    return out;
}

GameRef LoadGame(const std::string& gameDir, const std::string& rootDir,
                 std::shared_ptr<const void> given) {
    auto game = std::make_shared<GameData>();
    game->gameDir = gameDir;
    game->rootDir = rootDir;
    game->given = std::move(given);
    game->serial = ++State.LastSerial;
    State.SerialInKit = 0;
    try {
        game->messages = Guarded(gameDir.c_str(), rootDir.c_str(), [&] {
            if (!LoadGlobalData() || !LoadGameData()) return false;
            CopySpecifications(*game);
            CopyShips(*game);
            CopyPlanets(*game);
            CopyStarbases(*game);
            CopyMinefields(*game);
            CopyHostFiles(*game);
            return true;
        });
    } catch (KitFailure& failure) {
        Diagnose(&failure, *game);
        State.SerialInKit = 0;
        throw;
    }
    // The kit holds this very game now: no need to put it back for a query.
    State.SerialInKit = game->serial;
    return game;
}

void WithGameInKit(const GameData& game, void (*query)(void* context), void* context) {
    // Another game was in the kit since: its tables are put back from the copy.
    const bool elsewhere = State.SerialInKit != game.serial;
    Guarded(elsewhere ? game.gameDir.c_str() : nullptr, game.rootDir.c_str(), [&] {
        if (elsewhere) {
            *HostConfig = *game.config;
            memcpy(PlanetLocationTable(), game.coordinates.data(), sizeof game.coordinates);
            for (uint16_t s = 1; s <= MaxShips; ++s)
                if (game.ships[s]) PutShipRecord(s, &game.ships[s]->record);
            for (uint16_t p = 1; p <= MaxPlanets; ++p)
                if (game.planets[p]) PutPlanetRecord(p, &game.planets[p]->record);
            for (uint16_t m = 1; m <= MaxMinefields; ++m)
                if (game.minefields[m]) PutMinefieldRecord(m, &game.minefields[m]->record);
            State.SerialInKit = game.serial;
        }
        query(context);
        return true;
    });
}

// ---- Saved games -----------------------------------------------------------
// For pickle: every member of GameData in order, the plain records as their
// bytes, the rest as counts and texts; a mark and a checksum around them, so
// that bytes of another build or cut short are refused rather than read.

namespace {

constexpr char kSavedMark[] = "hostkit game 1\n";

// Changes whenever a plain record changes size, so another build's bytes
// are refused.
constexpr uint64_t kLayout =
    sizeof(ShipCopy) * 1 + sizeof(PlanetRecord) * 3 + sizeof(StarbaseCopy) * 5 +
    sizeof(MinefieldCopy) * 7 + sizeof(HullSpec) * 11 + sizeof(EngineSpec) * 13 +
    sizeof(BeamSpec) * 17 + sizeof(TorpedoSpec) * 19 + sizeof(GameHeader) * 23 +
    sizeof(TurnHeader) * 29 + sizeof(HostConfigBlock) * 31 + sizeof(WormholeCopy) * 37 +
    sizeof(ScoreTally) * 41 + sizeof(MapGeometry) * 43 + sizeof(BuildQueueEntry) * 47 +
    sizeof(PlanetLocation) * 53 + sizeof(RemoteControlCopy) * 59;

uint64_t Checksum(const char* data, size_t size) {
    uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (size_t i = 0; i < size; ++i) {
        h ^= static_cast<unsigned char>(data[i]);
        h *= 1099511628211ull;
    }
    return h;
}

struct Writer {
    std::string out;
    template <class T>
    void Plain(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        out.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void Count(size_t n) { Plain(static_cast<uint64_t>(n)); }
    void Text(const std::string& text) {
        Count(text.size());
        out += text;
    }
    template <class T>
    void Maybe(const std::optional<T>& value) {
        Plain(static_cast<uint8_t>(value.has_value()));
        if (value) Plain(*value);
    }
};

struct Reader {
    const char* at;
    size_t left;
    [[noreturn]] static void Refuse() {
        throw std::invalid_argument("not a game saved by this build of hostkit");
    }
    void Bytes(void* to, size_t size) {
        if (size > left) Refuse();
        memcpy(to, at, size);
        at += size;
        left -= size;
    }
    template <class T>
    void Plain(T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        Bytes(&value, sizeof value);
    }
    // A count of things of at least `each` bytes that the rest can hold.
    size_t Count(size_t each) {
        uint64_t n = 0;
        Plain(n);
        if (n > left / (each ? each : 1)) Refuse();
        return static_cast<size_t>(n);
    }
    std::string Text() {
        std::string text(Count(1), '\0');
        Bytes(text.data(), text.size());
        return text;
    }
    bool Flag() {
        uint8_t flag = 0;
        Plain(flag);
        if (flag > 1) Refuse();
        return flag != 0;
    }
    template <class T>
    void Maybe(std::optional<T>& value) {
        if (!Flag()) return;
        value.emplace();
        Plain(*value);
    }
};

// One walk over the members for both directions: `io` is a Writer over a
// const game, or a Reader over a new one.
template <class IO, class G>
void Members(IO& io, G& g) {
    constexpr bool reading = std::is_same_v<IO, Reader>;
    auto text = [&io](auto& t) {
        if constexpr (reading)
            t = io.Text();
        else
            io.Text(t);
    };
    auto texts = [&](auto& list) {
        if constexpr (reading)
            list.resize(io.Count(sizeof(uint64_t)));
        else
            io.Count(list.size());
        for (auto& t : list) text(t);
    };
    auto plains = [&io](auto& list) {
        using T = typename std::remove_reference_t<decltype(list)>::value_type;
        if constexpr (reading)
            list.resize(io.Count(sizeof(T)));
        else
            io.Count(list.size());
        for (auto& v : list) io.Plain(v);
    };
    text(g.gameDir);
    text(g.rootDir);
    texts(g.messages);
    io.Plain(g.shipsLeadingWord);
    io.Plain(g.planetsLeadingWord);
    io.Plain(g.starbasesLeadingWord);
    io.Plain(g.starbasesTrailingWord);
    for (auto& ship : g.ships) io.Maybe(ship);
    for (auto& planet : g.planets) {
        if constexpr (reading) {
            if (!io.Flag()) continue;
            planet.emplace();
        } else {
            io.Plain(static_cast<uint8_t>(planet.has_value()));
            if (!planet) continue;
        }
        auto& p = *planet;
        io.Plain(p.record);
        io.Plain(p.name);
        io.Plain(p.x);
        io.Plain(p.y);
        io.Plain(p.temperature);
        text(p.climate);
        io.Plain(p.hasNatives);
    }
    for (auto& base : g.starbases) io.Maybe(base);
    for (auto& field : g.minefields) io.Maybe(field);
    io.Plain(g.coordinates);
    io.Plain(g.planetNames);
    io.Plain(g.hulls);
    io.Plain(g.engines);
    io.Plain(g.beams);
    io.Plain(g.torpedoes);
    for (auto& race : g.races) {
        text(race.longName);
        text(race.shortName);
        text(race.adjective);
        io.Plain(race.trueHulls);
    }
    io.Plain(g.header);
    io.Plain(g.hasPassword);
    io.Plain(g.playerActive);
    io.Maybe(g.turn);
    bool hasAux = g.aux.has_value();
    if constexpr (reading) {
        hasAux = io.Flag();
        if (hasAux) g.aux.emplace();
    } else {
        io.Plain(static_cast<uint8_t>(hasAux));
    }
    if (hasAux) {
        auto& a = *g.aux;
        io.Plain(a.majorVersion);
        io.Plain(a.minorVersion);
        io.Plain(a.turnNumber);
        io.Plain(a.alliances);
        plains(a.queue);
        io.Plain(a.remote);
        io.Plain(a.headerExtra);
        io.Plain(a.shipBytes);
        io.Plain(a.shipStatus);
        io.Plain(a.longTable);
        io.Plain(a.remoteControlWords);
        io.Plain(a.remoteOwnerWords);
    }
    if constexpr (reading) g.config = std::make_unique<HostConfigBlock>();
    io.Plain(*g.config);
    io.Plain(g.configSet);
    for (auto& names : g.configNames) texts(names);
    plains(g.wormholes);
    io.Plain(g.hullFunctionMasks);
    io.Plain(g.playerRace);
    io.Plain(g.tally);
    io.Plain(g.tallySquared);
    io.Plain(g.map);
}

// What the readers of a game index by without a check of their own.
void CheckRestored(const GameData& g) {
    for (uint16_t p = 1; p <= MaxPlayers; ++p)
        if (g.playerRace[p] < 1 || g.playerRace[p] > MaxPlayers) Reader::Refuse();
    for (size_t i = 0; i < g.configNames.size(); ++i) {
        const ConfigParameter& row = ConfigParameterTable[i];
        const bool named = row.Type == CONFIG_LANGUAGE || row.Type == CONFIG_SCORING;
        if (g.configNames[i].size() != (named ? row.Count : 0)) Reader::Refuse();
    }
}

}  // namespace

std::string SaveGame(const GameData& game) {
    Writer w;
    w.out = kSavedMark;
    w.Plain(kLayout);
    Members(w, game);
    w.Plain(Checksum(w.out.data(), w.out.size()));
    return std::move(w.out);
}

GameRef RestoreGame(const std::string& saved, std::shared_ptr<const void> given) {
    const size_t mark = sizeof kSavedMark - 1;
    uint64_t sum = 0;
    if (saved.size() < mark + sizeof kLayout + sizeof sum || saved.compare(0, mark, kSavedMark))
        Reader::Refuse();
    const size_t body = saved.size() - sizeof sum;
    memcpy(&sum, saved.data() + body, sizeof sum);
    if (sum != Checksum(saved.data(), body)) Reader::Refuse();
    Reader r{saved.data() + mark, body - mark};
    uint64_t layout = 0;
    r.Plain(layout);
    if (layout != kLayout) Reader::Refuse();
    auto game = std::make_shared<GameData>();
    Members(r, *game);
    if (r.left) Reader::Refuse();
    CheckRestored(*game);
    game->given = std::move(given);
    game->serial = ++State.LastSerial;
    return game;
}

}  // namespace hkpy
