#include "kit/config/pconfedit.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kit/config/pconfig.h"
#include "kit/core/message.h"
#include "kit/core/textscan.h"

namespace hostkit {

namespace {

// The reader takes a physical line in pieces of at most this many bytes, each
// read as a line of its own.
constexpr size_t kPieceLimit = 254;
constexpr size_t kLineBuffer = kPieceLimit + 2;

// The reader's messages are the caller's to show: while the scratch copies
// are read they go neither to the console nor to the log.
class QuietReader {
public:
    QuietReader() : log_(LogFile) { LogFile = nullptr; }
    ~QuietReader() { LogFile = log_; }
    QuietReader(const QuietReader&) = delete;
    QuietReader& operator=(const QuietReader&) = delete;

    // The first captured message with `prefix` ("Error: ", "Warning: ") that
    // does not end in `skip`, without the prefix; null if there is none.
    const char* Find(const char* prefix, const char* skip, char* dest, size_t size) {
        size_t length = 0;
        const char* text = capture_.Ok() ? capture_.Text(&length) : nullptr;
        if (!text) return nullptr;
        size_t prefixLength = strlen(prefix);
        for (const char* line = text; *line;) {
            const char* end = strchr(line, '\n');
            size_t lineLength = end ? static_cast<size_t>(end - line) : strlen(line);
            bool skipped = skip && lineLength >= strlen(skip) &&
                           memcmp(line + lineLength - strlen(skip), skip, strlen(skip)) == 0;
            if (lineLength > prefixLength && memcmp(line, prefix, prefixLength) == 0 && !skipped) {
                snprintf(dest, size, "%.*s", static_cast<int>(lineLength - prefixLength),
                         line + prefixLength);
                return dest;
            }
            if (!end) break;
            line = end + 1;
        }
        return nullptr;
    }

private:
    FILE* log_;
    MessageCapture capture_;
};

// One line as the reader's buffer holds it, and where it stands in the image.
struct ScanLine {
    size_t Start;      // its first byte
    size_t End;        // past its last byte (its line feed, if it has one)
    size_t LineStart;  // first byte of the physical line it is a piece of
    uint32_t Number;   // as the reader counts
    char Text[kLineBuffer];
};

// The next line from `*offset` as the reader's fgets takes it: up to and
// including a line feed, at most kPieceLimit bytes. False at the end.
bool NextLine(const char* image, size_t size, size_t* offset, ScanLine* line) {
    if (*offset >= size) return false;
    size_t start = *offset;
    size_t end = start;
    while (end < size && end - start < kPieceLimit) {
        if (image[end++] == '\n') break;
    }
    bool newLine = start == 0 || image[start - 1] == '\n';
    line->LineStart = newLine ? start : line->LineStart;
    line->Start = start;
    line->End = end;
    ++line->Number;
    memset(line->Text, 0, sizeof line->Text);
    memcpy(line->Text, image + start, end - start);
    *offset = end;
    return true;
}

// Where the parameter stands in the image and where a new line would go.
struct Layout {
    int Found;          // the section assigns the parameter
    ScanLine Winner;    // that line, when found
    size_t ValueStart;  // its value text, as trimmed by the reader
    size_t ValueEnd;
    size_t InsertAt;  // where an added line goes: a line start, or the end
    char LineEnd[3];  // "\r\n" or "\n": how the file ends its first line
};

void Locate(const char* image, size_t size, const char* paramName, Layout* layout) {
    memset(layout, 0, sizeof *layout);
    snprintf(layout->LineEnd, sizeof layout->LineEnd, "\n");
    const char* feed = size ? static_cast<const char*>(memchr(image, '\n', size)) : nullptr;
    if (feed && feed > image && feed[-1] == '\r')
        snprintf(layout->LineEnd, sizeof layout->LineEnd, "\r\n");

    int inSection = 1;
    int anchored = 0;       // a line of the section to add after was seen
    int leftStart = 0;      // the lines before any marker have ended
    size_t anchorLine = 0;  // first byte of that line's physical line
    size_t leaveAt = size;
    size_t offset = 0;
    ScanLine line{};
    while (NextLine(image, size, &offset, &line)) {
        char* text = nullptr;
        TextLineKind kind = ClassifyLine(line.Text, &text);
        if (kind == LINE_SECTION) {
            size_t length = 0;
            const char* word = SectionWord(text, 1, &length);
            if (length == 0) continue;
            int enters = EqualIgnoringCase(word, length, HostConfigSection) ? 1 : 0;
            if (enters) {
                anchored = 1;
                anchorLine = line.LineStart;
            } else if (inSection && !anchored && !leftStart) {
                leftStart = 1;
                leaveAt = line.LineStart;
            }
            inSection = enters;
            continue;
        }
        if (kind != LINE_ASSIGNMENT || !inSection) continue;
        anchored = 1;
        anchorLine = line.LineStart;
        char* name = nullptr;
        char* value = nullptr;
        if (layout->Found || SplitAssignment(text, &name, &value) != SPLIT_OK ||
            !EqualIgnoringCase(name, paramName))
            continue;
        layout->Found = 1;
        layout->Winner = line;
        layout->ValueStart = line.Start + static_cast<size_t>(value - line.Text);
        layout->ValueEnd = layout->ValueStart + strlen(value);
    }

    if (!anchored) {
        layout->InsertAt = leftStart ? leaveAt : size;
        return;
    }
    const char* end = static_cast<const char*>(memchr(image + anchorLine, '\n', size - anchorLine));
    layout->InsertAt = end ? static_cast<size_t>(end - image) + 1 : size;
}

// Where the physical line of `start` ends: at its line end, and past it.
void PhysicalLineEnd(const char* image, size_t size, size_t start, size_t* contentEnd,
                     size_t* end) {
    const char* feed = static_cast<const char*>(memchr(image + start, '\n', size - start));
    if (!feed) {
        *contentEnd = *end = size;
        return;
    }
    *end = static_cast<size_t>(feed - image) + 1;
    *contentEnd = *end - 1;
    if (*contentEnd > start && image[*contentEnd - 1] == '\r') --*contentEnd;
}

bool IsTokenDelimiter(char c) { return c == ',' || c == ' ' || c == '\t'; }

// The end of the values in `text`: a "#" token after the first one is a
// comment the parsers pass over, and it stays with what follows it.
size_t ValuesLength(const char* text, size_t length) {
    for (size_t i = 1; i < length; ++i) {
        if (text[i] != '#' || !IsTokenDelimiter(text[i - 1])) continue;
        size_t end = i;
        while (end > 0 && IsTokenDelimiter(text[end - 1])) --end;
        return end;
    }
    return length;
}

// Row `index` of `block` in the file's syntax: every value, or the first
// alone, joined by ", ".
void FormatValues(const HostConfigBlock* block, int index, bool all, char* dest, size_t size) {
    const ConfigParameter& row = ConfigParameterTable[static_cast<size_t>(index)];
    uint32_t count = row.Type == CONFIG_STRING || !all ? 1 : row.Count;
    size_t used = 0;
    dest[0] = '\0';
    for (uint32_t element = 0; element < count && used + 1 < size; ++element) {
        if (element > 0) used += static_cast<size_t>(snprintf(dest + used, size - used, ", "));
        if (used + 1 >= size) break;
        FormatConfigBlockValue(block, index, element, dest + used, size - used);
        used += strlen(dest + used);
    }
}

bool AllValuesEqual(const HostConfigBlock* block, int index) {
    const ConfigParameter& row = ConfigParameterTable[static_cast<size_t>(index)];
    if (row.Type == CONFIG_STRING) return true;
    size_t width = ConfigValueWidth(row.Type);
    const unsigned char* field = reinterpret_cast<const unsigned char*>(block) + row.Field;
    for (uint32_t element = 1; element < row.Count; ++element)
        if (memcmp(field, field + element * width, width) != 0) return false;
    return true;
}

size_t FieldBytes(const ConfigParameter& row) { return row.Count * ConfigValueWidth(row.Type); }

// Parameter by parameter: the bytes between members are no value.
bool SameValues(const HostConfigBlock* a, const HostConfigBlock* b) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    for (const ConfigParameter& row : ConfigParameterTable) {
        if (memcmp(x + row.Field, y + row.Field, FieldBytes(row)) != 0) return false;
    }
    return true;
}

// `length` bytes of `text` without the white space around them.
const char* Trim(const char* text, size_t* length) {
    size_t n = strlen(text);
    while (n > 0 && IsWhiteSpace(*text)) ++text, --n;
    while (n > 0 && IsWhiteSpace(text[n - 1])) --n;
    *length = n;
    return text;
}

// The value alone, on a line of its own, read as the reader reads it; the
// reader's refusal into `why`.
bool ParseValueAlone(int index, const char* value, size_t length, HostConfigBlock* block, char* why,
                     size_t whySize) {
    const ConfigParameter& row = ConfigParameterTable[static_cast<size_t>(index)];
    char line[kLineBuffer + 1];
    int n = snprintf(line, sizeof line, "%s = %.*s\n", row.Name, static_cast<int>(length), value);
    if (n < 1 || static_cast<size_t>(n) - 1 > kPieceLimit) {
        FormatReason(why, whySize, "%s: the value for '%s' is longer than a line of the file holds",
                     HostConfigFileName, row.Name);
        return false;
    }
    QuietReader quiet;
    unsigned defects = 0;
    char message[320];
    if (!ReadHostConfigImage(line, static_cast<size_t>(n), block, &defects, nullptr, nullptr)) {
        const char* found = quiet.Find("Error: ", nullptr, message, sizeof message);
        FormatReason(why, whySize, "%s", found ? found : "pconfig.src: unable to read the value");
        return false;
    }
    if (defects > 0) {
        // A number outside the row's range is the one refusal without a
        // message of its own.
        if (quiet.Find("Error: ", "parameter error at line 1", message, sizeof message))
            FormatReason(why, whySize, "%s", message);
        else
            FormatReason(why, whySize, "%s: the value for '%s' is outside %ld to %ld",
                         HostConfigFileName, row.Name, long{row.Minimum}, long{row.Maximum});
        return false;
    }
    // The reader cuts a text too long for its field; written, it would not
    // read back as given.
    if (quiet.Find("Warning: ", nullptr, message, sizeof message)) {
        FormatReason(why, whySize, "%s", message);
        return false;
    }
    return true;
}

bool ReadQuietly(const char* image, size_t size, HostConfigBlock* block, unsigned* defects,
                 char* why, size_t whySize) {
    QuietReader quiet;
    if (ReadHostConfigImage(image, size, block, defects, nullptr, nullptr)) return true;
    char message[320];
    const char* found = quiet.Find("Error: ", nullptr, message, sizeof message);
    FormatReason(why, whySize, "%s", found ? found : "pconfig.src: unable to read the file's text");
    return false;
}

// The image with bytes [from, to) replaced by `insert` (`length` bytes); in
// `edit`, from AllocZeroed.
void Splice(const char* image, size_t size, size_t from, size_t to, const char* insert,
            size_t length, ConfigImageEdit* edit) {
    edit->Size = size - (to - from) + length;
    edit->Image = static_cast<char*>(AllocZeroed(edit->Size + 1, 1));
    if (from) memcpy(edit->Image, image, from);
    if (length) memcpy(edit->Image + from, insert, length);
    if (size > to) memcpy(edit->Image + from + length, image + to, size - to);
}

struct EditPlan {
    const char* Image;
    size_t Size;
    int Index;
    const Layout* Where;
    size_t KeepFrom;  // of a replaced line: the first byte after the values
};

// Builds the image with `values` written; false (with `why`) when the line
// would be longer than the reader takes at once.
bool Compose(const EditPlan& plan, const char* values, ConfigImageEdit* edit, char* why,
             size_t whySize) {
    const ConfigParameter& row = ConfigParameterTable[static_cast<size_t>(plan.Index)];
    const Layout& where = *plan.Where;
    size_t valuesLength = strlen(values);
    if (where.Found) {
        size_t contentEnd = 0, end = 0;
        PhysicalLineEnd(plan.Image, plan.Size, where.Winner.LineStart, &contentEnd, &end);
        size_t lineLength = (where.ValueStart - where.Winner.LineStart) + valuesLength +
                            (contentEnd - plan.KeepFrom);
        if (lineLength > kPieceLimit) {
            FormatReason(why, whySize,
                         "%s: the line setting '%s' would be longer than %zu characters",
                         HostConfigFileName, row.Name, kPieceLimit);
            return false;
        }
        Splice(plan.Image, plan.Size, where.ValueStart, plan.KeepFrom, values, valuesLength, edit);
        return true;
    }
    char line[2 * kLineBuffer];
    bool needsEnd =
        where.InsertAt == plan.Size && plan.Size > 0 && plan.Image[plan.Size - 1] != '\n';
    int prefix = snprintf(line, sizeof line, "%s", needsEnd ? where.LineEnd : "");
    int n = snprintf(line + prefix, sizeof line - static_cast<size_t>(prefix), "%s = %s", row.Name,
                     values);
    if (n < 0 || static_cast<size_t>(n) > kPieceLimit) {
        FormatReason(why, whySize, "%s: the line setting '%s' would be longer than %zu characters",
                     HostConfigFileName, row.Name, kPieceLimit);
        return false;
    }
    snprintf(line + prefix + n, sizeof line - static_cast<size_t>(prefix + n), "%s", where.LineEnd);
    Splice(plan.Image, plan.Size, where.InsertAt, where.InsertAt, line, strlen(line), edit);
    return true;
}

}  // namespace

void FreeConfigImageEdit(ConfigImageEdit* edit) {
    if (!edit) return;
    KitFree(edit->Image);
    memset(edit, 0, sizeof *edit);
}

int EditConfigImage(const char* image, size_t size, const char* name, const char* value,
                    ConfigImageEdit* edit, char* why, size_t whySize) {
    KIT_REQUIRE((image || size == 0) && name && value && edit);
    memset(edit, 0, sizeof *edit);
    if (why && whySize) why[0] = '\0';
    if (!image) image = "";

    size_t nameLength = 0;
    const char* trimmedName = Trim(name, &nameLength);
    char wanted[kLineBuffer];
    snprintf(wanted, sizeof wanted, "%.*s", static_cast<int>(nameLength), trimmedName);
    int index = nameLength < sizeof wanted ? FindConfigParameter(wanted) : -1;
    if (index < 0) {
        FormatReason(why, whySize, "%s: Parameter '%s' is not recognized", HostConfigFileName,
                     name);
        return 0;
    }
    const ConfigParameter& row = ConfigParameterTable[static_cast<size_t>(index)];
    if (strpbrk(value, "\r\n")) {
        FormatReason(why, whySize, "%s: the value for '%s' holds a line end", HostConfigFileName,
                     row.Name);
        return 0;
    }
    size_t valueLength = 0;
    const char* trimmedValue = Trim(value, &valueLength);
    if (valueLength == 0) {
        FormatReason(why, whySize, "%s: no value given for '%s'", HostConfigFileName, row.Name);
        return 0;
    }

    // What the value alone gives, and what the old image gives: the new image
    // must give the latter with this row taken from the former.
    HostConfigBlock* blocks =
        static_cast<HostConfigBlock*>(AllocZeroed(3, sizeof(HostConfigBlock)));
    HostConfigBlock* alone = &blocks[0];
    HostConfigBlock* wantBlock = &blocks[1];
    HostConfigBlock* readBack = &blocks[2];
    unsigned oldDefects = 0;
    int ok = ParseValueAlone(index, trimmedValue, valueLength, alone, why, whySize) &&
             ReadQuietly(image, size, wantBlock, &oldDefects, why, whySize);
    Layout where{};
    EditPlan plan{image, size, index, &where, 0};
    if (ok) {
        memcpy(reinterpret_cast<unsigned char*>(wantBlock) + row.Field,
               reinterpret_cast<const unsigned char*>(alone) + row.Field, FieldBytes(row));
        Locate(image, size, row.Name, &where);
    }
    if (ok && where.Found) {
        size_t contentEnd = 0, end = 0;
        PhysicalLineEnd(image, size, where.Winner.LineStart, &contentEnd, &end);
        if (where.Winner.Start != where.Winner.LineStart || contentEnd > where.Winner.End) {
            FormatReason(why, whySize, "%s: line %u, which sets '%s', is too long to edit in place",
                         HostConfigFileName, where.Winner.Number, row.Name);
            ok = 0;
        }
        size_t length = where.ValueEnd - where.ValueStart;
        plan.KeepFrom =
            where.ValueStart +
            (row.Type == CONFIG_STRING ? length : ValuesLength(image + where.ValueStart, length));
    }

    // One value standing for all where the reader takes it so, else every
    // value: whichever reads back as wanted first.
    for (int all = AllValuesEqual(alone, index) ? 0 : 1; ok && all < 2 && !edit->Image; ++all) {
        if (row.Count == 1 && all) break;
        char values[sizeof edit->Value];
        FormatValues(alone, index, all != 0, values, sizeof values);
        ConfigImageEdit candidate{};
        if (!Compose(plan, values, &candidate, why, whySize)) continue;
        unsigned newDefects = 0;
        Layout written{};
        Locate(candidate.Image, candidate.Size, row.Name, &written);
        if (!ReadQuietly(candidate.Image, candidate.Size, readBack, &newDefects, why, whySize)) {
            FreeConfigImageEdit(&candidate);
        } else if (!written.Found || newDefects > oldDefects || !SameValues(readBack, wantBlock)) {
            FormatReason(why, whySize,
                         "%s: '%s' cannot be written so that the file reads back as set",
                         HostConfigFileName, row.Name);
            FreeConfigImageEdit(&candidate);
        } else {
            *edit = candidate;
            edit->Line = written.Winner.Number;
            snprintf(edit->Value, sizeof edit->Value, "%s", values);
        }
    }
    KitFree(blocks);
    if (!edit->Image) return 0;
    edit->Added = where.Found ? 0 : 1;
    if (why && whySize) why[0] = '\0';
    return 1;
}

int ReadConfigImageValue(const char* image, size_t size, const char* name, char* dest,
                         size_t destSize, char* why, size_t whySize) {
    KIT_REQUIRE((image || size == 0) && name && dest && destSize > 0);
    dest[0] = '\0';
    int index = FindConfigParameter(name);
    if (index < 0) {
        FormatReason(why, whySize, "%s: Parameter '%s' is not recognized", HostConfigFileName,
                     name);
        return 0;
    }
    HostConfigBlock* block = static_cast<HostConfigBlock*>(AllocZeroed(1, sizeof *block));
    int ok = ReadQuietly(image ? image : "", size, block, nullptr, why, whySize) ? 1 : 0;
    if (ok) FormatValues(block, index, true, dest, destSize);
    KitFree(block);
    return ok;
}

}  // namespace hostkit
