/*
 * Holds a table of up to 100 wormholes in memory, filled from a text file and then read or changed
 * by index. Loading scans a line into a record, checks its ranges and appends it; a refused line
 * is reported and skipped, so the lines after it still count. The table pointer and its count are
 * one shared state: the table is allocated on first use, and freeing it resets both. Getters
 * demand a slot with a Mass, setters only an index below the count, because a new slot starts with
 * Mass 0 and is filled through the setters.
 */
#include "kit/ext/worm.h"

#include <cstdio>
#include <cstdlib>

#include "kit/config/pconfig.h"
#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/limits.h"
#include "kit/core/message.h"
#include "kit/core/textscan.h"

namespace hostkit {

namespace {

constexpr const char* kFileName = "wormhole.txt";
constexpr uint16_t kMaxWormholes = 100;
constexpr int kLineBufferSize = 512;
// fgets is given this plus one for the terminator, 511, which must not exceed kLineBufferSize.
constexpr int kLinePiece = 510;  // characters per read
constexpr int kLineValues = 10;
constexpr int kStabilityValue = 5;  // the only real number of a line
// X1 to Stability must be present; the four values after them have defaults.
constexpr int kLeastValues = 6;

struct WormholeTable {
    WormholeRecord Slots[kMaxWormholes];
};

WormholeTable* Wormholes = nullptr;
uint16_t Count = 0;

// The pointer holds until FreeWormholes; the next call after that allocates a new, empty table.
WormholeRecord* Table() {
    if (!Wormholes) {
        Wormholes = static_cast<WormholeTable*>(AllocZeroed(1, sizeof(WormholeTable)));
        Count = 0;
        AddCleanupOnce(FreeWormholes);
    }
    return Wormholes->Slots;
}

// For the getters: a cleared slot still lies below Count, so the index alone does not show that it
// holds a wormhole.
const WormholeRecord& UsedSlot(uint16_t index) {
    const WormholeRecord* slots = Table();
    KIT_REQUIRE(index < Count && slots[index].Mass != 0);
    return slots[index];
}

// For the setters: a Mass is not required here, or a slot fresh from NewWormhole could never be
// filled.
WormholeRecord& SettableSlot(uint16_t index) {
    WormholeRecord* slots = Table();
    KIT_REQUIRE(index < Count);
    return slots[index];
}

// The member pointer lets the eight coordinate setters share one check. The value is unsigned, so
// an upper bound is enough.
void SetCoordinate(uint16_t index, uint16_t WormholeRecord::*field, uint16_t value) {
    WormholeRecord& slot = SettableSlot(index);
    KIT_REQUIRE(value <= MaxCoordinate);
    slot.*field = value;
}

// ---- Line scanning ---------------------------------------------------------
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal integer as "%d" takes it. The value saturates far beyond 16
// bits, so an oversized number never overflows and is still seen as too big.
bool ScanInteger(const char*& text, long* value) {
    // Works on a copy, so a failed scan leaves `text` where it was.
    const char* p = text;
    while (IsWhiteSpace(*p)) ++p;  // as formatted input skips it before every number
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (!IsDigit(*p)) return false;
    long v = 0;
    for (; IsDigit(*p); ++p) {
        // Further digits are passed over once v reaches 1000000, so v stays below 10000000:
        // "12345678" gives 1234567, and the scan still ends behind the whole number.
        if (v < 1000000) v = v * 10 + (*p - '0');
    }
    *value = negative ? -v : v;
    text = p;
    return true;
}

// Digits with at most one point, and white space or the end after them.
bool IsPlainDecimal(const char* p) {
    if (*p == '-' || *p == '+') ++p;
    bool digits = false;
    bool point = false;
    // "5." and ".5" pass; "." has no digit, "1.2.3" stops at its second point and "1e3" at the e,
    // so these three fail.
    for (;; ++p) {
        if (IsDigit(*p)) {
            digits = true;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            return digits && (*p == '\0' || IsWhiteSpace(*p));
        }
    }
}

// A real number as "%f" takes it. A plain decimal, by far the usual, is
// converted directly, which gives the same value; anything else (exponents,
// hexadecimal, infinities) goes to the formatted input.
bool ScanReal(const char*& text, float* value) {
    const char* p = text;
    while (IsWhiteSpace(*p)) ++p;
    if (IsPlainDecimal(p)) {
        char* end = nullptr;
        float v = strtof(p, &end);
        if (end != p) {
            *value = v;
            text = end;
            return true;
        }
    }
    // %n stores how many characters were taken and is not part of the return value, so success is
    // 1.
    int used = 0;
    if (sscanf(text, "%f%n", value, &used) != 1) return false;
    text += used;
    return true;
}

// Must be asked before the numbers are cast to 16 bits: 65537 would turn into 1 and pass as a
// coordinate.
bool FitsIn16Bits(long v) { return v >= INT16_MIN && v <= INT16_MAX; }

enum LineResult { LINE_TAKEN, LINE_FORMAT_ERROR, LINE_PARAMETER_ERROR };

// Scans "%hd %hd %hd %hd %hd %f %hd %hd %hd %hd": the count of values
// converted before the first that does not convert decides the defaults.
LineResult ScanWormhole(const char* text, WormholeRecord* rec) {
    long numbers[kLineValues] = {};
    float stability = 0;
    int n = 0;
    for (; n < kLineValues; ++n) {
        bool converted =
            n == kStabilityValue ? ScanReal(text, &stability) : ScanInteger(text, &numbers[n]);
        if (!converted) break;
    }
    // Text that stops the scan after six values is no error: "10 20 30 40 500 50 abc" is taken,
    // with the second positions defaulted.
    if (n < kLeastValues) return LINE_FORMAT_ERROR;

    bool fits = true;
    for (int i = 0; i < n; ++i) {
        if (i != kStabilityValue && !FitsIn16Bits(numbers[i])) fits = false;
    }
    // Missing second positions repeat the first ones.
    if (n < 7) numbers[6] = numbers[0];
    // The tests are independent: with seven values X3 keeps its own number and Y3, X4 and Y4 fall
    // back to Y1, X2 and Y2.
    if (n < 8) numbers[7] = numbers[1];
    if (n < 9) numbers[8] = numbers[2];
    if (n < 10) numbers[9] = numbers[3];

    *rec = WormholeRecord{};
    rec->X1 = static_cast<uint16_t>(numbers[0]);
    rec->Y1 = static_cast<uint16_t>(numbers[1]);
    rec->X2 = static_cast<uint16_t>(numbers[2]);
    rec->Y2 = static_cast<uint16_t>(numbers[3]);
    rec->Mass = static_cast<int16_t>(static_cast<uint16_t>(numbers[4]));
    rec->Stability = stability;
    rec->X3 = static_cast<uint16_t>(numbers[6]);
    rec->Y3 = static_cast<uint16_t>(numbers[7]);
    rec->X4 = static_cast<uint16_t>(numbers[8]);
    rec->Y4 = static_cast<uint16_t>(numbers[9]);

    // Negative coordinates are caught here: -1 fits in 16 bits, is stored as 65535 and exceeds
    // MaxCoordinate.
    const uint16_t coordinates[] = {rec->X1, rec->Y1, rec->X2, rec->Y2,
                                    rec->X3, rec->Y3, rec->X4, rec->Y4};
    for (uint16_t c : coordinates) {
        if (c > MaxCoordinate) fits = false;
    }
    // Written so that a NaN fails as well.
    bool stable = rec->Stability >= 0.0f && rec->Stability <= 100.0f;
    // Mass 0 is refused because it would mark the stored slot as free; a negative Mass is
    // accepted.
    if (!fits || rec->Mass == 0 || !stable) return LINE_PARAMETER_ERROR;
    return LINE_TAKEN;
}

// Where LoadWormholesReporting sends each refused line besides the message.
LineDefectHandler LineReport = nullptr;
void* LineReportContext = nullptr;

// Declared apart from the definition because GCC takes no attribute behind the declarator of a
// definition. The 0 says that there are no variable arguments to check; `format` must hold exactly
// one %u.
void RefuseLine(const char* format, uint16_t lineNumber) __attribute__((format(printf, 1, 0)));
void RefuseLine(const char* format, uint16_t lineNumber) {
    char message[96];
    snprintf(message, sizeof message, format, unsigned{lineNumber});
    ReportError("%s", message);
    if (LineReport) LineReport(LineReportContext, lineNumber, message);
}

// Runs after a normal load and is also registered as the restart reset, for a load that does not
// come back.
void ForgetLineReport() {
    LineReport = nullptr;
    LineReportContext = nullptr;
}

bool IsEmptyOrComment(const char* line) {
    while (*line == ' ' || *line == '\t') ++line;
    return *line == '\0' || *line == '\r' || *line == '\n' || *line == '#' || *line == ';';
}

}  // namespace

int LoadWormholes() {
    KIT_REQUIRE(HostConfig);
    if (!HostConfig->AllowWormholes) return 1;
    // This first open only finds out whether the file is there, since its absence is no error. The
    // second one, without FO_OPTIONAL, reads it as text.
    FILE* probe = OpenGameFile(kFileName, FO_GAMEDIR | FO_OPTIONAL);
    if (!probe) {
        if (WarnMissingOptionalFiles)
            ReportWarning("Wormholes are enabled but no wormhole input file found");
        return 1;
    }
    fclose(probe);
    WormholeRecord* slots = Table();

    FILE* f = OpenGameFile(kFileName, FO_GAMEDIR | FO_TEXT);
    int result = 1;
    uint16_t lineNumber = 0;
    char line[kLineBufferSize];
    // A line longer than a piece goes on in the next piece, which counts as
    // a line of its own.
    while (fgets(line, kLinePiece + 1, f)) {
        // Counted before the skip, so comments and empty lines count too and the reported number
        // matches the file.
        ++lineNumber;
        if (IsEmptyOrComment(line)) continue;
        WormholeRecord rec;
        switch (ScanWormhole(line, &rec)) {
            case LINE_FORMAT_ERROR:
                RefuseLine("Format error in wormhole file at line %u -- wormhole ignored",
                           lineNumber);
                result = 0;
                // Continues the while loop, not the switch, so the append below is skipped.
                continue;
            case LINE_PARAMETER_ERROR:
                RefuseLine("Wormhole parameter error at line %u -- wormhole ignored", lineNumber);
                result = 0;
                continue;
            case LINE_TAKEN: break;
        }
        // Tested after the scan, so a malformed line gets its own message even when the table is
        // full, and reading goes on to the end of the file.
        if (Count >= kMaxWormholes) {
            RefuseLine("Too many wormholes at line %u -- wormhole ignored", lineNumber);
            result = 0;
        } else {
            slots[Count++] = rec;
        }
    }
    // fgets returns null both at the end and on an error; the stream must be asked before it is
    // closed.
    bool readError = ferror(f) || !feof(f);
    fclose(f);
    if (readError) FatalError("Error in reading '%s'\n", kFileName);
    return result;
}

int LoadWormholesReporting(LineDefectHandler report, void* context) {
    KIT_REQUIRE(report);
    LineReport = report;
    LineReportContext = context;
    // The handler must not outlive this call, a fatal end included.
    AddRestartReset(ForgetLineReport);
    int result = LoadWormholes();
    ForgetLineReport();
    return result;
}

void FreeWormholes() {
    KitFree(Wormholes);
    Wormholes = nullptr;
    Count = 0;
}

uint16_t WormholeCount() { return Count; }

uint16_t WormholeX1(uint16_t index) { return UsedSlot(index).X1; }
uint16_t WormholeY1(uint16_t index) { return UsedSlot(index).Y1; }
uint16_t WormholeX2(uint16_t index) { return UsedSlot(index).X2; }
uint16_t WormholeY2(uint16_t index) { return UsedSlot(index).Y2; }
uint16_t WormholeX3(uint16_t index) { return UsedSlot(index).X3; }
uint16_t WormholeY3(uint16_t index) { return UsedSlot(index).Y3; }
uint16_t WormholeX4(uint16_t index) { return UsedSlot(index).X4; }
uint16_t WormholeY4(uint16_t index) { return UsedSlot(index).Y4; }

int16_t WormholeMass(uint16_t index) { return UsedSlot(index).Mass; }

float WormholeStability(uint16_t index) { return UsedSlot(index).Stability; }

// The first bound that holds decides, and bounds are inclusive: 30 gives 2, 30.5 gives 3.
int WormholeStabilityClass(uint16_t index) {
    float s = UsedSlot(index).Stability;
    if (s <= 5) return 0;
    if (s <= 15) return 1;
    if (s <= 30) return 2;
    if (s <= 50) return 3;
    if (s <= 80) return 4;
    return 5;
}

void SetWormholeX1(uint16_t index, uint16_t value) {
    SetCoordinate(index, &WormholeRecord::X1, value);
}
void SetWormholeY1(uint16_t index, uint16_t value) {
    SetCoordinate(index, &WormholeRecord::Y1, value);
}
void SetWormholeX2(uint16_t index, uint16_t value) {
    SetCoordinate(index, &WormholeRecord::X2, value);
}
void SetWormholeY2(uint16_t index, uint16_t value) {
    SetCoordinate(index, &WormholeRecord::Y2, value);
}
void SetWormholeX3(uint16_t index, uint16_t value) {
    SetCoordinate(index, &WormholeRecord::X3, value);
}
void SetWormholeY3(uint16_t index, uint16_t value) {
    SetCoordinate(index, &WormholeRecord::Y3, value);
}
void SetWormholeX4(uint16_t index, uint16_t value) {
    SetCoordinate(index, &WormholeRecord::X4, value);
}
void SetWormholeY4(uint16_t index, uint16_t value) {
    SetCoordinate(index, &WormholeRecord::Y4, value);
}

// Refusing 0 keeps a setter from freeing a slot by accident; ClearWormhole does that.
void SetWormholeMass(uint16_t index, int16_t value) {
    WormholeRecord& slot = SettableSlot(index);
    KIT_REQUIRE(value != 0);
    slot.Mass = value;
}

void SetWormholeStability(uint16_t index, float value) {
    WormholeRecord& slot = SettableSlot(index);
    // Both comparisons are false for a NaN, so it is refused as well.
    KIT_REQUIRE(value >= 0.0f && value <= 100.0f);
    slot.Stability = value;
}

// A slot is not claimed until its Mass is set. With three used slots and none free, the first call
// returns 3 and raises Count to 4; a second call before SetWormholeMass finds slot 3 with Mass 0
// and returns 3 again.
uint16_t NewWormhole() {
    WormholeRecord* slots = Table();
    for (uint16_t i = 0; i < Count; ++i) {
        if (slots[i].Mass == 0) return i;
    }
    if (Count >= kMaxWormholes) return 0;
    slots[Count] = WormholeRecord{};
    return Count++;
}

// Makes the same search as NewWormhole without taking a slot, which tells its 0 for "full" from
// its 0 for slot 0.
int IsWormholeTableFull() {
    const WormholeRecord* slots = Table();
    if (Count < kMaxWormholes) return 0;
    for (uint16_t i = 0; i < Count; ++i) {
        if (slots[i].Mass == 0) return 0;
    }
    return 1;
}

// The zero Mass frees the slot; no other record moves, so the indices callers hold stay right.
void ClearWormhole(uint16_t index) { SettableSlot(index) = WormholeRecord{}; }

}  // namespace hostkit
