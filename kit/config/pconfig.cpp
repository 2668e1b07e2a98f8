#include "kit/config/pconfig.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kit/config/cfgfile.h"
#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/message.h"
#include "kit/core/textscan.h"

namespace hostkit {

namespace {

constexpr const char* kConfigFileName = HostConfigFileName;
constexpr const char* kSectionName = HostConfigSection;
constexpr size_t kDefaultBufferSize = 1024;

// The order matters: a word's position modulo 2 is its truth value, so False and No (0 and 2) give
// 0, True and Yes (1 and 3) give 1.
constexpr const char* kBoolWords = "False True No Yes";
// The position is the stored value, so the order must not change. The leading capitals are the
// shortest abbreviation MatchKeyword accepts: "EN" and "ES" are told apart, while "E" alone
// matches nothing.
constexpr const char* kLanguageWords =
    "ENglish German French Spanish Italian Dutch Russian EStonian";
constexpr const char* kScoringWords = "None Compatible";

// Rows by a hash of their case-folded names, 1 + row index, 0 for an empty
// bucket; filled in table order, so a probe meets earlier rows first.
constexpr uint32_t kNameBuckets = 512;
// The first limit lets 1 + row index fit in a byte. The second keeps the index less than half
// full, so that a probe always meets an empty bucket and ends.
static_assert(ConfigParameterCount < 255 && ConfigParameterCount < kNameBuckets / 2);

struct ConfigState {
    HostConfigBlock* Target;  // the block the value parsers write
    int ConfigDefaultsMode;   // set while the defaults are applied
    uint8_t Assigned[ConfigParameterCount];
    uint8_t ByName[kNameBuckets];
};

ConfigState* State = nullptr;

void FreeConfigState() {
    KitFree(State);
    // Cleared so that a later GetState builds a new state instead of using freed memory.
    State = nullptr;
}

// Letters are folded before hashing because the lookup ignores case; otherwise two spellings of
// one name could start from different buckets.
uint32_t NameBucket(const char* name) {
    uint32_t h = 2166136261u;
    for (; *name; ++name) h = (h ^ static_cast<unsigned char>(FoldCase(*name))) * 16777619u;
    return h % kNameBuckets;
}

void IndexNames(ConfigState* state) {
    for (int index = 0; index < ConfigParameterCount; ++index) {
        uint32_t b = NameBucket(ConfigParameterTable[static_cast<size_t>(index)].Name);
        while (state->ByName[b]) b = (b + 1) % kNameBuckets;
        state->ByName[b] = static_cast<uint8_t>(index + 1);
    }
}

ConfigState* GetState() {
    if (!State) {
        State = static_cast<ConfigState*>(AllocZeroed(1, sizeof(ConfigState)));
        AddCleanupOnce(FreeConfigState);
        State->Target = HostConfig;
        IndexNames(State);
    }
    return State;
}

// The name tested is the table's own spelling, not the one in the file, so an exact comparison is
// enough.
bool IsObsolete(const char* name) {
    return strcmp(name, "RaceTaxRate") == 0 || strcmp(name, "ColonialFighterSweepRate") == 0 ||
           strcmp(name, "ColonialFighterSweepRange") == 0;
}

// The first byte of the row's values in the target block; a row of an unknown
// type or reaching past the block is a programming fault.
unsigned char* FieldOf(const ConfigParameter* row) {
    KIT_REQUIRE(row && row->Count >= 1);
    uint32_t width = ConfigValueWidth(row->Type);
    KIT_REQUIRE(width != 0);
    uint64_t end = row->Field + static_cast<uint64_t>(row->Count) * width;
    KIT_REQUIRE(end <= sizeof(HostConfigBlock));
    HostConfigBlock* target = GetState()->Target;
    KIT_REQUIRE(target);
    return reinterpret_cast<unsigned char*>(target) + row->Field;
}

// Copies bytes because a field is only a byte offset into the block and need not be aligned for
// its type. Element 3, for example, starts at byte 6.
void Store16(unsigned char* field, uint32_t element, uint16_t value) {
    memcpy(field + 2 * element, &value, sizeof value);
}

void Store32(unsigned char* field, uint32_t element, int32_t value) {
    memcpy(field + 4 * element, &value, sizeof value);
}

// Tokens are separated by runs of commas, blanks and tabs.
bool IsTokenDelimiter(char c) { return c == ',' || c == ' ' || c == '\t'; }

// Returns the next token and moves the cursor past it, writing a terminator over the delimiter.
// "5, 6" gives "5", then "6", then null; at the end the cursor stays put, so further calls give
// null again. A run of delimiters counts as one, so ",," does not make an empty element.
char* NextToken(char** cursor) {
    char* p = *cursor;
    while (IsTokenDelimiter(*p)) ++p;
    if (*p == '\0') {
        *cursor = p;
        return nullptr;
    }
    char* token = p;
    while (*p && !IsTokenDelimiter(*p)) ++p;
    if (*p) *p++ = '\0';
    *cursor = p;
    return token;
}

// Nothing more, or only a "#" comment, may follow the last value.
int CheckNothingMore(char** cursor) {
    // The values are already stored when this runs, so a refusal here does not undo them.
    char* extra = NextToken(cursor);
    if (extra && *extra != '#') {
        ReportError("%s: extraneous data beyond assignment", kConfigFileName);
        return 0;
    }
    return 1;
}

// Keyword `position` of a blank-separated list as a name ("ENglish" is
// "English"); the number itself for a position outside the list.
void KeywordName(const char* list, int32_t position, char* dest, size_t size) {
    const char* word = list;
    for (int32_t i = 0; i < position && *word; ++i) {
        while (*word && !IsWhiteSpace(*word)) ++word;
        while (IsWhiteSpace(*word)) ++word;
    }
    size_t length = 0;
    while (word[length] && !IsWhiteSpace(word[length])) ++length;
    // A position past the list leaves `word` at the terminator with length 0. A negative one never
    // enters the loop and would name the first keyword, so it is tested by itself.
    if (position < 0 || length == 0) {
        snprintf(dest, size, "%ld", long{position});
        return;
    }
    size_t n = 0;
    // Stops one short of `size` to leave room for the terminator; a longer name is cut.
    for (; n < length && n + 1 < size; ++n) {
        char c = word[n];
        dest[n] = n > 0 && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    dest[n] = '\0';
}

// Gives back 0 so that a parser can report and refuse in one return statement.
int NotEnoughElements() {
    ReportError("%s: not enough elements in assignment", kConfigFileName);
    return 0;
}

unsigned DigitValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    // Higher than every base in use, so any other character ends the digit loop.
    return 99;
}

// Sign, then hexadecimal after 0x, octal after 0, else decimal; saturates to
// the signed 32-bit range. False when any character is left over.
bool ConvertNumber(const char* token, long* result) {
    constexpr uint64_t kBeyond = 0x80000000u;  // magnitude of the 32-bit minimum
    const char* p = token;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    unsigned base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    } else if (p[0] == '0') {
        // The leading 0 is not skipped, so "0" alone still has a digit. "010" gives 8, while "08"
        // is refused because 8 is no octal digit.
        base = 8;
    }
    const char* digits = p;
    uint64_t magnitude = 0;
    for (unsigned d; (d = DigitValue(*p)) < base; ++p) {
        magnitude = magnitude * base + d;
        // Capping at each step keeps the next multiplication far inside 64 bits however many
        // digits follow. 3000000000 comes out as 2147483647, and -3000000000 as -2147483648.
        if (magnitude > kBeyond) magnitude = kBeyond;
    }
    // Refuses text without digits, such as "-" or "0x", and text with something left over, such as
    // "12a".
    if (p == digits || *p != '\0') return false;
    // Worked out in 64 bits so that a 32-bit long never overflows.
    int64_t signedValue = negative
                              ? -static_cast<int64_t>(magnitude)
                              : static_cast<int64_t>(magnitude < kBeyond ? magnitude : kBeyond - 1);
    *result = static_cast<long>(signedValue);
    return true;
}

// The type's own limits, with its message.
int CheckNumberType(uint32_t type, long value) {
    switch (type) {
        case CONFIG_UINT8:
            if (value < 0 || value > 255) {
                ReportError("%s: illegal 8-bit quantity '%ld'", kConfigFileName, value);
                return 0;
            }
            return 1;
        case CONFIG_UINT16:
            if (value < 0 || value > 65535) {
                ReportError("%s: illegal 16-bit unsigned quantity '%ld'", kConfigFileName, value);
                return 0;
            }
            return 1;
        case CONFIG_INT16:
            if (value < -32767 || value > 32767) {
                ReportError("%s: illegal 16-bit signed quantity '%ld'", kConfigFileName, value);
                return 0;
            }
            return 1;
        case CONFIG_INT32: return 1;
        default: KIT_ASSERT_FAIL();
    }
}

void StoreNumber(unsigned char* field, uint32_t type, uint32_t element, long value) {
    switch (type) {
        case CONFIG_UINT8: field[element] = static_cast<unsigned char>(value); break;
        case CONFIG_UINT16:
        case CONFIG_INT16: Store16(field, element, static_cast<uint16_t>(value)); break;
        default: Store32(field, element, static_cast<int32_t>(value)); break;
    }
}

// Shared by booleans and languages: keyword positions stored as 32 bits.
int ParseKeywordValue(const ConfigParameter* row, char* value, const char* list,
                      const char* message, int modulo) {
    unsigned char* field = FieldOf(row);
    char* cursor = value;
    int32_t first = 0;
    bool fillAll = false;
    // Arrays mostly repeat one word ("Yes,Yes,..."): a word equal to the one
    // before has its position.
    const char* lastToken = nullptr;
    int lastPosition = -1;
    for (uint32_t element = 0; element < row->Count; ++element) {
        if (!fillAll) {
            char* token = NextToken(&cursor);
            if (!token) {
                if (element != 1 || !row->FillFromOne) return NotEnoughElements();
                fillAll = true;
            } else {
                int position = lastToken && strcmp(token, lastToken) == 0
                                   ? lastPosition
                                   : MatchKeyword(token, list);
                lastToken = token;
                lastPosition = position;
                if (position < 0) {
                    ReportError(message, kConfigFileName, token);
                    return 0;
                }
                int32_t v = modulo ? position % modulo : position;
                if (element == 0) first = v;
                Store32(field, element, v);
                continue;
            }
        }
        Store32(field, element, first);
    }
    return CheckNothingMore(&cursor);
}

}  // namespace

// ---- Value parsers ---------------------------------------------------------

int ParseNumberValue(const ConfigParameter* row, char* value) {
    unsigned char* field = FieldOf(row);
    KIT_REQUIRE(value);
    char* cursor = value;
    long first = 0;
    bool fillAll = false;
    for (uint32_t element = 0; element < row->Count; ++element) {
        if (!fillAll) {
            char* token = NextToken(&cursor);
            if (!token) {
                if (element != 1) return NotEnoughElements();
                fillAll = true;
            } else {
                long number = 0;
                if (!ConvertNumber(token, &number)) {
                    ReportError("%s: illegal numeric value '%s'", kConfigFileName, token);
                    return 0;
                }
                if (!CheckNumberType(row->Type, number)) return 0;
                if (number < row->Minimum || number > row->Maximum) return 0;
                if (element == 0) first = number;
                StoreNumber(field, row->Type, element, number);
                continue;
            }
        }
        StoreNumber(field, row->Type, element, first);
    }
    return CheckNothingMore(&cursor);
}

int ParseBoolValue(const ConfigParameter* row, char* value) {
    KIT_REQUIRE(value);
    return ParseKeywordValue(row, value, kBoolWords, "%s: illegal boolean parameter '%s'", 2);
}

int ParseLanguageValue(const ConfigParameter* row, char* value) {
    KIT_REQUIRE(value);
    return ParseKeywordValue(row, value, kLanguageWords, "%s: illegal language '%s'", 0);
}

int ParseScoringValue(const ConfigParameter* row, char* value) {
    unsigned char* field = FieldOf(row);
    KIT_REQUIRE(value);
    char* cursor = value;
    for (uint32_t element = 0; element < row->Count; ++element) {
        char* token = NextToken(&cursor);
        if (!token) return NotEnoughElements();
        int position = MatchKeyword(token, kScoringWords);
        if (position < 0) {
            ReportError("%s: illegal scoring method '%s'", kConfigFileName, token);
            return 0;
        }
        Store16(field, element, static_cast<uint16_t>(position));
    }
    return CheckNothingMore(&cursor);
}

int ParseStringValue(const ConfigParameter* row, char* value) {
    unsigned char* field = FieldOf(row);
    KIT_REQUIRE(value);
    size_t room = row->Count - 1;
    size_t length = strlen(value);
    if (length > room) {
        ReportWarning("%s: assignment to '%s' exceeds string length", kConfigFileName, row->Name);
        length = room;
    }
    memset(field, 0, row->Count);
    memcpy(field, value, length);
    return 1;
}

// ---- Reading pconfig.src ---------------------------------------------------

namespace {

// Steps 2 to 5 of an assignment, for the row found at `index`.
int AssignRow(ConfigState* state, int index, char* value) {
    const ConfigParameter* row = &ConfigParameterTable[static_cast<size_t>(index)];
    if (!state->ConfigDefaultsMode && state->Assigned[index]) {
        ReportError("%s: Parameter '%s' is being assigned twice", kConfigFileName, row->Name);
        return 0;
    }
    state->Assigned[index] = 1;
    if (!state->ConfigDefaultsMode && IsObsolete(row->Name)) {
        ReportError("%s: the '%s' parameter is obsolete", kConfigFileName, row->Name);
        return 0;
    }
    switch (row->Type) {
        case CONFIG_UINT8:
        case CONFIG_UINT16:
        case CONFIG_INT16:
        case CONFIG_INT32: return ParseNumberValue(row, value);
        case CONFIG_BOOL: return ParseBoolValue(row, value);
        case CONFIG_LANGUAGE: return ParseLanguageValue(row, value);
        case CONFIG_SCORING: return ParseScoringValue(row, value);
        case CONFIG_STRING: return ParseStringValue(row, value);
        default: KIT_ASSERT_FAIL();
    }
}

}  // namespace

int FindConfigParameter(const char* name) {
    KIT_REQUIRE(name);
    ConfigState* state = GetState();
    for (uint32_t b = NameBucket(name); state->ByName[b]; b = (b + 1) % kNameBuckets) {
        int row = state->ByName[b] - 1;
        if (EqualIgnoringCase(name, ConfigParameterTable[static_cast<size_t>(row)].Name))
            return row;
    }
    return -1;
}

int AssignConfigParameter(const char* name, char* value, const char* /*line*/) {
    if (!name || !value) return 1;
    int index = FindConfigParameter(name);
    if (index < 0) {
        ReportError("%s: Parameter '%s' is not recognized", kConfigFileName, name);
        return 0;
    }
    return AssignRow(GetState(), index, value);
}

void ApplyConfigDefaults() {
    ConfigState* state = GetState();
    state->ConfigDefaultsMode = 1;
    char work[kDefaultBufferSize];
    // Row by row: the names are unique, so each row is the one its name finds.
    for (int index = 0; index < ConfigParameterCount; ++index) {
        const char* text = ConfigParameterTable[static_cast<size_t>(index)].DefaultText;
        size_t length = strnlen(text, sizeof work - 1);
        memcpy(work, text, length);
        work[length] = '\0';
        AssignRow(state, index, work);
    }
    memset(state->Assigned, 0, sizeof state->Assigned);
    state->ConfigDefaultsMode = 0;
}

int IsConfigParameterSet(int index) {
    if (index < 0 || index >= ConfigParameterCount) return 0;
    return GetState()->Assigned[index];
}

void LoadHostConfig() {
    FILE* file = OpenGameFile(kConfigFileName, FO_GAMEDIR);
    GetState()->Target = HostConfig;
    ApplyConfigDefaults();
    ParseConfigFile(file, kConfigFileName, kSectionName, 1, AssignConfigParameter);
    fclose(file);
}

unsigned LoadHostConfigReporting(LineDefectHandler report, void* context) {
    FILE* file = OpenGameFile(kConfigFileName, FO_GAMEDIR);
    GetState()->Target = HostConfig;
    ApplyConfigDefaults();
    unsigned defects = ParseConfigFileReporting(file, kConfigFileName, kSectionName, 1,
                                                AssignConfigParameter, report, context);
    fclose(file);
    return defects;
}

namespace {

void IgnoreDefect(void*, unsigned, const char*) {}

}  // namespace

int ReadHostConfigImage(const char* image, size_t size, HostConfigBlock* block, unsigned* defects,
                        LineDefectHandler report, void* context) {
    KIT_REQUIRE((image || size == 0) && block);
    if (defects) *defects = 0;
    ConfigState* state = GetState();
    HostConfigBlock* target = state->Target;
    uint8_t assigned[ConfigParameterCount];
    memcpy(assigned, state->Assigned, sizeof assigned);
    memset(block, 0, sizeof *block);
    state->Target = block;
    ApplyConfigDefaults();
    int read = 1;
    // An empty stream is not to be had from every C library.
    if (size > 0) {
        FILE* file = fmemopen(const_cast<char*>(image), size, "r");
        if (!file) {
            ReportError("%s: unable to read the text in memory: %s", kConfigFileName,
                        strerror(errno));
            read = 0;
        } else {
            unsigned count = ParseConfigFileReporting(file, kConfigFileName, kSectionName, 1,
                                                      AssignConfigParameter,
                                                      report ? report : IgnoreDefect, context);
            fclose(file);
            if (defects) *defects = count;
        }
    }
    state->Target = target;
    memcpy(state->Assigned, assigned, sizeof assigned);
    return read;
}

char* FormatConfigValue(int index, uint32_t element, char* dest, size_t size) {
    KIT_REQUIRE(dest && size > 0);
    dest[0] = '\0';
    if (index < 0 || index >= ConfigParameterCount) return dest;
    KIT_REQUIRE(HostConfig);
    return FormatConfigBlockValue(HostConfig, index, element, dest, size);
}

char* FormatConfigBlockValue(const HostConfigBlock* block, int index, uint32_t element, char* dest,
                             size_t size) {
    KIT_REQUIRE(block && dest && size > 0);
    dest[0] = '\0';
    if (index < 0 || index >= ConfigParameterCount) return dest;
    const ConfigParameter& row = ConfigParameterTable[static_cast<size_t>(index)];
    const unsigned char* field = reinterpret_cast<const unsigned char*>(block) + row.Field;
    if (row.Type == CONFIG_STRING) {
        if (element == 0)
            snprintf(dest, size, "%.*s",
                     static_cast<int>(strnlen(reinterpret_cast<const char*>(field), row.Count)),
                     reinterpret_cast<const char*>(field));
        return dest;
    }
    if (element >= row.Count) return dest;
    uint16_t u16 = 0;
    int32_t i32 = 0;
    switch (row.Type) {
        case CONFIG_UINT8: snprintf(dest, size, "%u", unsigned{field[element]}); break;
        case CONFIG_UINT16:
            memcpy(&u16, field + 2 * element, sizeof u16);
            snprintf(dest, size, "%u", unsigned{u16});
            break;
        case CONFIG_INT16:
            memcpy(&u16, field + 2 * element, sizeof u16);
            snprintf(dest, size, "%d", int{static_cast<int16_t>(u16)});
            break;
        case CONFIG_INT32:
            memcpy(&i32, field + 4 * element, sizeof i32);
            snprintf(dest, size, "%ld", long{i32});
            break;
        case CONFIG_BOOL:
            memcpy(&i32, field + 4 * element, sizeof i32);
            snprintf(dest, size, "%s", i32 ? "Yes" : "No");
            break;
        case CONFIG_LANGUAGE:
            memcpy(&i32, field + 4 * element, sizeof i32);
            KeywordName(kLanguageWords, i32, dest, size);
            break;
        case CONFIG_SCORING:
            memcpy(&u16, field + 2 * element, sizeof u16);
            KeywordName(kScoringWords, u16, dest, size);
            break;
        default: KIT_ASSERT_FAIL();
    }
    return dest;
}

// ---- Keywords and players --------------------------------------------------

int MatchKeyword(const char* word, const char* list) {
    KIT_REQUIRE(word && list);
    const char* keyword = list;
    for (int position = 0; *keyword; ++position) {
        size_t i = 0;
        bool lowerReached = false;
        while (word[i] && keyword[i] && !IsWhiteSpace(keyword[i]) &&
               FoldCase(word[i]) == FoldCase(keyword[i])) {
            if (IsLowerCase(keyword[i])) lowerReached = true;
            ++i;
        }
        // Only a word used up completely can match; "Yesterday" still has letters left after "Yes"
        // and fails.
        if (word[i] == '\0') {
            char next = keyword[i];
            if (next == '\0' || IsWhiteSpace(next) || lowerReached || IsLowerCase(next))
                return position;
        }
        while (*keyword && !IsWhiteSpace(*keyword)) ++keyword;
        // Steps over exactly one blank, so the list must separate keywords by single blanks; a
        // second one would count as a keyword and shift the later positions.
        if (*keyword) ++keyword;
    }
    return -1;
}

uint16_t GetPlayerRace(uint16_t player) {
    // Tested before the block is required, so a number outside 1 to 11 gives 0 even when no
    // configuration exists. PlayerRace is indexed by the player number itself, without subtracting
    // 1.
    if (player < 1 || player > 11) return 0;
    KIT_REQUIRE(HostConfig);
    return HostConfig->PlayerRace[player];
}

}  // namespace hostkit
