// hostkit check: navrank's loading, carried on past every failure, and the
// cross-checks an operator needs before a game is scored. An error is what
// would make navrank end without scores; everything else is a warning.
#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "hostkit/command.h"
#include "hostkit/guard.h"
#include "kit/config/pconfig.h"
#include "kit/core/gamefile.h"
#include "kit/core/limits.h"
#include "kit/data/hostio.h"
#include "kit/data/hullspec.h"
#include "kit/data/loadseq.h"
#include "kit/data/mines.h"
#include "kit/data/planet.h"
#include "kit/data/ship.h"
#include "kit/data/starbase.h"
#include "kit/data/xyplan.h"
#include "kit/ext/mapgeom.h"
#include "kit/ext/tally.h"

using namespace hostkit;

namespace hkcmd {
namespace {

// navrank's own output files in the game directory.
constexpr const char* kLogFile = "NAVRANK.LOG";
// Reported as a warning unless the request asks for the score file. GameDirectoryUsable also names
// it as the first file navrank would create in that case.
constexpr const char* kScoreFile = "NAVRANK.TXT";

// The severity listed here is the usual one and is not looked up when a problem is added: each
// call to Add or Warn passes its own level and code text. A new code therefore has to be entered
// both here and at the place that reports it, with the same spelling.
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
     "something other than a regular file stands in a file's place (a warning for a file "
     "navrank can do without: it is ignored)"},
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
    {"check-incomplete", SEVERITY_WARNING,
     "the cross-checks ended early; the kit's message says where"},
};

// Whether something stands in a file's place, by the kit's own search.
enum Presence { ABSENT, PRESENT, NOT_REGULAR };

// One refused line as the kit's loader reported it. RunStep compares Message with the captured
// output, so it must stay exactly as the kit gave it, file name included.
struct LineDefect {
    unsigned Line;
    std::string Message;
};

// The context is the vector that Loaded handed to the loader. The message is copied into a string,
// so it does not matter how long the kit keeps its own buffer.
void CollectDefect(void* context, unsigned line, const char* message) {
    static_cast<std::vector<LineDefect>*>(context)->push_back(LineDefect{line, message});
}

// Used when Recover loads a file again: its refused lines were already reported the first time.
void IgnoreDefect(void*, unsigned, const char*) {}

std::string Piece(const char* text) { return text; }
// Limited to integer types, so a floating-point piece fails to compile instead of being printed in
// an unexpected form. A single char counts as an integer and would come out as its code number.
template <class Number, class = std::enable_if_t<std::is_integral_v<Number>>>
std::string Piece(Number n) {
    return std::to_string(n);
}

// compare clamps the length to what text has, so a text shorter than start is simply unequal and
// needs no test of its own.
bool StartsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// The kit's message without the file name it begins with.
std::string WithoutFile(const std::string& line, const std::string& file) {
    // With file "ship.hst", the line "ship.hst: too short" becomes "too short"; a line that begins
    // otherwise is returned unchanged. The file name is shown separately in the report and would
    // appear twice.
    const std::string prefix = file + ": ";
    return StartsWith(line, prefix) ? line.substr(prefix.size()) : line;
}

// Joins messages with "; ", each without its file name: "ship.hst: a" and "b" give "a; b". An
// empty list gives an empty text, which callers replace with words of their own.
std::string Joined(const std::vector<std::string>& parts, const std::string& file) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += "; ";
        out += WithoutFile(part, file);
    }
    return out;
}

// stat follows symbolic links, so a link to a directory counts as one. Any failure of stat counts
// as no directory.
bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Holds the state of one run: which steps came back, which files were read, and whether the root
// directory was reported. None of it is reset, so a new run needs a new object. The kit's own
// tables are global, which is why Run restarts the kit before and after.
class Checker {
public:
    Checker(const CheckRequest& request, std::vector<Problem>* problems)
        : request_(request), problems_(problems) {}

    // Steps run in table order, because whether a later one applies can depend on what an earlier
    // one loaded. The cross-checks come last, when the tables are filled. The final restart
    // happens even when the game directory is unusable, so the kit is not left pointing at this
    // game.
    void Run() {
        RestartKit(request_.GameDir, request_.RootDir);
        if (GameDirectoryUsable()) {
            CheckOutputFile(kScoreFile, request_.ScoreFile);
            CheckOutputFile(kLogFile, true);
            for (int i = 0; i < LoadStepCount; ++i) RunStep(i);
            RunCrossChecks();
        }
        RestartKit(".", ".");
    }

private:
    // A null kind is stored as an empty string, which FormatProblems takes to mean that the
    // problem concerns no particular object; the number then has no meaning.
    void Add(Severity level, const std::string& file, const char* code, const char* kind,
             unsigned number, const std::string& message) {
        problems_->push_back(Problem{level, file, code, kind ? kind : "", number, message});
    }

    // The message from its pieces: texts and numbers.
    template <class... Pieces>
    void Warn(const char* file, const char* code, const char* kind, unsigned number,
              const Pieces&... pieces) {
        // The pieces are appended from left to right: "hull ", 3, ": tech level ", 12, " outside 1
        // to ", 10 gives "hull 3: tech level 12 outside 1 to 10".
        std::string text;
        ((text += Piece(pieces)), ...);
        Add(SEVERITY_WARNING, file, code, kind, number, text);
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
        // A path that exists but is no directory leaves errno unset, since stat succeeded, so
        // ENOTDIR is filled in by hand. Otherwise errno comes from stat, or from access when
        // search permission is lacking; access is not tried after a failed stat, so it cannot
        // overwrite the reason.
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
        // The code is chosen by comparing pointers, not text, so callers must pass kLogFile or
        // kScoreFile itself.
        Add(needed ? SEVERITY_ERROR : SEVERITY_WARNING, name,
            name == kLogFile ? "log-file" : "report-file", nullptr, 0, CannotWrite(path, reason));
    }

    // Tells the three cases apart by result and message: an opened file is PRESENT, no file and no
    // message is ABSENT, and no file but a message from the kit is NOT_REGULAR. FO_OPTIONAL is
    // what lets a file be missing without ending the run here.
    static Presence Probe(const LoadStep& step) {
        std::string text;
        int found = RunGuarded(
            [&step] {
                FILE* f = OpenGameFile(step.File, step.Directory | FO_OPTIONAL);
                if (!f) return 0;
                fclose(f);
                return 1;
            },
            &text);
        if (found == 1) return PRESENT;
        return text.empty() ? ABSENT : NOT_REGULAR;
    }

    // The two kinds of loader signal success differently, so RunStep has to judge the result by
    // the same LoadReporting test. For a plain loader defects stays empty.
    static int Loaded(const LoadStep& step, std::vector<LineDefect>* defects) {
        return step.LoadReporting ? step.LoadReporting(CollectDefect, defects) : step.Load();
    }

    // Loads one file and turns the kit's output into problems. The presence is found before
    // loading because the loader's result alone does not show whether the file was there, and
    // several messages depend on it.
    void RunStep(int index) {
        const LoadStep& step = LoadSteps[index];
        const std::string file = step.File;
        const Presence presence = Probe(step);
        // A test that itself ends fatally also counts as "does not apply". The step then stays
        // unread, and only a file that is really there is worth a note.
        if (RunGuarded([&step] { return LoadStepApplies(step); }, nullptr) != 1) {
            if (presence == PRESENT) NoteNotRead(step);
            return;
        }
        std::string text;
        std::vector<LineDefect> defects;
        const int result = RunGuarded([&] { return Loaded(step, &defects); }, &text);
        std::vector<std::string> lines = MessageLines(text);
        // RunGuarded gives -1 when the kit ended the run instead of returning. The kit's state can
        // no longer be relied on, so it is rebuilt before the next step.
        if (result == -1) {
            FatalEnd(step, presence, lines);
            Recover(index);
            return;
        }
        // Recorded even when the loader refused the file, since Recover has to repeat each step
        // that came back, in the same order. A step that ended fatally never gets here and is not
        // repeated.
        ran_.push_back(index);
        const bool ok = step.LoadReporting ? result == 1 : LoadStepSucceeded(step, result) != 0;
        read_[index] = ok;

        // Each refused line with the messages before it; warnings of lines
        // that were taken stand on their own.
        std::vector<std::string> group;
        // Index of the first defect not yet matched. Defects and their messages arrive in the same
        // order, so one pass is enough.
        size_t next = 0;
        for (const std::string& line : lines) {
            // Tested first, so that a warning never joins the group of a refused line. The 9 below
            // is the length of "Warning: ".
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
        // A refusal without any defect must still produce an error, even if the kit said nothing.
        // When defects exist they already account for the refusal, and only leftover messages are
        // added below.
        if (!ok && defects.empty()) {
            Add(SEVERITY_ERROR, file, "load-failed", nullptr, 0,
                group.empty() ? "the loader refused the file" : Joined(group, file));
        } else if (!group.empty()) {
            // Leftover messages take their weight from the result: a warning if the file was
            // accepted, an error if not.
            Add(ok ? SEVERITY_WARNING : SEVERITY_ERROR, file, ok ? "load-message" : "load-failed",
                nullptr, 0, Joined(group, file));
        }
        // The loader can succeed and still set TurnHeaderMissing. An absent file is left out of
        // this warning; only one that exists but gave no header is reported.
        if (file == "nextturn.hst" && TurnHeaderMissing && presence == PRESENT) {
            Warn(step.File, "short-turn-header", nullptr, 0,
                 "too short: the game counts as having no turn header");
            // Takes back the success noted above, so that Read does not claim a header that the
            // game lacks.
            read_[index] = false;
        }
    }

    // Says why a file that exists was passed over, going by the step's condition. The switch has
    // no default, so compilers that warn about unhandled enum values will point here when a
    // condition is added.
    void NoteNotRead(const LoadStep& step) {
        switch (step.Condition) {
            case LOAD_IF_WORMHOLES:
                Warn(step.File, "not-read", nullptr, 0,
                     "not read: wormholes are off (AllowWormholes)");
                break;
            case LOAD_IF_TURN_HEADER:
                Warn(step.File, "not-read", nullptr, 0,
                     "not read: there is no turn header (nextturn.hst) to match it");
                break;
            case LOAD_ALWAYS: break;
        }
    }

    // Picks the most telling code: each later test overrides the one before. A required file that
    // is absent is "missing-file", but becomes "root-directory" if it may also lie in the root
    // directory and that is unusable.
    void FatalEnd(const LoadStep& step, Presence presence, const std::vector<std::string>& lines) {
        const char* code = "kit-fatal";
        if (presence == NOT_REGULAR) code = "not-a-file";
        if (presence == ABSENT && step.Required) code = "missing-file";
        if (presence == ABSENT && step.Directory == FO_EITHERDIR &&
            !IsDirectory(request_.RootDir)) {
            // One line for a root directory that is not there.
            if (rootReported_) return;
            // Later files failing for the same reason return above without an entry of their own.
            // The caller still runs Recover for them.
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
        // The failed step is not in ran_, so the replay does not run into the same fatal end
        // again. Results and messages are dropped because the first pass reported them.
        for (int index : ran_) {
            const LoadStep& step = LoadSteps[index];
            RunGuarded(
                [&step] {
                    return step.LoadReporting ? step.LoadReporting(IgnoreDefect, nullptr)
                                              : step.Load();
                },
                nullptr);
        }
        // Later steps and checks depend on settings such as AllowWormholes, so these need defined
        // values even though pconfig.src could not be loaded.
        if (LoadSteps[failed].LoadReporting && !strcmp(LoadSteps[failed].File, "pconfig.src"))
            RunGuarded(
                [] {
                    ApplyConfigDefaults();
                    return 1;
                },
                nullptr);
        read_[failed] = false;
    }

    // A name without a load step counts as not read. A misspelled name would thus silently switch
    // off the check that asks for it.
    bool Read(const char* file) const {
        int index = FindLoadStep(file);
        return index >= 0 && read_[index];
    }

    // The kit can end the run from inside its lookup functions too, so the checks are guarded like
    // the loaders. Problems found before that point stay in the list, and the warning tells the
    // operator that the rest was not examined.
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

    // The coordinates are passed on as signed 16-bit values, so a stored 65535 is tested as -1.
    static bool Outside(uint16_t x, uint16_t y) {
        return !IsInsideMap(static_cast<int16_t>(x), static_cast<int16_t>(y));
    }

    // Each group runs only if its own file was read; otherwise it would judge tables that were not
    // filled from this game. The order here is the order of the warnings in the report.
    void CrossCheck() {
        if (Read("hullspec.dat")) {
            for (uint16_t h = 1; h <= MaxHulls; ++h) {
                uint16_t t = TechLevelOfHull(h);
                if (t < 1 || t > MaxTechLevel)
                    Warn("hullspec.dat", "hull-tech-level", "hull", h, "hull ", h, ": tech level ",
                         t, " outside 1 to ", MaxTechLevel);
            }
        }
        if (Read("xyplan.dat") && GetMapGeometry()->WrapEnabled) {
            for (uint16_t p = 1; p <= MaxPlanets; ++p) {
                uint16_t x = PlanetX(p);
                uint16_t y = PlanetY(p);
                // A planet at (0, 0) is passed over, while one at (0, 5) is still tested.
                if ((x || y) && Outside(x, y))
                    Warn("xyplan.dat", "planet-position", "planet", p, "planet ", p, ": position (",
                         x, ", ", y, ") outside the map");
            }
        }
        if (Read("ship.hst")) CheckShips();
        if (Read("pdata.hst")) {
            for (uint16_t p = 1; p <= MaxPlanets; ++p) {
                // Owner 0 is accepted here; only numbers above MaxPlayers are reported.
                if (IsPlanetPresent(p) && PlanetOwner(p) > MaxPlayers)
                    Warn("pdata.hst", "planet-owner", "planet", p, "planet ", p, ": owner ",
                         PlanetOwner(p), " outside 0 to ", MaxPlayers);
            }
        }
        if (Read("bdata.hst")) CheckStarbases();
        if (Read("mines.hst")) CheckMinefields();
    }

    // The tests are independent, so one ship can give up to five warnings: left out, engine, beam,
    // torpedo and position.
    void CheckShips() {
        for (uint16_t s = 1; s <= MaxShips; ++s) {
            if (!IsShipInUse(s)) continue;
            // navrank's own verdict; a tech level means something only once
            // hullspec.dat was read.
            TallyShipClass c = ClassifyTallyShip(s);
            // If hullspec.dat was not read, a bad tech level says nothing about the ship and is
            // suppressed. The other verdicts are reported regardless.
            if (c.Verdict != TALLY_COUNTED &&
                (c.Verdict != TALLY_BAD_TECH_LEVEL || Read("hullspec.dat")))
                Warn("ship.hst", "left-out", "ship", s, "ship ", s,
                     " left out of the scores: ", TallyVerdictText(c.Verdict), " ", c.Value);
            uint16_t engine = ShipEngine(s);
            if (engine < 1 || engine > MaxEngines)
                Warn("ship.hst", "ship-engine", "ship", s, "ship ", s, ": engine ", engine,
                     " outside 1 to ", MaxEngines);
            uint16_t beam = ShipBeamType(s);
            // Unlike an engine, a beam type of 0 is accepted, and so is a torpedo type of 0 below.
            if (beam > MaxBeamTypes)
                Warn("ship.hst", "ship-beam", "ship", s, "ship ", s, ": beam type ", beam,
                     " outside 0 to ", MaxBeamTypes);
            uint16_t torpedo = ShipTorpedoType(s);
            if (torpedo > MaxTorpedoTypes)
                Warn("ship.hst", "ship-torpedo", "ship", s, "ship ", s, ": torpedo type ", torpedo,
                     " outside 0 to ", MaxTorpedoTypes);
            if (Outside(ShipX(s), ShipY(s)))
                Warn("ship.hst", "ship-position", "ship", s, "ship ", s, ": position (", ShipX(s),
                     ", ", ShipY(s), ") outside the map");
        }
    }

    // A starbase has the number of its planet, so p indexes both tables.
    void CheckStarbases() {
        for (uint16_t p = 1; p <= MaxStarbases; ++p) {
            if (!HasStarbase(p)) continue;
            uint32_t owner = StarbaseOwner(p);
            if (owner > MaxPlayers) {
                Warn("bdata.hst", "starbase-owner", "starbase", p, "starbase ", p, ": owner ",
                     owner, " outside 1 to ", MaxPlayers);
                // An owner outside the table would usually differ from the planet's as well;
                // stopping here keeps it to one warning.
                continue;
            }
            // Without pdata.hst there are no planets to compare with, and each starbase would seem
            // to lack one.
            if (!Read("pdata.hst")) continue;
            if (!IsPlanetPresent(p)) {
                Warn("bdata.hst", "starbase-planet", "starbase", p, "starbase ", p, ": planet ", p,
                     " is not in the game");
            } else if (PlanetOwner(p) != owner) {
                Warn("bdata.hst", "starbase-owner-mismatch", "starbase", p, "starbase ", p,
                     ": owner ", owner, ", but the planet's owner is ", PlanetOwner(p));
            }
        }
    }

    // Owner and position are tested separately, so one minefield can give two warnings. Owner 0 is
    // reported here, whereas a planet may have it.
    void CheckMinefields() {
        for (uint16_t m = 1; m <= MaxMinefields; ++m) {
            if (!IsMinefieldPresent(m)) continue;
            uint32_t owner = MinefieldOwner(m);
            if (owner < 1 || owner > MaxPlayers)
                Warn("mines.hst", "minefield-owner", "minefield", m, "minefield ", m, ": owner ",
                     owner, " outside 1 to ", MaxPlayers);
            if (Outside(MinefieldX(m), MinefieldY(m)))
                Warn("mines.hst", "minefield-position", "minefield", m, "minefield ", m,
                     ": position (", MinefieldX(m), ", ", MinefieldY(m), ") outside the map");
        }
    }

    // Held by reference: the request must outlive the Checker.
    const CheckRequest& request_;
    std::vector<Problem>* problems_;
    // Indexes into LoadSteps of the steps whose loader returned, in the order they ran; Recover
    // replays them.
    std::vector<int> ran_;
    // One flag for each load step, by its index in LoadSteps, so that table must not grow beyond
    // 32 entries. Files that were skipped, refused or fatal stay false.
    bool read_[32] = {};
    bool rootReported_ = false;
};

const char* SeverityName(Severity level) { return level == SEVERITY_ERROR ? "error" : "warning"; }

}  // namespace

const std::vector<CheckCode>& CheckCodes() { return kCodes; }

// Empties the caller's list first, so results of an earlier check do not mix in. Two warnings and
// no error give kStatusOk, but kStatusProblems when Strict is set; an empty list is kStatusOk
// either way.
int Check(const CheckRequest& request, std::vector<Problem>* problems) {
    problems->clear();
    Checker(request, problems).Run();
    for (const Problem& p : *problems) {
        if (p.Level == SEVERITY_ERROR || request.Strict) return kStatusProblems;
    }
    return kStatusOk;
}

// The text form has one line per problem, such as "bdata.hst: warning: starbase 12: planet 12 is
// not in the game [starbase-planet]". With no problems it is an empty string.
std::string FormatProblems(const std::vector<Problem>& problems, bool json) {
    if (!json) {
        std::string out;
        for (const Problem& p : problems)
            out += p.File + ": " + SeverityName(p.Level) + ": " + p.Message + " [" + p.Code + "]\n";
        return out;
    }
    using Json = nlohmann::ordered_json;
    // Made an array explicitly: a default-constructed value would print as null, not [], when
    // there are no problems.
    Json out = Json::array();
    for (const Problem& p : problems) {
        Json o;
        o["severity"] = SeverityName(p.Level);
        o["file"] = p.File;
        o["code"] = p.Code;
        if (p.ObjectKind.empty())
            o["object"] = nullptr;
        else
            o["object"] = Json{{"kind", p.ObjectKind}, {"number", p.ObjectNumber}};
        o["message"] = p.Message;
        out.push_back(std::move(o));
    }
    // File names and kit messages may contain bytes that are not valid UTF-8. With the replace
    // handler these become replacement characters, where the default would throw and lose the
    // whole report.
    return out.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace hkcmd
