/// @file
/// The two load sequences of a game: the shared specification files, then the
/// configuration and the game's own host files, each in the host's order.
///
/// Call LoadGlobalData first and LoadGameData second, after KitStartup and
/// with GameDirectory/RootDirectory set; give up at the first 0.
///
/// Both walk LoadSteps, one row per file: its loader, whether it must be
/// there, when it is read at all, where it is looked for and what else must
/// be loaded first for its data to read as in a full load. A tool that loads
/// or shows files one by one walks the same table, and names a file by its
/// row (LOAD_STEP_SHIP).
#pragma once

#include <concepts>
#include <cstdint>

#include "../core/fields.h"
#include "../core/textscan.h"

namespace hostkit {

///@{
/// The words around the records of pdata.hst, ship.hst and bdata.hst, as read.
extern uint16_t PlanetsLeadingWord;
extern uint16_t ShipsLeadingWord;
extern uint16_t StarbasesLeadingWord;
extern uint16_t StarbasesTrailingWord;
///@}
///@{
/// The field of each of these words, a record of its own.
inline constexpr FieldDecl LeadingWordFields[] = {
    FieldInt16("leading_word", 0).Reserved().Describe("The word before the records, kept as read."),
};
inline constexpr FieldDecl TrailingWordFields[] = {
    FieldInt16("trailing_word", 0).Reserved().Describe("The word after the records, kept as read."),
};
///@}

/// 1 when all eight specification files loaded; else 0 after its message.
int LoadGlobalData();
/// 1 when every required per-game step succeeded; else 0 after its message.
int LoadGameData();

// ---- The table of steps ----------------------------------------------------
/// The rows of LoadSteps, in table order, named after their files: a program
/// names a file by its row (LoadSteps[LOAD_STEP_SHIP].File), never by a
/// literal of its own.
enum LoadStepRow : uint8_t {
    LOAD_STEP_BEAMSPEC,  ///< beamspec.dat
    LOAD_STEP_TORPSPEC,  ///< torpspec.dat
    LOAD_STEP_RACENM,    ///< race.nm
    LOAD_STEP_HULLSPEC,  ///< hullspec.dat
    LOAD_STEP_ENGSPEC,   ///< engspec.dat
    LOAD_STEP_TRUEHULL,  ///< truehull.dat
    LOAD_STEP_XYPLAN,    ///< xyplan.dat
    LOAD_STEP_PLANETNM,  ///< planet.nm
    LOAD_STEP_PCONFIG,   ///< pconfig.src
    LOAD_STEP_NEXTTURN,  ///< nextturn.hst
    LOAD_STEP_PDATA,     ///< pdata.hst
    LOAD_STEP_SHIP,      ///< ship.hst
    LOAD_STEP_BDATA,     ///< bdata.hst
    LOAD_STEP_MINES,     ///< mines.hst
    LOAD_STEP_GEN,       ///< gen.hst
    LOAD_STEP_WORMHOLE,  ///< wormhole.txt
    LOAD_STEP_AUXDATA,   ///< auxdata.hst
    LOAD_STEP_HULLFUNC,  ///< hullfunc.txt
    LOAD_STEP_COUNT,     ///< the number of rows, no row
};

/// Rows of LoadSteps as a set: bit i for row i.
using LoadStepSet = uint32_t;
static_assert(LOAD_STEP_COUNT <= 32, "a LoadStepSet keeps one bit a row");

/// The set of the rows given, as a row's Needs is written.
template <std::same_as<LoadStepRow>... Rows>
constexpr LoadStepSet LoadStepRows(Rows... rows) {
    return (LoadStepSet{0} | ... | (LoadStepSet{1} << rows));
}

/// The sequence a step belongs to.
enum LoadSequence : uint8_t {
    LOAD_GLOBAL = 0,  ///< LoadGlobalData: the specification files
    LOAD_GAME = 1,    ///< LoadGameData: the configuration and the host files
};

/// When a step runs at all.
enum LoadCondition : uint8_t {
    LOAD_ALWAYS = 0,          ///< whenever its sequence runs
    LOAD_IF_WORMHOLES = 1,    ///< only with AllowWormholes on
    LOAD_IF_TURN_HEADER = 2,  ///< only when nextturn.hst was read (TurnHeaderMissing clear)
};

/// Which results of a step's loader let the sequence go on.
enum LoadSuccess : uint8_t {
    LOAD_RESULT_ONE = 0,      ///< exactly 1
    LOAD_RESULT_NONZERO = 1,  ///< anything but 0
    LOAD_NO_RESULT = 2,       ///< the loader has none: it fails only by ending the run
};

/// One step of the load sequences.
struct LoadStep {
    LoadStepRow Row;   ///< its own row
    const char* File;  ///< the file's name as the kit opens it
    /// The loader, with the places for the leading words bound; loaders
    /// without a result return 1.
    int (*Load)();
    /// For the text files read line by line: the loader in its reporting mode
    /// (every refused line reported and handed to the handler, reading goes
    /// on); 1 when every line was taken, 0 when one was refused, which fails
    /// the sequence. Null for the binary files.
    int (*LoadReporting)(LineDefectHandler report, void* context) = nullptr;
    LoadSequence Sequence;  ///< LoadGlobalData's or LoadGameData's
    int Required;           ///< 1: a missing file ends the run; 0: the step does without it
    int Directory;          ///< FO_GAMEDIR, or FO_EITHERDIR (game directory, then root)
    LoadCondition Condition = LOAD_ALWAYS;  ///< when the step runs
    LoadSuccess Success = LOAD_RESULT_ONE;  ///< which results count as success
    /// The rows whose data this file's loader or answers read, so they are
    /// loaded first when this one is loaded on its own; all earlier rows.
    LoadStepSet Needs = 0;
};

/// Every step, row r at index r: LoadGlobalData's, then LoadGameData's. A
/// row's needs, and the row its condition reads, come before it; the build
/// checks both.
extern const LoadStep LoadSteps[LOAD_STEP_COUNT];
/// Rows of LoadSteps.
inline constexpr int LoadStepCount = LOAD_STEP_COUNT;

/// Row of the file named `name` (case ignored), or -1.
int FindLoadStep(const char* name);

/// What the kit's own search finds in the place of a step's file, for a tool
/// that reports on a file its load does not read.
enum LoadStepPresence : uint8_t {
    LOAD_FILE_ABSENT = 0,       ///< nothing under either name where the step looks
    LOAD_FILE_PRESENT = 1,      ///< a regular file
    LOAD_FILE_NOT_REGULAR = 2,  ///< a directory, FIFO, socket or device, read as a failing file
};
/// Looks for the step's file as its loader would (opened and closed again,
/// never fatal).
LoadStepPresence FindLoadStepFile(const LoadStep& step);
/// 1 when the step's condition holds in the kit as loaded so far.
int LoadStepApplies(const LoadStep& step);
/// Why a step of `condition` is not read when the condition does not hold
/// ("wormholes are off (AllowWormholes)", ...); "" for LOAD_ALWAYS.
const char* NotReadReason(LoadCondition condition);
/// 1 when `result` of the step's loader lets its sequence go on.
int LoadStepSucceeded(const LoadStep& step, int result);
/// Bit i set for every row i that row `index` needs, directly or through
/// another row (never `index` itself); 0 for an index outside the table.
LoadStepSet LoadStepNeeds(int index);

// ---- File sizes ------------------------------------------------------------
/// How a binary file divides as its loader reads it: a header, records of one
/// size, and what may follow them.
struct LoadStepSize {
    uint32_t Header;      ///< bytes before the records (a leading word); 0 for none
    uint32_t RecordSize;  ///< bytes of one record
    uint32_t Records;     ///< records read; 1 for a file read as one block
    uint32_t Trailer;     ///< bytes read after the records when there, not needed
    uint32_t Needed;      ///< Header + Records x RecordSize: a shorter file fails
};
/// The sizes of row `index`'s file into `size`: 1 for a binary file, 0 (and
/// `size` zeroed) for a text file read line by line or an index outside the
/// table. Bytes behind Needed + Trailer are never read.
int GetLoadStepSize(int index, LoadStepSize* size);

}  // namespace hostkit
