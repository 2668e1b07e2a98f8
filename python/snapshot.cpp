#include "python/snapshot.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/core/cp437.h"
#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/message.h"
#include "kit/data/loadseq.h"
#include "kit/data/racename.h"
#include "kit/data/torpspec.h"
#include "kit/ext/enum.h"

namespace hkpy {
namespace {

// How a fatal end leaves the kit's frames. The kit is C++ compiled with
// unwind tables and keeps nothing of its own on the stack that a restart
// does not free, so an exception is safe there, and unlike longjmp it runs
// the destructors of this module's strings and tables on the way out.
struct KitFatal {
    int status;
};

[[noreturn]] void ThrowFatal(int status) { throw KitFatal{status}; }

// The kit keeps the directory pointers, not the texts.
std::string KitGameDir = ".";
std::string KitRootDir = ".";

// The game whose tables are in the kit now; 0: none, or a kit that has to
// be started afresh.
uint64_t SerialInKit = 0;
uint64_t LastSerial = 0;

// The lines of what the kit wrote, without line ends; empty lines dropped.
std::vector<std::string> CapturedLines(MessageCapture* capture) {
    size_t length = 0;
    const char* text = capture->Text(&length);
    std::vector<std::string> lines;
    ForEachMessageLine(
        text, length,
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

// Runs `body` with the messages captured and the fatal handler ours; a fatal
// end or a body answering false becomes KitFailure, and the kit is marked for
// a fresh start.
template <class F>
std::vector<std::string> Guarded(F&& body) {
    MessageCapture capture;
    if (!capture.Ok()) throw std::bad_alloc();
    FatalHandler previous = SetFatalHandler(ThrowFatal);
    int status = 0;
    try {
        if (!body()) status = 255;
    } catch (const KitFatal& fatal) {
        status = fatal.status;
    } catch (...) {
        SetFatalHandler(previous);
        SerialInKit = 0;
        throw;
    }
    SetFatalHandler(previous);
    std::vector<std::string> lines = CapturedLines(&capture);
    if (status != 0) {
        SerialInKit = 0;
        std::vector<std::string> errors = ErrorsOf(lines);
        throw KitFailure{status, std::move(lines), std::move(errors)};
    }
    return lines;
}

void StartKit() {
    static bool bannerOff = false;
    if (!bannerOff) {
        bannerOff = true;
        SuppressKitBanner();
    }
    KitStartup();  // shuts the previous start down, also after a fatal end
    GameDirectory = KitGameDir.c_str();
    RootDirectory = KitRootDir.c_str();
    LogFile = nullptr;
    WarnMissingOptionalFiles = 0;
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
        if (row.type != ConfigLanguage && row.type != ConfigScoring) continue;
        for (uint32_t e = 0; e < row.count; ++e) {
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

}  // namespace

std::string FieldText(const char* field, size_t width) {
    while (width > 0 && (field[width - 1] == ' ' || field[width - 1] == '\0')) --width;
    std::string out(Cp437Utf8Size(width), '\0');
    Cp437ToUtf8(field, width, out.data(), out.size());
    out.resize(strlen(out.c_str()));
    return out;
}

GameRef LoadGame(const std::string& gameDir, const std::string& rootDir) {
    auto game = std::make_shared<GameData>();
    game->gameDir = gameDir;
    game->rootDir = rootDir;
    game->serial = ++LastSerial;
    KitGameDir = gameDir;
    KitRootDir = rootDir;
    SerialInKit = 0;
    game->messages = Guarded([&] {
        StartKit();
        // The flag lasts for a whole run of a program; each load here is a run
        // of its own, or a game without nextturn.hst would hide the next one's.
        TurnHeaderMissing = 0;
        if (!LoadGlobalData() || !LoadGameData()) return false;
        CopySpecifications(*game);
        CopyShips(*game);
        CopyPlanets(*game);
        CopyStarbases(*game);
        CopyMinefields(*game);
        CopyHostFiles(*game);
        return true;
    });
    // The kit holds this very game now: no need to put it back for a query.
    SerialInKit = game->serial;
    return game;
}

void WithGameInKit(const GameData& game, void (*query)(void* context), void* context) {
    Guarded([&] {
        if (SerialInKit != game.serial) {
            StartKit();
            *HostConfig = *game.config;
            memcpy(PlanetLocationTable(), game.coordinates.data(), sizeof game.coordinates);
            for (uint16_t s = 1; s <= MaxShips; ++s)
                if (game.ships[s]) PutShipRecord(s, &game.ships[s]->record);
            for (uint16_t p = 1; p <= MaxPlanets; ++p)
                if (game.planets[p]) PutPlanetRecord(p, &game.planets[p]->record);
            for (uint16_t m = 1; m <= MaxMinefields; ++m)
                if (game.minefields[m]) PutMinefieldRecord(m, &game.minefields[m]->record);
            SerialInKit = game.serial;
        }
        query(context);
        return true;
    });
}

}  // namespace hkpy
