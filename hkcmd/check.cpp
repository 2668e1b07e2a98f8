// hostkit check: navrank's loading, carried on past every failure, and the
// cross-checks an operator needs before a game is scored. An error is what
// would make navrank end without scores; everything else is a warning.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

#include "hkcmd/command.h"
#include "hkcmd/game.h"
#include "hkcmd/guard.h"
#include "hkcmd/json.h"
#include "kit/config/pconfig.h"
#include "kit/core/gamefile.h"
#include "kit/core/limits.h"
#include "kit/data/hostio.h"
#include "kit/data/hullspec.h"
#include "kit/data/loadseq.h"
#include "kit/data/mines.h"
#include "kit/data/planet.h"
#include "kit/data/racename.h"
#include "kit/data/ship.h"
#include "kit/data/starbase.h"
#include "kit/data/xyplan.h"
#include "kit/ext/mapgeom.h"
#include "kit/ext/report.h"
#include "kit/ext/tally.h"

using namespace hostkit;

namespace hkcmd {
namespace {

// navrank's own output files in the game directory.
constexpr const char* kLogFile = "NAVRANK.LOG";
constexpr const char* kScoreFile = "NAVRANK.TXT";

const std::vector<CheckCode> kCodes = {
    {"game-directory", SEVERITY_ERROR,
     "the game directory cannot be used; the only problem reported"},
    {"root-directory", SEVERITY_ERROR,
     "a specification file is not in the game directory and the root directory cannot be "
     "used; reported once"},
    {"log-file", SEVERITY_ERROR, "NAVRANK.LOG cannot be written"},
    {"report-file", SEVERITY_WARNING,
     "NAVRANK.TXT cannot be written (an error with --score-file, as navrank -f fails)"},
    {"missing-file", SEVERITY_ERROR, "a required file is in neither place it is looked for"},
    {"not-a-file", SEVERITY_ERROR,
     "something other than a regular file stands in a file's place: navrank reads it as a file "
     "whose every read fails, with the loader's own messages (a warning where navrank goes on: "
     "nextturn.hst, hullfunc.txt)"},
    {"load-failed", SEVERITY_ERROR,
     "the kit refuses the file: too short, another version or turn, ..."},
    {"bad-line", SEVERITY_ERROR,
     "a line of pconfig.src, hullfunc.txt or wormhole.txt is refused; one per line"},
    {"kit-fatal", SEVERITY_ERROR, "any other fatal end of the kit while loading the file"},
    {"load-message", SEVERITY_WARNING,
     "the kit reports something while loading but goes on (a text cut to its field, a read "
     "error in hullfunc.txt, ...)"},
    {"not-read", SEVERITY_WARNING,
     "the file is there but navrank does not read it (wormhole.txt with wormholes off, "
     "auxdata.hst without a turn header)"},
    {"short-turn-header", SEVERITY_WARNING,
     "nextturn.hst is too short: the game counts as having no turn header"},
    {"trailing-bytes", SEVERITY_WARNING,
     "ship.hst holds at least one more record after its 500: navrank counts no ship there"},
    {"left-out", SEVERITY_WARNING,
     "a ship navrank leaves out of the scores (owner, hull or hull tech level outside the "
     "table)"},
    {"hull-tech-level", SEVERITY_WARNING, "a hull's tech level is outside 1 to 10"},
    {"ship-engine", SEVERITY_WARNING, "a ship's engine is outside the engine table"},
    {"ship-beam", SEVERITY_WARNING, "a ship's beam type is outside the beam table"},
    {"ship-torpedo", SEVERITY_WARNING, "a ship's torpedo type is outside the torpedo table"},
    {"ship-position", SEVERITY_WARNING, "a ship lies outside a wrapping map"},
    {"planet-owner", SEVERITY_WARNING, "a planet's owner is not a player"},
    {"planet-position", SEVERITY_WARNING, "a planet lies outside a wrapping map"},
    {"starbase-owner", SEVERITY_WARNING, "a starbase's owner is not a player"},
    {"starbase-planet", SEVERITY_WARNING, "a starbase whose planet is not in the game"},
    {"starbase-owner-mismatch", SEVERITY_WARNING,
     "a starbase's owner differs from its planet's owner"},
    {"minefield-owner", SEVERITY_WARNING, "a minefield's owner is not a player"},
    {"minefield-position", SEVERITY_WARNING, "a minefield lies outside a wrapping map"},
    {"player-race-label", SEVERITY_WARNING,
     "PlayerRace gives a player with ships in the table another race: navrank's row shows the "
     "name of the race with the player's number; one warning for the game"},
    {"check-incomplete", SEVERITY_WARNING,
     "the cross-checks ended early; the kit's message says where"},
};

// Whether something stands in a file's place, by the kit's own search.
enum Presence { ABSENT, PRESENT, NOT_REGULAR };

struct LineDefect {
    unsigned Line;
    std::string Message;
};

void CollectDefect(void* context, unsigned line, const char* message) {
    static_cast<std::vector<LineDefect>*>(context)->push_back(LineDefect{line, message});
}

void IgnoreDefect(void*, unsigned, const char*) {}

std::string Piece(const char* text) { return text; }
std::string Piece(const std::string& text) { return text; }
template <class Number, class = std::enable_if_t<std::is_integral_v<Number>>>
std::string Piece(Number n) {
    return std::to_string(n);
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// The kit's message without the file name it begins with.
std::string WithoutFile(const std::string& line, const std::string& file) {
    const std::string prefix = file + ": ";
    return StartsWith(line, prefix) ? line.substr(prefix.size()) : line;
}

std::string Joined(const std::vector<std::string>& parts, const std::string& file) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += "; ";
        out += WithoutFile(part, file);
    }
    return out;
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class Checker {
public:
    Checker(const CheckRequest& request, std::vector<Problem>* problems)
        : request_(request), problems_(problems) {}

    void Run() {
        RestartKit(request_.GameDir, request_.RootDir);
        if (GameDirectoryUsable()) {
            CheckOutputFile(kScoreFile, request_.ScoreFile);
            CheckOutputFile(kLogFile, true);
            for (int i = 0; i < LoadStepCount; ++i) RunStep(i);
            RunCrossChecks();
        }
        RestartKitWithoutGame();
    }

private:
    void Add(Severity level, const std::string& file, const char* code, const char* kind,
             unsigned number, const std::string& message) {
        problems_->push_back(Problem{level, file, code, kind ? kind : "", number, message});
    }

    // The message from its pieces: texts and numbers.
    template <class... Pieces>
    void Warn(const char* file, const char* code, const char* kind, unsigned number,
              const Pieces&... pieces) {
        std::string text;
        ((text += Piece(pieces)), ...);
        Add(SEVERITY_WARNING, file, code, kind, number, text);
    }
    template <class... Pieces>
    void Warn(LoadStepRow row, const char* code, const char* kind, unsigned number,
              const Pieces&... pieces) {
        Warn(LoadSteps[row].File, code, kind, number, pieces...);
    }

    // navrank's words when it cannot create one of its files.
    static std::string CannotWrite(const std::string& path, const char* reason) {
        return "unable to open '" + path + "' for writing: " + reason;
    }

    // The first file navrank creates is in the game directory: when the
    // directory is not there, that is the one message.
    bool GameDirectoryUsable() {
        const std::string& dir = request_.GameDir;
        struct stat st;
        int error = 0;
        if (stat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            error = ENOTDIR;
        else if (stat(dir.c_str(), &st) != 0 || access(dir.c_str(), X_OK) != 0)
            error = errno;
        if (!error) return true;
        const char* first = request_.ScoreFile ? kScoreFile : kLogFile;
        Add(SEVERITY_ERROR, dir, "game-directory", nullptr, 0,
            CannotWrite(dir + "/" + first, strerror(error)));
        return false;
    }

    // Tried without writing: navrank's log must not be touched here. The
    // kit says what CreateGameFile would refuse, in its own words.
    void CheckOutputFile(const char* name, bool needed) {
        const std::string path = request_.GameDir + "/" + name;
        const char* reason = GameFileWriteRefusal(path.c_str(), 0);
        if (!reason) return;
        Add(needed ? SEVERITY_ERROR : SEVERITY_WARNING, name,
            name == kLogFile ? "log-file" : "report-file", nullptr, 0, CannotWrite(path, reason));
    }

    static Presence Probe(const LoadStep& step) {
        const int found = RunGuarded([&step] { return int{FindLoadStepFile(step)}; }, nullptr);
        if (found == LOAD_FILE_PRESENT) return PRESENT;
        return found == LOAD_FILE_NOT_REGULAR ? NOT_REGULAR : ABSENT;
    }

    static int Loaded(const LoadStep& step, std::vector<LineDefect>* defects) {
        return step.LoadReporting ? step.LoadReporting(CollectDefect, defects) : step.Load();
    }

    static Presence PresenceOf(const FoundGameFile& found) {
        if (!found.Found) return ABSENT;
        return found.Regular ? PRESENT : NOT_REGULAR;
    }

    void RunStep(int index) {
        const LoadStep& step = LoadSteps[index];
        const std::string file = step.File;
        if (RunGuarded([&step] { return LoadStepApplies(step); }, nullptr) != 1) {
            // Not loaded: this look is the only time the file is opened.
            if (Probe(step) != ABSENT) NoteNotRead(step);
            return;
        }
        std::string text;
        std::vector<LineDefect> defects;
        const int result = RunGuarded([&] { return Loaded(step, &defects); }, &text);
        // What the loader found when it opened the file: the file is opened
        // once, by the loader, and never looked at again.
        const FoundGameFile found = LastFoundGameFile(step.File);
        const Presence presence = PresenceOf(found);
        std::vector<std::string> lines = MessageLines(text);
        if (result == -1) {
            FatalEnd(step, presence, lines);
            Recover(index);
            return;
        }
        ran_.push_back(index);
        const bool ok = step.LoadReporting ? result == 1 : LoadStepSucceeded(step, result) != 0;
        read_[index] = ok;
        // Nothing of it was read: the loader's read errors, and an error
        // exactly when they fail navrank's load.
        if (presence == NOT_REGULAR) {
            read_[index] = false;
            std::string message = Joined(lines, file);
            if (message.empty())
                message = step.Row == LOAD_STEP_NEXTTURN
                              ? "not a regular file: the game counts as having no turn header"
                              : "not a regular file";
            Add(ok ? SEVERITY_WARNING : SEVERITY_ERROR, file, "not-a-file", nullptr, 0, message);
            return;
        }

        // Each refused line with the messages before it; warnings of lines
        // that were taken stand on their own.
        std::vector<std::string> group;
        size_t next = 0;
        for (const std::string& line : lines) {
            if (StartsWith(line, "Warning: ")) {
                Add(SEVERITY_WARNING, file, presence == NOT_REGULAR ? "not-a-file" : "load-message",
                    nullptr, 0, WithoutFile(line.substr(9), file));
            } else if (next < defects.size() && line == defects[next].Message) {
                group.push_back(line);
                Add(SEVERITY_ERROR, file, "bad-line", "line", defects[next].Line,
                    Joined(group, file));
                group.clear();
                ++next;
            } else {
                group.push_back(line);
            }
        }
        if (!ok && defects.empty()) {
            Add(SEVERITY_ERROR, file, "load-failed", nullptr, 0,
                group.empty() ? "the loader refused the file" : Joined(group, file));
            problems_->back().Detail = ShortFileSizes(index, found);
        } else if (!group.empty()) {
            Add(ok ? SEVERITY_WARNING : SEVERITY_ERROR, file, ok ? "load-message" : "load-failed",
                nullptr, 0, Joined(group, file));
            if (!ok) problems_->back().Detail = ShortFileSizes(index, found);
        }
        if (step.Row == LOAD_STEP_NEXTTURN && TurnHeaderMissing && presence == PRESENT) {
            const std::string sizes = ShortFileSizes(index, found);
            Warn(step.File, "short-turn-header", nullptr, 0, "too short",
                 sizes.empty() ? "" : " (" + sizes + ")",
                 ": the game counts as having no turn header");
            read_[index] = false;
        }
        if (ok && step.Row == LOAD_STEP_SHIP) NoteTrailingShips(index, found);
    }

    // "N bytes, but its ... need M" for a binary file shorter than its
    // records; "" when it is not (or is no regular file).
    static std::string ShortFileSizes(int index, const FoundGameFile& found) {
        LoadStepSize size{};
        if (!found.Found || !found.Regular || !GetLoadStepSize(index, &size) ||
            found.Size >= static_cast<long long>(size.Needed))
            return "";
        std::string text = std::to_string(found.Size) + (found.Size == 1 ? " byte" : " bytes");
        return text + ", but " + WhatIsNeeded(size) + " " + std::to_string(size.Needed);
    }

    // How the file's bytes divide, as the subject of "need".
    static std::string WhatIsNeeded(const LoadStepSize& size) {
        if (size.Records == 1 && !size.Header) return "it needs";
        std::string what = size.Header ? "its leading word and " : "its ";
        return what + std::to_string(size.Records) + " records of " +
               std::to_string(size.RecordSize) + " bytes need";
    }

    // Ships after the 500th are never counted: worth a word once the bytes
    // there hold a whole record.
    void NoteTrailingShips(int index, const FoundGameFile& found) {
        LoadStepSize size{};
        if (!found.Regular || !GetLoadStepSize(index, &size)) return;
        const long long extra = found.Size - size.Needed;
        if (extra < static_cast<long long>(size.RecordSize)) return;
        Warn(LoadSteps[index].File, "trailing-bytes", nullptr, 0, "holds ", found.Size, " bytes, ",
             extra, " more than ", WhatIsNeeded(size), " (", size.Needed,
             "): navrank counts no ship after the ", size.Records, "th");
    }

    void NoteNotRead(const LoadStep& step) {
        Warn(step.File, "not-read", nullptr, 0, "not read: ", NotReadReason(step.Condition));
    }

    void FatalEnd(const LoadStep& step, Presence presence, const std::vector<std::string>& lines) {
        const char* code = "kit-fatal";
        if (presence == NOT_REGULAR) code = "not-a-file";
        if (presence == ABSENT && step.Required) code = "missing-file";
        if (presence == ABSENT && step.Directory == FO_EITHERDIR &&
            !IsDirectory(request_.RootDir)) {
            // One line for a root directory that is not there.
            if (rootReported_) return;
            rootReported_ = true;
            code = "root-directory";
        }
        Add(SEVERITY_ERROR, step.File, code, nullptr, 0,
            lines.empty() ? "the kit ended the run" : Joined(lines, step.File));
    }

    // After a fatal end: a fresh kit with everything read so far read again
    // (quietly), and the defaults in place of a configuration that failed.
    void Recover(int failed) {
        RestartKit(request_.GameDir, request_.RootDir);
        for (int index : ran_) {
            const LoadStep& step = LoadSteps[index];
            RunGuarded(
                [&step] {
                    return step.LoadReporting ? step.LoadReporting(IgnoreDefect, nullptr)
                                              : step.Load();
                },
                nullptr);
        }
        if (failed == LOAD_STEP_PCONFIG)
            RunGuarded(
                [] {
                    ApplyConfigDefaults();
                    return 1;
                },
                nullptr);
        read_[failed] = false;
    }

    bool Read(LoadStepRow row) const { return read_[row]; }

    void RunCrossChecks() {
        std::string text;
        int r = RunGuarded(
            [this] {
                CrossCheck();
                return 1;
            },
            &text);
        if (r == 1) return;
        std::string message = "the cross-checks ended early";
        for (const std::string& line : MessageLines(text)) message += ": " + line;
        Add(SEVERITY_WARNING, "hostkit", "check-incomplete", nullptr, 0, message);
    }

    static bool Outside(uint16_t x, uint16_t y) {
        return !IsInsideMap(static_cast<int16_t>(x), static_cast<int16_t>(y));
    }

    void CrossCheck() {
        if (Read(LOAD_STEP_HULLSPEC)) {
            for (uint16_t h = 1; h <= MaxHulls; ++h) {
                uint16_t t = TechLevelOfHull(h);
                if (t < 1 || t > MaxTechLevel)
                    Warn(LOAD_STEP_HULLSPEC, "hull-tech-level", "hull", h, "hull ", h,
                         ": tech level ", t, " outside 1 to ", MaxTechLevel);
            }
        }
        if (Read(LOAD_STEP_XYPLAN) && GetMapGeometry()->WrapEnabled) {
            for (uint16_t p = 1; p <= MaxPlanets; ++p) {
                uint16_t x = PlanetX(p);
                uint16_t y = PlanetY(p);
                if ((x || y) && Outside(x, y))
                    Warn(LOAD_STEP_XYPLAN, "planet-position", "planet", p, "planet ", p,
                         ": position (", x, ", ", y, ") outside the map");
            }
        }
        if (Read(LOAD_STEP_SHIP)) CheckShips();
        if (Read(LOAD_STEP_SHIP) && Read(LOAD_STEP_HULLSPEC) && Read(LOAD_STEP_PCONFIG) &&
            Read(LOAD_STEP_RACENM))
            CheckPlayerRaces();
        if (Read(LOAD_STEP_PDATA)) {
            for (uint16_t p = 1; p <= MaxPlanets; ++p) {
                if (IsPlanetPresent(p) && PlanetOwner(p) > MaxPlayers)
                    Warn(LOAD_STEP_PDATA, "planet-owner", "planet", p, "planet ", p, ": owner ",
                         PlanetOwner(p), " outside 0 to ", MaxPlayers);
            }
        }
        if (Read(LOAD_STEP_BDATA)) CheckStarbases();
        if (Read(LOAD_STEP_MINES)) CheckMinefields();
    }

    void CheckShips() {
        for (uint16_t s = 1; s <= MaxShips; ++s) {
            if (!IsShipInUse(s)) continue;
            // navrank's own verdict; a tech level means something only once
            // hullspec.dat was read.
            TallyShipClass c = ClassifyTallyShip(s);
            char leftOut[kLeftOutTextSize];
            if (c.Verdict != TALLY_COUNTED &&
                (c.Verdict != TALLY_BAD_TECH_LEVEL || Read(LOAD_STEP_HULLSPEC)))
                Warn(LOAD_STEP_SHIP, "left-out", "ship", s,
                     LeftOutShipText(TallyLeftOut{s, c.Verdict, c.Value}, leftOut));
            uint16_t engine = ShipEngine(s);
            if (engine < 1 || engine > MaxEngines)
                Warn(LOAD_STEP_SHIP, "ship-engine", "ship", s, "ship ", s, ": engine ", engine,
                     " outside 1 to ", MaxEngines);
            uint16_t beam = ShipBeamType(s);
            if (beam > MaxBeamTypes)
                Warn(LOAD_STEP_SHIP, "ship-beam", "ship", s, "ship ", s, ": beam type ", beam,
                     " outside 0 to ", MaxBeamTypes);
            uint16_t torpedo = ShipTorpedoType(s);
            if (torpedo > MaxTorpedoTypes)
                Warn(LOAD_STEP_SHIP, "ship-torpedo", "ship", s, "ship ", s, ": torpedo type ",
                     torpedo, " outside 0 to ", MaxTorpedoTypes);
            if (Outside(ShipX(s), ShipY(s)))
                Warn(LOAD_STEP_SHIP, "ship-position", "ship", s, "ship ", s, ": position (",
                     ShipX(s), ", ", ShipY(s), ") outside the map");
        }
    }

    // navrank labels each row with the adjective of the race numbered as the
    // owner; PlayerRace may give that player another race.
    void CheckPlayerRaces() {
        const ScoreTally tally = TallyShips(0);
        std::string players;
        for (uint16_t p = 1; p <= MaxPlayers; ++p) {
            const uint16_t race = GetPlayerRace(p);
            if (tally.RaceScore[p] == 0 || race == p) continue;
            if (!players.empty()) players += "; ";
            players += "player " + std::to_string(p) + " (race " + std::to_string(race) + ", " +
                       Cp437Text(RaceAdjective(race, nullptr)) + ") is shown as " +
                       Cp437Text(RaceAdjective(p, nullptr));
        }
        if (!players.empty())
            Warn(LOAD_STEP_PCONFIG, "player-race-label", nullptr, 0,
                 "navrank names each row of its table by player number, not by PlayerRace: ",
                 players);
    }

    void CheckStarbases() {
        for (uint16_t p = 1; p <= MaxStarbases; ++p) {
            if (!HasStarbase(p)) continue;
            uint32_t owner = StarbaseOwner(p);
            if (owner > MaxPlayers) {
                Warn(LOAD_STEP_BDATA, "starbase-owner", "starbase", p, "starbase ", p, ": owner ",
                     owner, " outside 1 to ", MaxPlayers);
                continue;
            }
            if (!Read(LOAD_STEP_PDATA)) continue;
            if (!IsPlanetPresent(p)) {
                Warn(LOAD_STEP_BDATA, "starbase-planet", "starbase", p, "starbase ", p, ": planet ",
                     p, " is not in the game");
            } else if (PlanetOwner(p) != owner) {
                Warn(LOAD_STEP_BDATA, "starbase-owner-mismatch", "starbase", p, "starbase ", p,
                     ": owner ", owner, ", but the planet's owner is ", PlanetOwner(p));
            }
        }
    }

    void CheckMinefields() {
        for (uint16_t m = 1; m <= MaxMinefields; ++m) {
            if (!IsMinefieldPresent(m)) continue;
            uint32_t owner = MinefieldOwner(m);
            if (owner < 1 || owner > MaxPlayers)
                Warn(LOAD_STEP_MINES, "minefield-owner", "minefield", m, "minefield ", m,
                     ": owner ", owner, " outside 1 to ", MaxPlayers);
            if (Outside(MinefieldX(m), MinefieldY(m)))
                Warn(LOAD_STEP_MINES, "minefield-position", "minefield", m, "minefield ", m,
                     ": position (", MinefieldX(m), ", ", MinefieldY(m), ") outside the map");
        }
    }

    const CheckRequest& request_;
    std::vector<Problem>* problems_;
    std::vector<int> ran_;
    bool read_[LOAD_STEP_COUNT] = {};
    bool rootReported_ = false;
};

const char* SeverityName(Severity level) { return level == SEVERITY_ERROR ? "error" : "warning"; }

std::string ShownMessage(const Problem& p) {
    return p.Detail.empty() ? p.Message : p.Message + ": " + p.Detail;
}

std::string ProblemLine(const Problem& p) {
    return p.File + ": " + SeverityName(p.Level) + ": " + ShownMessage(p) + " [" + p.Code + "]\n";
}

void ProblemsJson(JsonText* json, const std::vector<Problem>& problems) {
    json->StartArray();
    for (const Problem& p : problems) {
        json->StartObject();
        json->Member("severity", SeverityName(p.Level));
        json->Member("file", p.File);
        json->Member("code", p.Code);
        if (p.ObjectKind.empty()) {
            json->NullMember("object");
        } else {
            json->Key("object");
            json->StartObject();
            json->Member("kind", p.ObjectKind);
            json->Member("number", p.ObjectNumber);
            json->EndObject();
        }
        json->Member("message", ShownMessage(p));
        json->EndObject();
    }
    json->EndArray();
}

std::string Ended(const JsonText& json) { return std::string(json.View()) + "\n"; }

std::string Counted(size_t n, const char* one) {
    return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

}  // namespace

const std::vector<CheckCode>& CheckCodes() { return kCodes; }

int Check(const CheckRequest& request, std::vector<Problem>* problems) {
    problems->clear();
    Checker(request, problems).Run();
    // Read at a glance: what keeps navrank from scoring comes first.
    std::stable_partition(problems->begin(), problems->end(),
                          [](const Problem& p) { return p.Level == SEVERITY_ERROR; });
    for (const Problem& p : *problems) {
        if (p.Level == SEVERITY_ERROR || request.Strict) return kStatusProblems;
    }
    return kStatusOk;
}

std::string FormatProblems(const std::vector<Problem>& problems, bool json) {
    if (json) {
        JsonText text;
        ProblemsJson(&text, problems);
        return Ended(text);
    }
    std::string out;
    for (const Problem& p : problems) out += ProblemLine(p);
    return out;
}

std::string FormatCheckReport(const CheckRequest& request, const std::vector<Problem>& problems) {
    size_t errors = 0;
    // Warnings by file and code: how many there are, and how many shown.
    std::map<std::pair<std::string, std::string>, std::pair<size_t, size_t>> warnings;
    for (const Problem& p : problems) {
        if (p.Level == SEVERITY_ERROR)
            ++errors;
        else
            ++warnings[{p.File, p.Code}].first;
    }
    const size_t warningCount = problems.size() - errors;
    if (request.Json) {
        JsonText json;
        json.StartObject();
        json.Member("game", request.GameDir);
        json.Member("errors", errors);
        json.Member("warnings", warningCount);
        json.Key("problems");
        ProblemsJson(&json, problems);
        json.EndObject();
        return Ended(json);
    }
    // Said even when there is nothing: an empty output reads as a check that did not run.
    if (problems.empty()) return "no problems in " + request.GameDir + "\n";
    std::string out;
    for (const Problem& p : problems) {
        if (p.Level == SEVERITY_ERROR) {
            out += ProblemLine(p);
            continue;
        }
        auto& [total, shown] = warnings[{p.File, p.Code}];
        if (shown == kTallyLeftOutKept) continue;
        out += ProblemLine(p);
        if (++shown == kTallyLeftOutKept && total > shown)
            out += "... and " + std::to_string(total - shown) + " more " + p.Code +
                   (total - shown == 1 ? " warning" : " warnings") + " in " + p.File + "\n";
    }
    out += Counted(errors, "error") + ", " + Counted(warningCount, "warning") + " in " +
           request.GameDir + "\n";
    return request.OutputToTerminal ? TerminalText(out) : out;
}

}  // namespace hkcmd
