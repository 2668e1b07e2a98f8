// A game copied out of the kit. The kit holds one game per process; a script
// holds as many as it likes, so each Game keeps its own copy of every record
// and of the kit's answers about single objects, taken right after loading.
// Queries over positions need the kit's tables, which are put back from the
// copy (Activate) when another game was in the kit since.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "kit/config/pconfig.h"
#include "kit/core/limits.h"
#include "kit/data/beamspec.h"
#include "kit/data/engspec.h"
#include "kit/data/gen.h"
#include "kit/data/hostio.h"
#include "kit/data/hullspec.h"
#include "kit/data/mines.h"
#include "kit/data/planet.h"
#include "kit/data/planetnm.h"
#include "kit/data/ship.h"
#include "kit/data/starbase.h"
#include "kit/data/torpspec.h"
#include "kit/data/xyplan.h"
#include "kit/ext/auxdata.h"
#include "kit/ext/hullfunc.h"
#include "kit/ext/mapgeom.h"
#include "kit/ext/tally.h"
#include "kit/ext/worm.h"

namespace hkpy {

using namespace hostkit;

// A kit run that ended badly: a fatal end (status 255, or 1 for memory) or a
// load step that answered 0 (status 255). `messages` are the kit's lines as
// written (code page 437), `errors` the error messages without their prefix.
// A failed load also says what failed: `code` (the kinds hostkit check
// reports: "game-directory", "root-directory", "missing-file", "not-a-file",
// "bad-line", "load-failed", "kit-fatal"; or "out-of-memory"), the `file`
// (the kit's name of it, or the directory; empty when the failure cannot be
// pinned on one) and the `line` of a text file (0: none).
struct KitFailure {
    int status;
    std::vector<std::string> messages;
    std::vector<std::string> errors;
    std::string code;
    std::string file;
    unsigned line = 0;
};

struct ShipCopy {
    ShipRecord record;
    uint16_t waypointX, waypointY;
    uint32_t functions;  // bit f: ShipHasHullFunction(ship, f)
    int canCloak, canBioscan, cloaked;
};

struct PlanetCopy {
    PlanetRecord record;
    char name[PlanetNameLength + 1];
    uint16_t x, y, temperature;
    std::string climate;
    int hasNatives;
};

struct StarbaseCopy {
    StarbaseRecord record;
    int hasBuildOrder;
    BuildOrder buildOrder;  // valid when hasBuildOrder
};

struct MinefieldCopy {
    MinefieldRecord record;
    int web;
    double radius;
};

struct RaceCopy {
    std::string longName, shortName, adjective;
    std::array<uint16_t, HullsPerRace> trueHulls;
};

struct WormholeCopy {
    WormholeRecord record;
    int stabilityClass;
};

struct RemoteControlCopy {
    uint16_t controller, owner;
    int forbidden;
};

inline constexpr uint16_t kAuxPlayers = AuxMatrixPlayers;  // the relation matrix: players 0 to 12

struct AuxCopy {
    uint16_t majorVersion, minorVersion, turnNumber;
    std::array<std::array<uint16_t, kAuxPlayers>, kAuxPlayers> alliances;
    std::vector<BuildQueueEntry> queue;  // the queued entries, in queue order
    std::array<RemoteControlCopy, ShipSlots> remote;
    // The stored blocks as read, word for word.
    std::array<uint8_t, AuxHeaderExtraSize> headerExtra;
    std::array<uint8_t, ShipSlots> shipBytes;
    std::array<uint16_t, ShipSlots> shipStatus;
    std::array<uint32_t, AuxLongTableSize> longTable;
    std::array<uint16_t, ShipSlots> remoteControlWords, remoteOwnerWords;
};

struct GameData {
    uint64_t serial = 0;  // tells the game in the kit apart from the others
    std::string gameDir, rootDir;
    // What the caller keeps with the game (the module: the paths as given),
    // released with it.
    std::shared_ptr<const void> given;
    std::vector<std::string> messages;

    uint16_t shipsLeadingWord = 0, planetsLeadingWord = 0;
    uint16_t starbasesLeadingWord = 0, starbasesTrailingWord = 0;
    std::array<std::optional<ShipCopy>, ShipSlots> ships;
    std::array<std::optional<PlanetCopy>, PlanetSlots> planets;
    std::array<std::optional<StarbaseCopy>, StarbaseSlots> starbases;
    std::array<std::optional<MinefieldCopy>, MinefieldSlots> minefields;
    std::array<PlanetLocation, PlanetSlots> coordinates{};
    std::array<std::array<char, PlanetNameLength>, PlanetSlots> planetNames{};

    std::array<HullSpec, MaxHulls + 1> hulls{};
    std::array<EngineSpec, MaxEngines + 1> engines{};
    std::array<BeamSpec, MaxBeamTypes + 1> beams{};
    std::array<TorpedoSpec, MaxTorpedoTypes + 1> torpedoes{};
    std::array<RaceCopy, PlayerSlots> races;

    GameHeader header{};
    std::array<int, PlayerSlots> hasPassword{};
    std::array<int, PlayerSlots> playerActive{};  // IsPlayerActive
    std::optional<TurnHeader> turn;
    std::optional<AuxCopy> aux;
    std::unique_ptr<HostConfigBlock> config;
    std::array<int, ConfigParameterCount> configSet{};
    // Languages and scoring methods by name, as the kit writes them; empty for
    // the other rows.
    std::array<std::vector<std::string>, ConfigParameterCount> configNames;
    std::vector<WormholeCopy> wormholes;
    std::array<std::array<uint16_t, HullFunctionCount>, MaxHulls + 1> hullFunctionMasks{};

    std::array<uint16_t, PlayerSlots> playerRace{};
    ScoreTally tally, tallySquared;
    MapGeometry map{};
};

using GameRef = std::shared_ptr<const GameData>;

// Loads the game through the kit's load sequences and copies it out; throws
// KitFailure, saying what failed, when the kit refuses it. A game directory
// that cannot be used, or a root directory that cannot where a file had to
// be sought in it, is then the one error. Nothing reaches standard output.
GameRef LoadGame(const std::string& gameDir, const std::string& rootDir,
                 std::shared_ptr<const void> given);

// The game as bytes, and back: for pickle. RestoreGame throws
// std::invalid_argument for bytes SaveGame of this build did not write.
std::string SaveGame(const GameData& game);
GameRef RestoreGame(const std::string& saved, std::shared_ptr<const void> given);

// Runs `query` with the game's tables in the kit, put back from the copy
// first when needed; a fatal end inside throws KitFailure.
void WithGameInKit(const GameData& game, void (*query)(void* context), void* context);

template <class F>
void WithGameInKit(const GameData& game, F&& query) {
    using Query = std::remove_reference_t<F>;
    WithGameInKit(
        game, [](void* c) { (*static_cast<Query*>(c))(); }, &query);
}

// A fixed-width text field without its padding (trailing blanks and zero
// bytes), up to a zero byte inside, as UTF-8.
std::string FieldText(const char* field, size_t width);

}  // namespace hkpy
