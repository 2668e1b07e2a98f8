/*
 * Decides which players may use which special hull functions, holding for each hull one 16-bit
 * player mask per function. A load reads the text file line by line: Hull and Function lines
 * select a current pair, and a RacesAllowed or PlayersAllowed line then writes the mask of that
 * pair, so the order of lines matters. The ship queries look up the mask by the ship's hull and
 * test the bit of its owner. The table comes into being on first use and is released by a
 * registered cleanup; until something is loaded into it, every ship query answers 0.
 */
#include "kit/ext/hullfunc.h"

#include <cstdio>
#include <cstring>

#include "kit/config/pconfig.h"
#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/limits.h"
#include "kit/core/message.h"
#include "kit/core/textscan.h"
#include "kit/data/hullspec.h"
#include "kit/data/ship.h"

namespace hostkit {

namespace {

constexpr const char* kFileName = "hullfunc.txt";
// Highest number accepted in a player set. Each number must stay below 16, since PlayersOf shifts
// a bit by it into a 16-bit mask.
constexpr uint16_t kMaxPlayerInSet = 12;
constexpr uint16_t kHighestOwnerBit = 15;
// Sets bit 0 and the bits above the real players too, so with this mask any owner from 0 to 15
// passes.
constexpr uint16_t kAllPlayers = 0xFFFF;
constexpr int kLineBufferSize = 256;
constexpr int kLinePiece = 254;  // characters per read; the rest comes as the next line
constexpr const char* kKeywords = "Hull Function RacesAllowed PlayersAllowed Initialize";
constexpr const char* kInitializeWords = "Clear Defaults";
// Function 0 is a valid choice, so "none selected" needs a value below it; hulls start at 1 and
// use 0 instead.
constexpr int kNoFunction = -1;

// The values are positions in kKeywords, which Assign relies on: reordering one without the other
// sends values to the wrong handler.
enum Keyword { KW_HULL = 0, KW_FUNCTION, KW_RACES_ALLOWED, KW_PLAYERS_ALLOWED, KW_INITIALIZE };

// By function number; a name value selects the first that begins with it.
constexpr const char* kFunctionNames[HullFunctionCount] = {
    "Alchemy",
    "Refinery",
    "AdvancedRefinery",
    "HeatsTo50",
    "CoolsTo50",
    "HeatsTo100",
    "Hyperdrive",
    "Gravitonic",
    "ScansAllWormholes",
    "Gambling",
    "AntiCloak",
    "ImperialAssault",
    "Chunneling",
    "Ramscoop",
    "FullBioscan",
    "AdvancedCloak",
    "Cloak",
    "Bioscan",
    "GloryDeviceLowDamage",
    "GloryDeviceHighDamage",
};

struct HullFunctionTable {
    uint16_t* Masks[MaxHulls + 1];  // per hull, HullFunctionCount masks or null; slot 0 unused
};

HullFunctionTable* Functions = nullptr;

// Kept from one assignment line to the next and from one load to the next,
// until the kit shuts down.
uint16_t CurrentHull = 0;
int CurrentFunction = kNoFunction;

// Creates the zeroed table on first use and registers its cleanup. FreeHullFunctions nulls the
// pointer, so a later call builds a new, empty table.
HullFunctionTable* Table() {
    if (!Functions) {
        Functions = static_cast<HullFunctionTable*>(AllocZeroed(1, sizeof(HullFunctionTable)));
        AddCleanupOnce(FreeHullFunctions);
    }
    return Functions;
}

// The hull's masks are allocated only when first written. A hull nobody wrote to keeps a null
// pointer, which readers take as "no player has any function". The pointer returned is valid until
// ClearAllHulls or FreeHullFunctions.
uint16_t* MasksForWriting(uint16_t hull) {
    HullFunctionTable* t = Table();
    KIT_REQUIRE(hull >= 1 && hull <= MaxHulls);
    if (!t->Masks[hull])
        t->Masks[hull] = static_cast<uint16_t*>(AllocZeroed(HullFunctionCount, sizeof(uint16_t)));
    return t->Masks[hull];
}

// Nulling each slot after the free makes the hull read as empty and lets MasksForWriting allocate
// afresh.
void ClearAllHulls() {
    HullFunctionTable* t = Table();
    for (uint16_t h = 1; h <= MaxHulls; ++h) {
        KitFree(t->Masks[h]);
        t->Masks[h] = nullptr;
    }
}

// Does not check `function`: callers pass a fixed constant or check the range first.
int ShipHasFunction(uint16_t ship, uint16_t function) {
    uint32_t owner = ShipOwner(ship);
    uint16_t hull = ShipHull(ship);
    const HullFunctionTable* t = Table();
    // An owner above 15 has no bit in the mask, and a shift by 32 or more would be undefined, so
    // such ships simply lack the function.
    if (hull < 1 || hull > MaxHulls || owner > kHighestOwnerBit) return 0;
    const uint16_t* masks = t->Masks[hull];
    if (!masks) return 0;
    // With mask 0x000A (players 1 and 3), owner 3 gives 0x000A >> 3 = 1, so yes; owner 2 gives 2,
    // whose lowest bit is 0, so no.
    return (masks[function] >> owner) & 1;
}

// ---- Line scanning ---------------------------------------------------------
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The digits at the start of `text`; the rest is ignored. The value stops
// growing far beyond 16 bits, so an oversized number stays out of every
// range rather than wrapping into a valid one.
uint32_t LeadingNumber(const char* text) {
    uint32_t v = 0;
    for (; IsDigit(*text); ++text) {
        // The last step that can still grow gives at most 1048575 * 10 + 9 = 10485759, well inside
        // 32 bits. Further digits are consumed without effect.
        if (v <= 0xFFFFF) v = v * 10 + static_cast<uint32_t>(*text - '0');
    }
    return v;
}

// A value starting with a digit is taken as a hull number, anything else as the start of a hull
// name, where the lowest matching hull wins. On failure CurrentHull keeps its former value.
bool SetHull(const char* value) {
    if (IsDigit(*value)) {
        uint32_t n = LeadingNumber(value);
        if (n < 1 || n > MaxHulls) return false;
        CurrentHull = static_cast<uint16_t>(n);
        return true;
    }
    char name[31];
    for (uint16_t h = 1; h <= MaxHulls; ++h) {
        if (BeginsWithIgnoringCase(HullName(h, name), value)) {
            CurrentHull = h;
            return true;
        }
    }
    return false;
}

// Works as SetHull, but numbers start at 0. Name order decides short values: "HeatsTo" selects
// function 3 (HeatsTo50), never function 5 (HeatsTo100).
bool SetFunction(const char* value) {
    if (IsDigit(*value)) {
        uint32_t n = LeadingNumber(value);
        if (n >= HullFunctionCount) return false;
        CurrentFunction = static_cast<int>(n);
        return true;
    }
    for (uint16_t f = 0; f < HullFunctionCount; ++f) {
        if (BeginsWithIgnoringCase(kFunctionNames[f], value)) {
            CurrentFunction = f;
            return true;
        }
    }
    return false;
}

// Bits of the players that the set number n stands for.
uint16_t PlayersOf(uint32_t n, bool byRace) {
    // By player, n is the bit itself: 3 gives 0x0008. By race, every player of that race counts:
    // if players 2 and 5 have race 4, then 4 gives 0x0024. A race nobody plays gives 0, which is
    // no error. Races are resolved here, during the load, so a later change of race does not alter
    // stored masks.
    if (!byRace) return static_cast<uint16_t>(1u << n);
    uint16_t bits = 0;
    for (uint16_t p = 1; p <= MaxPlayers; ++p) {
        if (GetPlayerRace(p) == n) bits = static_cast<uint16_t>(bits | (1u << p));
    }
    return bits;
}

bool IsSetSeparator(char c) { return c == ' ' || c == ',' || c == '\t'; }

// Applies the words from left to right to an initially empty set: "1 3" gives 0x000A, "+ -3" gives
// 0xFFF7, but "-3 +" gives 0xFFFF because the bare sign overrides what came before. An empty value
// is valid and allows nobody. `result` is written only on success.
bool ParsePlayerSet(const char* value, bool byRace, uint16_t* result) {
    uint16_t mask = 0;
    const char* p = value;
    while (*p) {
        if (IsSetSeparator(*p)) {
            ++p;
            continue;
        }
        const char* word = p;
        while (*p && !IsSetSeparator(*p)) ++p;
        char sign = (*word == '+' || *word == '-') ? *word : '\0';
        const char* digits = sign ? word + 1 : word;
        // A sign without a number stands for everybody or nobody; a word with neither sign nor
        // digit makes the whole value malformed.
        if (!IsDigit(*digits)) {
            if (sign == '+')
                mask = kAllPlayers;
            else if (sign == '-')
                mask = 0;
            else
                return false;
            continue;
        }
        uint32_t n = LeadingNumber(digits);
        if (n < 1 || n > kMaxPlayerInSet) return false;
        uint16_t bits = PlayersOf(n, byRace);
        if (sign == '-')
            mask = static_cast<uint16_t>(mask & ~bits);
        else
            mask = static_cast<uint16_t>(mask | bits);
    }
    *result = mask;
    return true;
}

// The set is parsed into a local first and the current pair checked next, so a malformed line, or
// one before any Hull and Function line, leaves the table untouched. A valid one replaces the old
// mask rather than adding to it.
bool StorePlayerSet(const char* value, bool byRace) {
    uint16_t mask = 0;
    if (!ParsePlayerSet(value, byRace, &mask)) return false;
    if (CurrentHull < 1 || CurrentHull > MaxHulls) return false;
    if (CurrentFunction < 0 || CurrentFunction >= HullFunctionCount) return false;
    MasksForWriting(CurrentHull)[CurrentFunction] = mask;
    return true;
}

// Choice 0 is Clear and 1 is Defaults, by position in kInitializeWords. Both clear first, because
// applying the defaults only adds masks. The current hull and function stay selected.
bool Initialize(const char* value) {
    int choice = MatchKeyword(value, kInitializeWords);
    if (choice < 0) return false;
    ClearAllHulls();
    if (choice == 1) ApplyDefaultHullFunctions();
    return true;
}

bool Assign(const char* name, const char* value) {
    switch (MatchKeyword(name, kKeywords)) {
        case KW_HULL: return SetHull(value);
        case KW_FUNCTION: return SetFunction(value);
        case KW_RACES_ALLOWED: return StorePlayerSet(value, true);
        case KW_PLAYERS_ALLOWED: return StorePlayerSet(value, false);
        case KW_INITIALIZE: return Initialize(value);
        default: return false;
    }
}

// 0 when the line is malformed. Only blanks and tabs may stand between the
// "%" and the section's word: a carriage return there leaves the word empty.
bool ProcessLine(char* line, bool* active) {
    char* text = nullptr;
    switch (ClassifyLine(line, &text)) {
        case LINE_BLANK:
        case LINE_COMMENT: return true;
        case LINE_SECTION: {
            size_t length = 0;
            const char* word = SectionWord(text, 0, &length);
            // A section line without a word leaves the state as it was; any other name switches
            // parsing off until the next hullfunc section.
            if (length != 0) *active = EqualIgnoringCase(word, length, "hullfunc");
            return true;
        }
        case LINE_ASSIGNMENT: break;
    }
    // Assignments of other sections are passed over before they are split, so their syntax is
    // never judged.
    if (!*active) return true;
    char* name = nullptr;
    char* value = nullptr;
    return SplitAssignment(text, &name, &value) == SPLIT_OK && Assign(name, value);
}

}  // namespace

// Hull and function pairs granted to all players; a hull with two functions has two entries. The
// list must fill the array: a left-over zero entry would name hull 0, which MasksForWriting
// rejects.
const DefaultHullFunction DefaultHullFunctions[DefaultHullFunctionCount] = {
    {3, HF_HEATS_TO_50},
    {3, HF_SCANS_ALL_WORMHOLES},
    {7, HF_ANTI_CLOAK},
    {8, HF_COOLS_TO_50},
    {9, HF_BIOSCAN},
    {21, HF_CLOAK},
    {22, HF_CLOAK},
    {25, HF_CLOAK},
    {26, HF_CLOAK},
    {27, HF_CLOAK},
    {28, HF_CLOAK},
    {29, HF_ADVANCED_CLOAK},
    {31, HF_ADVANCED_CLOAK},
    {32, HF_CLOAK},
    {33, HF_CLOAK},
    {36, HF_CLOAK},
    {38, HF_CLOAK},
    {39, HF_GLORY_DEVICE_HIGH_DAMAGE},
    {41, HF_GLORY_DEVICE_LOW_DAMAGE},
    {42, HF_GAMBLING},
    {43, HF_CLOAK},
    {44, HF_GRAVITONIC},
    {44, HF_CLOAK},
    {45, HF_GRAVITONIC},
    {45, HF_CLOAK},
    {46, HF_GRAVITONIC},
    {46, HF_CLOAK},
    {47, HF_CLOAK},
    {51, HF_HYPERDRIVE},
    {56, HF_CHUNNELING},
    {64, HF_HEATS_TO_100},
    {69, HF_IMPERIAL_ASSAULT},
    {77, HF_HYPERDRIVE},
    {84, HF_FULL_BIOSCAN},
    {87, HF_HYPERDRIVE},
    {96, HF_RAMSCOOP},
    {96, HF_BIOSCAN},
    {97, HF_ADVANCED_REFINERY},
    {104, HF_REFINERY},
    {105, HF_ALCHEMY},
};

namespace {

// Without `report` a malformed line ends the run; with it the line is
// reported, counted and skipped.
unsigned ReadHullFunctions(LineDefectHandler report, void* context) {
    FILE* f = OpenGameFile(kFileName, FO_EITHERDIR | FO_TEXT | FO_OPTIONAL);
    Table();
    // The defaults apply only when there is no file. A file that exists starts from the masks
    // already in the table and gets the defaults only through an Initialize line.
    if (!f) {
        ApplyDefaultHullFunctions();
        return 0;
    }
    unsigned lineNumber = 0;
    unsigned defects = 0;
    // Lines ahead of the first section header count as belonging to the hullfunc section.
    bool active = true;
    char line[kLineBufferSize];
    while (!feof(f)) {
        // Counts pieces read, so a line longer than 254 characters raises the number more than
        // once.
        ++lineNumber;
        // A null result at the end of the file is the normal finish; otherwise the error is
        // reported and the assignments read so far remain in force.
        if (!fgets(line, kLinePiece + 1, f)) {
            if (!feof(f)) ReportError("Can't read from %s", kFileName);
            break;
        }
        if (ProcessLine(line, &active)) continue;
        if (!report) FatalError("Malformed assignment in HULLFUNC.TXT line %u", lineNumber);
        // The fixed text has 42 characters, so even a ten-digit line number fits.
        char message[64];
        snprintf(message, sizeof message, "Malformed assignment in HULLFUNC.TXT line %u",
                 lineNumber);
        ReportError("%s", message);
        report(context, lineNumber, message);
        ++defects;
    }
    fclose(f);
    return defects;
}

}  // namespace

void LoadHullFunctions() { ReadHullFunctions(nullptr, nullptr); }

// A handler is required because a null one would select the mode in which the first malformed line
// ends the run.
unsigned LoadHullFunctionsReporting(LineDefectHandler report, void* context) {
    KIT_REQUIRE(report);
    return ReadHullFunctions(report, context);
}

// Overwrites only the listed pairs; all other masks stay, so a caller wanting exactly the defaults
// must clear first.
void ApplyDefaultHullFunctions() {
    for (const DefaultHullFunction& pair : DefaultHullFunctions)
        MasksForWriting(pair.Hull)[pair.Function] = kAllPlayers;
}

// The masks go before the table that holds their pointers.
void FreeHullFunctions() {
    if (Functions) {
        for (uint16_t* masks : Functions->Masks) KitFree(masks);
    }
    KitFree(Functions);
    Functions = nullptr;
    // A later kit start parses as from a fresh process.
    CurrentHull = 0;
    CurrentFunction = kNoFunction;
}

// Bit p of the result stands for player p; a hull without masks gives 0.
uint16_t HullFunctionMask(uint16_t hull, uint16_t function) {
    const HullFunctionTable* t = Table();
    KIT_REQUIRE(hull >= 1 && hull <= MaxHulls);
    KIT_REQUIRE(function < HullFunctionCount);
    return t->Masks[hull] ? t->Masks[hull][function] : 0;
}

const char* HullFunctionName(uint16_t function) {
    KIT_REQUIRE(function < HullFunctionCount);
    return kFunctionNames[function];
}

int ShipHasAlchemy(uint16_t ship) { return ShipHasFunction(ship, HF_ALCHEMY); }
int ShipHasRefinery(uint16_t ship) { return ShipHasFunction(ship, HF_REFINERY); }
int ShipHasAdvancedRefinery(uint16_t ship) { return ShipHasFunction(ship, HF_ADVANCED_REFINERY); }
int ShipHasHeatsTo50(uint16_t ship) { return ShipHasFunction(ship, HF_HEATS_TO_50); }
int ShipHasCoolsTo50(uint16_t ship) { return ShipHasFunction(ship, HF_COOLS_TO_50); }
int ShipHasHeatsTo100(uint16_t ship) { return ShipHasFunction(ship, HF_HEATS_TO_100); }
int ShipHasHyperdrive(uint16_t ship) { return ShipHasFunction(ship, HF_HYPERDRIVE); }
int ShipHasGravitonic(uint16_t ship) { return ShipHasFunction(ship, HF_GRAVITONIC); }
int ShipHasScansAllWormholes(uint16_t ship) {
    return ShipHasFunction(ship, HF_SCANS_ALL_WORMHOLES);
}
int ShipHasGambling(uint16_t ship) { return ShipHasFunction(ship, HF_GAMBLING); }
int ShipHasAntiCloak(uint16_t ship) { return ShipHasFunction(ship, HF_ANTI_CLOAK); }
int ShipHasImperialAssault(uint16_t ship) { return ShipHasFunction(ship, HF_IMPERIAL_ASSAULT); }
int ShipHasChunneling(uint16_t ship) { return ShipHasFunction(ship, HF_CHUNNELING); }
int ShipHasRamscoop(uint16_t ship) { return ShipHasFunction(ship, HF_RAMSCOOP); }
int ShipHasFullBioscan(uint16_t ship) { return ShipHasFunction(ship, HF_FULL_BIOSCAN); }
int ShipHasAdvancedCloak(uint16_t ship) { return ShipHasFunction(ship, HF_ADVANCED_CLOAK); }
// Either kind of cloak will do. Both must be asked: by default hulls 29 and 31 have only the
// advanced one.
int ShipCanCloak(uint16_t ship) {
    return ShipHasFunction(ship, HF_CLOAK) || ShipHasFunction(ship, HF_ADVANCED_CLOAK);
}
// The full scan includes the plain one: default hull 84 has only the former and still passes.
int ShipCanBioscan(uint16_t ship) {
    return ShipHasFunction(ship, HF_BIOSCAN) || ShipHasFunction(ship, HF_FULL_BIOSCAN);
}
int ShipHasGloryDeviceLowDamage(uint16_t ship) {
    return ShipHasFunction(ship, HF_GLORY_DEVICE_LOW_DAMAGE);
}
int ShipHasGloryDeviceHighDamage(uint16_t ship) {
    return ShipHasFunction(ship, HF_GLORY_DEVICE_HIGH_DAMAGE);
}

// The number comes from the caller here, so it is checked before it indexes the masks.
int ShipHasHullFunction(uint16_t ship, uint16_t function) {
    KIT_REQUIRE(function < HullFunctionCount);
    return ShipHasFunction(ship, function);
}

}  // namespace hostkit
