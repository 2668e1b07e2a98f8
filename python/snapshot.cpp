#include "python/snapshot.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
#include "kit/ext/save.h"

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

// "Error: Can't read file 'x'" becomes "Can't read file 'x'". Searching backwards from position 0
// can match only at the start of a line, so the prefix inside a message does not count.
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
    g.ShipsLeadingWord = ShipsLeadingWord;
    for (uint16_t s = 1; s <= MaxShips; ++s) {
        if (!IsShipInUse(s)) continue;
        ShipCopy c{};
        c.Record = *ShipRecordOf(s);
        c.WaypointX = ShipWaypointX(s);
        c.WaypointY = ShipWaypointY(s);
        for (uint16_t f = 0; f < HullFunctionCount; ++f)
            if (ShipHasHullFunction(s, f)) c.Functions |= 1u << f;
        c.CanCloak = ShipCanCloak(s);
        c.CanBioscan = ShipCanBioscan(s);
        c.Cloaked = IsShipCloaked(s);
        g.Ships[s] = c;
    }
}

void CopyPlanets(GameData& g) {
    g.PlanetsLeadingWord = PlanetsLeadingWord;
    const PlanetLocation* where = PlanetLocationTable();
    const PlanetNameField* names = PlanetNameTable();
    for (uint16_t p = 1; p <= MaxPlanets; ++p) {
        g.Coordinates[p] = where[p];
        memcpy(g.PlanetNames[p].data(), names[p], PlanetNameLength);
        if (!IsPlanetPresent(p)) continue;
        PlanetCopy c{};
        c.Record = *PlanetRecordOf(p);
        PlanetName(p, c.Name);
        c.X = PlanetX(p);
        c.Y = PlanetY(p);
        c.Temperature = PlanetTemperature(p);
        c.Climate = PlanetClimateText(p);
        c.HasNatives = PlanetHasNatives(p);
        g.Planets[p] = std::move(c);
    }
}

void CopyStarbases(GameData& g) {
    g.StarbasesLeadingWord = StarbasesLeadingWord;
    g.StarbasesTrailingWord = StarbasesTrailingWord;
    for (uint16_t b = 1; b <= MaxStarbases; ++b) {
        if (!HasStarbase(b)) continue;
        StarbaseCopy c{};
        c.Record = *StarbaseRecordOf(b);
        c.HasBuildOrder = StarbaseBuildOrder(b, &c.BuildOrder);
        g.Starbases[b] = c;
    }
}

void CopyMinefields(GameData& g) {
    for (uint16_t m = 1; m <= MaxMinefields; ++m) {
        if (!IsMinefieldPresent(m)) continue;
        g.Minefields[m] =
            MinefieldCopy{*MinefieldRecordOf(m), IsWebMinefield(m), MinefieldRadius(m)};
    }
}

void CopySpecifications(GameData& g) {
    for (uint16_t h = 1; h <= MaxHulls; ++h) {
        HullSpec& s = g.Hulls[h];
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
        EngineSpec& s = g.Engines[e];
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
        BeamSpec& s = g.Beams[b];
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
        TorpedoSpec& s = g.Torpedoes[t];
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
        RaceCopy& c = g.Races[r];
        c.LongName = RaceLongName(r, nullptr);
        c.ShortName = RaceShortName(r, nullptr);
        c.Adjective = RaceAdjective(r, nullptr);
        c.Names = *RaceNameRecordOf(r);
        for (uint16_t pos = 1; pos <= HullsPerRace; ++pos) c.TrueHulls[pos - 1] = TrueHull(r, pos);
    }
}

void CopyHostFiles(GameData& g) {
    g.Header = *GetGameHeader();
    for (uint16_t p = 1; p <= MaxPlayers; ++p) {
        // Only whether a player has a password of their own: never the text.
        const char* password = PlayerPassword(p);
        g.HasPassword[p] = password && *password && strcmp(password, DefaultPlayerPassword) != 0;
        g.PlayerActive[p] = IsPlayerActive(p) != 0;
    }
    if (!TurnHeaderMissing) g.Turn = *GetTurnHeader();
    uint16_t major = 0;
    uint16_t minor = 0;
    if (!TurnHeaderMissing && AuxDataVersion(&major, &minor)) {
        AuxCopy a{};
        a.MajorVersion = major;
        a.MinorVersion = minor;
        a.TurnNumber = GetTurnNumber();
        for (uint16_t x = 0; x < kAuxPlayers; ++x)
            for (uint16_t y = 0; y < kAuxPlayers; ++y)
                for (uint16_t bit = 0; bit < 16; ++bit)
                    a.Alliances[x][y] =
                        static_cast<uint16_t>(a.Alliances[x][y] | AllianceBit(x, y, bit));
        for (uint16_t i = 0; i < BuildQueueCount(); ++i) {
            BuildQueueEntry e{};
            BuildQueueEntryAt(i, &e);
            a.Queue.push_back(e);
        }
        for (uint16_t s = 0; s <= MaxShips; ++s)
            a.Remote[s] =
                RemoteControlCopy{RemoteController(s), RemoteOwner(s), IsRemoteControlForbidden(s)};
        const AuxDataBlocks blocks = GetAuxDataBlocks();
        std::copy_n(blocks.HeaderExtra, a.HeaderExtra.size(), a.HeaderExtra.begin());
        std::copy_n(blocks.ShipBytes, a.ShipBytes.size(), a.ShipBytes.begin());
        std::copy_n(blocks.ShipStatus, a.ShipStatus.size(), a.ShipStatus.begin());
        std::copy_n(blocks.LongTable, a.LongTable.size(), a.LongTable.begin());
        std::copy_n(blocks.RemoteControl, a.RemoteControlWords.size(),
                    a.RemoteControlWords.begin());
        std::copy_n(blocks.RemoteOwner, a.RemoteOwnerWords.size(), a.RemoteOwnerWords.begin());
        g.Aux = std::move(a);
    }
    g.Config = std::make_unique<HostConfigBlock>(*HostConfig);
    for (int i = 0; i < ConfigParameterCount; ++i) {
        const size_t at = static_cast<size_t>(i);
        g.ConfigSet[at] = IsConfigParameterSet(i);
        const ConfigParameter& row = ConfigParameterTable[at];
        if (row.Type != CONFIG_LANGUAGE && row.Type != CONFIG_SCORING) continue;
        for (uint32_t e = 0; e < row.Count; ++e) {
            char text[64];
            g.ConfigNames[at].emplace_back(FormatConfigValue(i, e, text, sizeof text));
        }
    }
    for (uint16_t i = 0; i < WormholeCount(); ++i) {
        WormholeCopy c{};
        WormholeRecord& w = c.Record;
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
        c.StabilityClass = WormholeStabilityClass(i);
        g.Wormholes.push_back(c);
    }
    for (uint16_t h = 1; h <= MaxHulls; ++h)
        for (uint16_t f = 0; f < HullFunctionCount; ++f)
            g.HullFunctionMasks[h][f] = HullFunctionMask(h, f);
    for (uint16_t p = 1; p <= MaxPlayers; ++p) g.PlayerRace[p] = GetPlayerRace(p);
    g.Tally = TallyShips(0);
    g.TallySquared = TallyShips(1);
    g.Map = *GetMapGeometry();
}

// ---- What a failed load failed at ------------------------------------------
// The load sequences stop at the first failure without saying which file it
// was: the steps are walked again one by one, with their messages dropped,
// the way hostkit check walks them.

enum Presence { ABSENT, PRESENT, NOT_REGULAR };

// Whether the kit's own search finds something in the step's file's place.
Presence Probe(const LoadStep& step) {
    const int found = RunKitWork([&step] { return int{FindLoadStepFile(step)}; }, nullptr);
    return found == LOAD_FILE_PRESENT       ? PRESENT
           : found == LOAD_FILE_NOT_REGULAR ? NOT_REGULAR
                                            : ABSENT;
}

// A fresh kit for the game with the steps before `index` loaded; 0 when one
// of them fails now (the files changed).
int LoadedUpTo(const GameData& game, int index) {
    const auto nothing = [] { return 1; };
    if (RunOnGame(game.GameDir.c_str(), game.RootDir.c_str(), nothing, nullptr) != 1) return 0;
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
    if (failure->Status == RUN_OUT_OF_MEMORY) {
        failure->Code = "out-of-memory";
        return;
    }
    // What navrank would stumble on first: a game directory it cannot use.
    std::string problem;
    if (GameDirectoryProblemText(game.GameDir.c_str(), Append, &problem)) {
        failure->Code = "game-directory";
        failure->File = game.GameDir;
        failure->Errors = {problem};
        return;
    }
    // Unless a step fails again: a fatal end past the load sequences, or
    // files that changed since.
    failure->Code = "kit-fatal";
    MessageCapture quiet;
    if (!quiet.Ok() || !LoadedUpTo(game, 0)) return;
    for (int index = 0; index < LoadStepCount; ++index) {
        const LoadStep& step = LoadSteps[index];
        int applies = RunKitWork([&step] { return LoadStepApplies(step); }, nullptr);
        if (applies == 0) continue;
        Presence presence = applies == -1 ? PRESENT : Probe(step);
        int result = applies == -1 ? -1 : RunKitWork([&step] { return step.Load(); }, nullptr);
        if (result != -1 && LoadStepSucceeded(step, result)) continue;
        failure->File = step.File;
        if (presence == NOT_REGULAR) {
            failure->Code = "not-a-file";
        } else if (presence == ABSENT && step.Directory == FO_EITHERDIR &&
                   RootDirectoryProblemText(game.GameDir.c_str(), game.RootDir.c_str(), 1u << index,
                                            Append, &problem)) {
            // Sought in the root directory, which cannot be used: that is
            // the one thing to say.
            failure->Code = "root-directory";
            failure->File = game.RootDir;
            failure->Errors = {problem};
        } else if (presence == ABSENT && step.Required) {
            failure->Code = "missing-file";
        } else if (unsigned line = FirstRefusedLine(game, index)) {
            failure->Code = "bad-line";
            failure->Line = line;
        } else {
            failure->Code = result == -1 ? "kit-fatal" : "load-failed";
        }
        return;
    }
}

// ---- What saving puts back -------------------------------------------------

template <class F>
void ForEachStoredField(const RecordKind& kind, F&& each) {
    for (uint32_t n = kind.First; n <= kind.Last; ++n) {
        auto* record = static_cast<unsigned char*>(kind.Record(static_cast<uint16_t>(n)));
        for (uint16_t i = 0; i < kind.FieldCount; ++i) {
            const FieldDecl& f = kind.Fields[i];
            if (FieldMemorySize(f))
                each(record ? record + f.Position : nullptr, FieldMemorySize(f));
        }
    }
}

// Every stored record of every kind, as the load left them.
void TakeStored(GameData& g) {
    g.Stored.clear();
    for (const RecordKind& kind : RecordKinds()) {
        std::vector<unsigned char> bytes;
        ForEachStoredField(kind, [&bytes](const unsigned char* at, uint32_t size) {
            if (at)
                bytes.insert(bytes.end(), at, at + size);
            else
                bytes.insert(bytes.end(), size, 0);
        });
        g.Stored.push_back(std::move(bytes));
    }
}

// The kit's stored records as the load left them (the kit restarted since
// holds other games' or none), then the fields the script assigned.
void PutBack(GameData& g) {
    const std::span<const RecordKind> kinds = RecordKinds();
    for (size_t k = 0; k < kinds.size() && k < g.Stored.size(); ++k) {
        const unsigned char* from = g.Stored[k].data();
        ForEachStoredField(kinds[k], [&from](unsigned char* at, uint32_t size) {
            if (at) memcpy(at, from, size);
            from += size;
        });
    }
    for (const EditedField& e : g.Edited) {
        const RecordKind& kind = kinds[e.Kind];
        const FieldDecl& f = kind.Fields[e.Field];
        const void* copy = CopiedRecord(g, kind, e.Number);
        void* stored = kind.Record(e.Number);
        if (copy && stored)
            memcpy(static_cast<char*>(stored) + f.Position,
                   static_cast<const char*>(copy) + f.Position, FieldMemorySize(f));
    }
}

// The edit of the files just loaded; a game without one says why when saved.
// False when a fatal end inside left the kit to be restarted.
bool BeginEdit(GameData& g) {
    std::string text;
    KitRun run{Append, &text, RUN_DONE};
    GameEdit* edit = nullptr;
    RunKitWork(
        [&edit] {
            edit = BeginGameEdit();
            return edit != nullptr;
        },
        &run);
    if (edit) {
        g.Edit = std::shared_ptr<GameEdit>(edit, EndGameEdit);
        return true;
    }
    std::vector<std::string> errors = ErrorsOf(LinesOf(text));
    g.EditProblem = errors.empty() ? "the game's files cannot be read again to be saved"
                                   : "the game cannot be saved: " + errors.front();
    return run.End == RUN_DONE;
}

// The game's lock for the load, so that the records read and the file
// images the edit takes are of the same files; taking it completes a save
// cut short. Empty when held (or the directory has no locks), else why not.
std::string LockForLoad() {
    std::string text;
    KitRun run{Append, &text, RUN_DONE};
    if (RunKitWork([] { return LockGameDirectory(DefaultSaveOptions.WaitMilliseconds); }, &run) ==
        1)
        return {};
    std::vector<std::string> errors = ErrorsOf(LinesOf(text));
    return errors.empty() ? std::string("the game's lock could not be taken") : errors.front();
}

KitFailure Refusal(const char* code, const std::string& why) {
    return KitFailure{255, {"Error: " + why}, {why}, code, {}, 0};
}

KitFailure NotLoaded(const GameData& g) {
    return Refusal("not-loaded", g.EditProblem.empty()
                                     ? "a game restored from a pickle cannot be saved: load it "
                                       "from its directory"
                                     : g.EditProblem);
}

// Runs `body` on the kit restarted for the game; a failure gets `code`.
template <class F>
std::vector<std::string> OnGame(const GameData& g, const char* code, F&& body) {
    try {
        return Guarded(g.GameDir.c_str(), g.RootDir.c_str(), body);
    } catch (KitFailure& failure) {
        if (failure.Status != RUN_OUT_OF_MEMORY) failure.Code = code;
        throw;
    }
}

// A directory of its own for the staged copy, and its removal.
struct Staging {
    std::string Path;
    Staging() {
        std::error_code error;
        std::filesystem::path base = std::filesystem::temp_directory_path(error);
        std::string pattern =
            (error ? std::string("/tmp") : base.string()) + "/hostkit-save-XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw Refusal("save-failed", "cannot make a directory to check the save in: " +
                                             std::string(strerror(errno)));
        Path = pattern;
    }
    ~Staging() {
        std::error_code error;
        std::filesystem::remove_all(Path, error);
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;
};

}  // namespace

void* CopiedRecord(GameData& g, const RecordKind& kind, int number) {
    const std::string name = kind.Name;
    if (number < kind.First || number > kind.Last) return nullptr;
    const auto n = static_cast<size_t>(number);
    if (name == "ship") return g.Ships[n] ? &g.Ships[n]->Record : nullptr;
    if (name == "planet") return g.Planets[n] ? &g.Planets[n]->Record : nullptr;
    if (name == "starbase") return g.Starbases[n] ? &g.Starbases[n]->Record : nullptr;
    if (name == "minefield") return g.Minefields[n] ? &g.Minefields[n]->Record : nullptr;
    if (name == "hull") return &g.Hulls[n];
    if (name == "engine") return &g.Engines[n];
    if (name == "beam") return &g.Beams[n];
    if (name == "torpedo") return &g.Torpedoes[n];
    if (name == "planet_location") return &g.Coordinates[n];
    if (name == "planet_name") return g.PlanetNames[n].data();
    if (name == "game_header") return &g.Header;
    if (name == "turn_header") return g.Turn ? &*g.Turn : nullptr;
    if (name == "race_name") return &g.Races[n].Names;
    if (name == "true_hull") return g.Races[n].TrueHulls.data();
    if (name == "build_queue_entry")
        return g.Aux && n <= g.Aux->Queue.size() ? &g.Aux->Queue[n - 1] : nullptr;
    return nullptr;
}

void ShowRaceNames(GameData& g, uint16_t race) {
    RaceCopy& c = g.Races[race];
    State.SerialInKit = 0;
    Guarded(g.GameDir.c_str(), g.RootDir.c_str(), [&c, race] {
        *RaceNameRecordOf(race) = c.Names;
        c.LongName = RaceLongName(race, nullptr);
        c.ShortName = RaceShortName(race, nullptr);
        c.Adjective = RaceAdjective(race, nullptr);
        return true;
    });
}

void SetConfigText(GameData& g, const std::string& name, const std::string& value) {
    if (!g.Edit) throw NotLoaded(g);
    auto block = std::make_unique<HostConfigBlock>();
    int row = -1;
    State.SerialInKit = 0;
    OnGame(g, "refused", [&] {
        if (!SetConfigParameterText(g.Edit.get(), name.c_str(), value.c_str())) return false;
        size_t size = 0;
        const unsigned char* image = GameEditImage(g.Edit.get(), LOAD_STEP_PCONFIG, &size);
        row = FindConfigParameter(name.c_str());
        return image && row >= 0 &&
               ReadHostConfigImage(reinterpret_cast<const char*>(image), size, block.get(), nullptr,
                                   nullptr, nullptr) == 1;
    });
    const auto at = static_cast<size_t>(row);
    *g.Config = *block;
    g.ConfigSet[at] = 1;
    for (size_t e = 0; e < g.ConfigNames[at].size(); ++e) {
        char text[64];
        g.ConfigNames[at][e] =
            FormatConfigBlockValue(block.get(), row, static_cast<uint32_t>(e), text, sizeof text);
    }
    ++g.ConfigEdits;
}

std::vector<std::string> SaveGameData(GameData& g, const SaveRequest& request) {
    if (!g.Edit) throw NotLoaded(g);
    SaveRequest r = request;
    // The game's own directory under another name is a save in place, with
    // its checks and the game loaded again.
    struct stat to {
    }, own{};
    if (r.To && stat(r.To, &to) == 0 && stat(g.GameDir.c_str(), &own) == 0 &&
        to.st_dev == own.st_dev && to.st_ino == own.st_ino)
        r.To = nullptr;
    if (!r.To && g.Edited.empty() && !g.ConfigEdits) return {};
    GameData& game = g;
    const auto save = [&game](const SaveOptions& options) {
        return [&game, options] {
            PutBack(game);
            return SaveGameEdit(game.Edit.get(), &options) == 1;
        };
    };
    State.SerialInKit = 0;
    std::vector<std::string> checked;
    {
        Staging staging;
        OnGame(g, "save-failed", save(SaveOptions{staging.Path.c_str(), 0, r.WaitMilliseconds}));
        try {
            checked = Guarded(staging.Path.c_str(), staging.Path.c_str(),
                              [] { return LoadGlobalData() && LoadGameData(); });
        } catch (KitFailure& failure) {
            GameData staged;
            staged.GameDir = staged.RootDir = staging.Path;
            Diagnose(&failure, staged);
            if (failure.Code == "game-directory" || failure.Code == "root-directory")
                failure.File.clear();
            if (failure.Status != RUN_OUT_OF_MEMORY) failure.Code = "check-failed";
            State.SerialInKit = 0;
            if (!r.Force) throw;
            checked = failure.Messages;
        }
    }
    OnGame(g, "save-failed", save(SaveOptions{r.To, r.Backup, r.WaitMilliseconds}));
    if (r.To) return checked;
    try {
        GameRef fresh = LoadGame(g.GameDir, g.RootDir, g.Given);
        const uint64_t serial = g.Serial;
        g = std::move(*fresh);
        g.Serial = serial;
        State.SerialInKit = serial;
    } catch (KitFailure& failure) {
        g.Edit.reset();
        g.Edited.clear();
        g.ConfigEdits = 0;
        g.EditProblem = "the game was saved but did not load again: load it again";
        failure.Code = "reload-failed";
        throw;
    }
    return checked;
}

std::string FieldText(const char* field, size_t width) {
    std::string out(Cp437Utf8Size(width), '\0');
    out.resize(Cp437FieldToUtf8(field, width, out.data(), out.size()));
    return out;
}

GameRef LoadGame(const std::string& gameDir, const std::string& rootDir,
                 std::shared_ptr<const void> given) {
    auto game = std::make_shared<GameData>();
    game->GameDir = gameDir;
    game->RootDir = rootDir;
    game->Given = std::move(given);
    game->Serial = ++State.LastSerial;
    State.SerialInKit = 0;
    bool kitUsable = true;
    try {
        game->Messages = Guarded(gameDir.c_str(), rootDir.c_str(), [&] {
            const std::string unlocked = LockForLoad();
            // Released however the load ends: a held lock would stop other
            // runs on the game while the script lives.
            struct Release {
                ~Release() { UnlockGameDirectory(); }
            } release;
            if (!LoadGlobalData() || !LoadGameData()) return false;
            CopySpecifications(*game);
            CopyShips(*game);
            CopyPlanets(*game);
            CopyStarbases(*game);
            CopyMinefields(*game);
            CopyHostFiles(*game);
            TakeStored(*game);
            if (unlocked.empty())
                kitUsable = BeginEdit(*game);
            else
                game->EditProblem = "the game cannot be saved: " + unlocked;
            return true;
        });
    } catch (KitFailure& failure) {
        Diagnose(&failure, *game);
        State.SerialInKit = 0;
        throw;
    }
    // The kit holds this very game now: no need to put it back for a query.
    State.SerialInKit = kitUsable ? game->Serial : 0;
    return game;
}

void NoteEdit(GameData& game, const EditedField& field) {
    game.Edited.insert(field);
    if (State.SerialInKit == game.Serial) State.SerialInKit = 0;
}

void WithGameInKit(const GameData& game, void (*query)(void* context), void* context) {
    // Another game was in the kit since: its tables are put back from the copy.
    const bool elsewhere = State.SerialInKit != game.Serial;
    Guarded(elsewhere ? game.GameDir.c_str() : nullptr, game.RootDir.c_str(), [&] {
        if (elsewhere) {
            *HostConfig = *game.Config;
            memcpy(PlanetLocationTable(), game.Coordinates.data(), sizeof game.Coordinates);
            for (uint16_t s = 1; s <= MaxShips; ++s)
                if (game.Ships[s]) PutShipRecord(s, &game.Ships[s]->Record);
            for (uint16_t p = 1; p <= MaxPlanets; ++p)
                if (game.Planets[p]) PutPlanetRecord(p, &game.Planets[p]->Record);
            for (uint16_t m = 1; m <= MaxMinefields; ++m)
                if (game.Minefields[m]) PutMinefieldRecord(m, &game.Minefields[m]->Record);
            State.SerialInKit = game.Serial;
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
    sizeof(PlanetLocation) * 53 + sizeof(RemoteControlCopy) * 59 + sizeof(RaceNameRecord) * 61;

uint64_t Checksum(const char* data, size_t size) {
    uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (size_t i = 0; i < size; ++i) {
        h ^= static_cast<unsigned char>(data[i]);
        h *= 1099511628211ull;
    }
    return h;
}

struct Writer {
    std::string Out;
    template <class T>
    void Plain(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        Out.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void Count(size_t n) { Plain(static_cast<uint64_t>(n)); }
    void Text(const std::string& text) {
        Count(text.size());
        Out += text;
    }
    template <class T>
    void Maybe(const std::optional<T>& value) {
        Plain(static_cast<uint8_t>(value.has_value()));
        if (value) Plain(*value);
    }
};

struct Reader {
    const char* At;
    size_t Left;
    [[noreturn]] static void Refuse() {
        throw std::invalid_argument("not a game saved by this build of hostkit");
    }
    void Bytes(void* to, size_t size) {
        if (size > Left) Refuse();
        memcpy(to, At, size);
        At += size;
        Left -= size;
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
        if (n > Left / (each ? each : 1)) Refuse();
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
    text(g.GameDir);
    text(g.RootDir);
    texts(g.Messages);
    io.Plain(g.ShipsLeadingWord);
    io.Plain(g.PlanetsLeadingWord);
    io.Plain(g.StarbasesLeadingWord);
    io.Plain(g.StarbasesTrailingWord);
    for (auto& ship : g.Ships) io.Maybe(ship);
    for (auto& planet : g.Planets) {
        if constexpr (reading) {
            if (!io.Flag()) continue;
            planet.emplace();
        } else {
            io.Plain(static_cast<uint8_t>(planet.has_value()));
            if (!planet) continue;
        }
        auto& p = *planet;
        io.Plain(p.Record);
        io.Plain(p.Name);
        io.Plain(p.X);
        io.Plain(p.Y);
        io.Plain(p.Temperature);
        text(p.Climate);
        io.Plain(p.HasNatives);
    }
    for (auto& base : g.Starbases) io.Maybe(base);
    for (auto& field : g.Minefields) io.Maybe(field);
    io.Plain(g.Coordinates);
    io.Plain(g.PlanetNames);
    io.Plain(g.Hulls);
    io.Plain(g.Engines);
    io.Plain(g.Beams);
    io.Plain(g.Torpedoes);
    for (auto& race : g.Races) {
        text(race.LongName);
        text(race.ShortName);
        text(race.Adjective);
        io.Plain(race.TrueHulls);
        io.Plain(race.Names);
    }
    io.Plain(g.Header);
    io.Plain(g.HasPassword);
    io.Plain(g.PlayerActive);
    io.Maybe(g.Turn);
    bool hasAux = g.Aux.has_value();
    if constexpr (reading) {
        hasAux = io.Flag();
        if (hasAux) g.Aux.emplace();
    } else {
        io.Plain(static_cast<uint8_t>(hasAux));
    }
    if (hasAux) {
        auto& a = *g.Aux;
        io.Plain(a.MajorVersion);
        io.Plain(a.MinorVersion);
        io.Plain(a.TurnNumber);
        io.Plain(a.Alliances);
        plains(a.Queue);
        io.Plain(a.Remote);
        io.Plain(a.HeaderExtra);
        io.Plain(a.ShipBytes);
        io.Plain(a.ShipStatus);
        io.Plain(a.LongTable);
        io.Plain(a.RemoteControlWords);
        io.Plain(a.RemoteOwnerWords);
    }
    if constexpr (reading) g.Config = std::make_unique<HostConfigBlock>();
    io.Plain(*g.Config);
    io.Plain(g.ConfigSet);
    for (auto& names : g.ConfigNames) texts(names);
    plains(g.Wormholes);
    io.Plain(g.HullFunctionMasks);
    io.Plain(g.PlayerRace);
    io.Plain(g.Tally);
    io.Plain(g.TallySquared);
    io.Plain(g.Map);
}

// What the readers of a game index by without a check of their own.
void CheckRestored(const GameData& g) {
    for (uint16_t p = 1; p <= MaxPlayers; ++p)
        if (g.PlayerRace[p] < 1 || g.PlayerRace[p] > MaxPlayers) Reader::Refuse();
    for (size_t i = 0; i < g.ConfigNames.size(); ++i) {
        const ConfigParameter& row = ConfigParameterTable[i];
        const bool named = row.Type == CONFIG_LANGUAGE || row.Type == CONFIG_SCORING;
        if (g.ConfigNames[i].size() != (named ? row.Count : 0)) Reader::Refuse();
    }
}

}  // namespace

std::string SaveGame(const GameData& game) {
    Writer w;
    w.Out = kSavedMark;
    w.Plain(kLayout);
    Members(w, game);
    w.Plain(Checksum(w.Out.data(), w.Out.size()));
    return std::move(w.Out);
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
    if (r.Left) Reader::Refuse();
    CheckRestored(*game);
    game->Given = std::move(given);
    game->Serial = ++State.LastSerial;
    return game;
}

}  // namespace hkpy
