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
#include <set>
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
#include "kit/data/racename.h"
#include "kit/data/records.h"
#include "kit/data/ship.h"
#include "kit/data/starbase.h"
#include "kit/data/torpspec.h"
#include "kit/data/xyplan.h"
#include "kit/ext/auxdata.h"
#include "kit/ext/hullfunc.h"
#include "kit/ext/mapgeom.h"
#include "kit/ext/tally.h"
#include "kit/ext/worm.h"

namespace hostkit {
struct GameEdit;
}

namespace hkpy {

using namespace hostkit;

// A kit run that ended badly: a fatal end (status 255, or 1 for memory) or a
// load step that answered 0 (status 255). `Messages` are the kit's lines as
// written (code page 437), `Errors` the error messages without their prefix.
// A failed load also says what failed: `Code` (the kinds hostkit check
// reports: "game-directory", "root-directory", "missing-file", "not-a-file",
// "bad-line", "load-failed", "kit-fatal"; or "out-of-memory"), the `File`
// (the kit's name of it, or the directory; empty when the failure cannot be
// pinned on one) and the `Line` of a text file (0: none).
struct KitFailure {
    int Status;
    std::vector<std::string> Messages;
    std::vector<std::string> Errors;
    std::string Code;
    std::string File;
    unsigned Line = 0;
};

struct ShipCopy {
    ShipRecord Record;
    uint16_t WaypointX, WaypointY;
    uint32_t Functions;  // bit f: ShipHasHullFunction(ship, f)
    int CanCloak, CanBioscan, Cloaked;
};

struct PlanetCopy {
    PlanetRecord Record;
    char Name[PlanetNameLength + 1];
    uint16_t X, Y, Temperature;
    std::string Climate;
    int HasNatives;
};

struct StarbaseCopy {
    StarbaseRecord Record;
    int HasBuildOrder;
    hostkit::BuildOrder BuildOrder;  // valid when HasBuildOrder
};

struct MinefieldCopy {
    MinefieldRecord Record;
    int Web;
    double Radius;
};

struct RaceCopy {
    std::string LongName, ShortName, Adjective;  // as the kit shows them
    std::array<uint16_t, HullsPerRace> TrueHulls;
    RaceNameRecord Names;  // as stored
};

struct WormholeCopy {
    WormholeRecord Record;
    int StabilityClass;
};

struct RemoteControlCopy {
    uint16_t Controller, Owner;
    int Forbidden;
};

inline constexpr uint16_t kAuxPlayers = AuxMatrixPlayers;  // the relation matrix: players 0 to 12

struct AuxCopy {
    uint16_t MajorVersion, MinorVersion, TurnNumber;
    std::array<std::array<uint16_t, kAuxPlayers>, kAuxPlayers> Alliances;
    std::vector<BuildQueueEntry> Queue;  // the queued entries, in queue order
    std::array<RemoteControlCopy, ShipSlots> Remote;
    // The stored blocks as read, word for word.
    std::array<uint8_t, AuxHeaderExtraSize> HeaderExtra;
    std::array<uint8_t, ShipSlots> ShipBytes;
    std::array<uint16_t, ShipSlots> ShipStatus;
    std::array<uint32_t, AuxLongTableSize> LongTable;
    std::array<uint16_t, ShipSlots> RemoteControlWords, RemoteOwnerWords;
};

// A field a script assigned: the kind's index in RecordKinds(), the record's
// number and the field's index in the kind's declaration.
struct EditedField {
    uint16_t Kind, Number, Field;
    auto operator<=>(const EditedField&) const = default;
};

struct GameData {
    uint64_t Serial = 0;  // tells the game in the kit apart from the others
    std::string GameDir, RootDir;
    // What the caller keeps with the game (the module: the paths as given),
    // released with it.
    std::shared_ptr<const void> Given;
    std::vector<std::string> Messages;

    uint16_t ShipsLeadingWord = 0, PlanetsLeadingWord = 0;
    uint16_t StarbasesLeadingWord = 0, StarbasesTrailingWord = 0;
    std::array<std::optional<ShipCopy>, ShipSlots> Ships;
    std::array<std::optional<PlanetCopy>, PlanetSlots> Planets;
    std::array<std::optional<StarbaseCopy>, StarbaseSlots> Starbases;
    std::array<std::optional<MinefieldCopy>, MinefieldSlots> Minefields;
    std::array<PlanetLocation, PlanetSlots> Coordinates{};
    std::array<std::array<char, PlanetNameLength>, PlanetSlots> PlanetNames{};

    std::array<HullSpec, MaxHulls + 1> Hulls{};
    std::array<EngineSpec, MaxEngines + 1> Engines{};
    std::array<BeamSpec, MaxBeamTypes + 1> Beams{};
    std::array<TorpedoSpec, MaxTorpedoTypes + 1> Torpedoes{};
    std::array<RaceCopy, PlayerSlots> Races;

    GameHeader Header{};
    std::array<int, PlayerSlots> HasPassword{};
    std::array<int, PlayerSlots> PlayerActive{};  // IsPlayerActive
    std::optional<TurnHeader> Turn;
    std::optional<AuxCopy> Aux;
    std::unique_ptr<HostConfigBlock> Config;
    std::array<int, ConfigParameterCount> ConfigSet{};
    // Languages and scoring methods by name, as the kit writes them; empty for
    // the other rows.
    std::array<std::vector<std::string>, ConfigParameterCount> ConfigNames;
    std::vector<WormholeCopy> Wormholes;
    std::array<std::array<uint16_t, HullFunctionCount>, MaxHulls + 1> HullFunctionMasks{};

    std::array<uint16_t, PlayerSlots> PlayerRace{};
    ScoreTally Tally, TallySquared;
    MapGeometry Map{};

    // What saving needs: the file images and pristine records taken right
    // after the load (none for a game restored from a pickle, or EditProblem
    // says why), every stored record of every kind as loaded (field bytes in
    // declaration order, by kind of RecordKinds()), the fields assigned since
    // and how many pconfig.src parameters were set since.
    std::shared_ptr<GameEdit> Edit;
    std::string EditProblem;
    std::vector<std::vector<unsigned char>> Stored;
    std::set<EditedField> Edited;
    unsigned ConfigEdits = 0;
};

using GameRef = std::shared_ptr<GameData>;

// Loads the game through the kit's load sequences and copies it out; throws
// KitFailure, saying what failed, when the kit refuses it. A game directory
// that cannot be used, or a root directory that cannot where a file had to
// be sought in it, is then the one error. Nothing reaches standard output.
GameRef LoadGame(const std::string& gameDir, const std::string& rootDir,
                 std::shared_ptr<const void> given);

// Records that a script changed a field: saving writes it, and the kit's
// tables are put back from the copy before the next query.
void NoteEdit(GameData& game, const EditedField& field);
// The game's copy of record `number` of `kind`, or null when the game holds
// none (an empty slot, a kind the module keeps otherwise).
void* CopiedRecord(GameData& game, const RecordKind& kind, int number);

// The race's names as the kit shows them, from its stored record (asked of
// the kit).
void ShowRaceNames(GameData& game, uint16_t race);

// Sets a pconfig.src parameter in the game's edit (written by the next save)
// and its copy of the configuration; throws KitFailure with the kit's reason
// for a refusal ("refused"), or for a game that cannot be saved ("not-loaded").
void SetConfigText(GameData& game, const std::string& name, const std::string& value);

struct SaveRequest {
    const char* To = nullptr;  // null: in place
    int Backup = 1;
    unsigned WaitMilliseconds = 3000;
    bool Force = false;
};
// Saves the edited game with the kit's save engine, after a check: the game
// is first written into a staging directory and loaded from there; when that
// load fails the save is refused ("check-failed", the load's messages, file
// and line) unless `Force`. A save in place then loads the game again into
// `game` (the same serial), edits cleared; a save elsewhere leaves it as it
// is. Answers the check load's messages; throws KitFailure ("not-loaded",
// "check-failed", "save-failed", "reload-failed") and writes nothing but
// for "reload-failed", which follows a good save.
std::vector<std::string> SaveGameData(GameData& game, const SaveRequest& request);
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
