#include "kit/config/cfgfile.h"

#include <cstring>

#include "kit/core/gamefile.h"
#include "kit/core/message.h"

namespace {

constexpr size_t kLineSize = 256;
constexpr int kReadLimit = 255;  // so at most 254 characters of a line at once

bool IsMarkerDelimiter(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

char FoldCase(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameIgnoringCase(const char* text, size_t length, const char* name) {
    for (size_t i = 0; i < length; ++i) {
        if (name[i] == '\0' || FoldCase(text[i]) != FoldCase(name[i])) return false;
    }
    return name[length] == '\0';
}

// A marker naming a section sets the state; a bare "%" leaves it.
void ApplySectionMarker(const char* afterPercent, const char* sectionName, int* inSection) {
    const char* token = afterPercent;
    while (IsMarkerDelimiter(*token)) ++token;
    size_t length = 0;
    while (token[length] != '\0' && !IsMarkerDelimiter(token[length])) ++length;
    if (length == 0) return;
    *inSection = SameIgnoringCase(token, length, sectionName) ? 1 : 0;
}

}  // namespace

void ParseConfigFile(FILE* file, const char* fileName, const char* sectionName, int startInSection,
                     ConfigLineHandler handler) {
    KIT_REQUIRE(file && fileName && sectionName && handler);
    char line[kLineSize] = {};
    char rawLine[kLineSize] = {};
    unsigned lineNumber = 0;
    int inSection = startInSection ? 1 : 0;

    while (!feof(file)) {
        ++lineNumber;
        if (!fgets(line, kReadLimit, file)) {
            if (!feof(file)) FatalError("%s: unable to read file at line %u", fileName, lineNumber);
            break;
        }
        char* text = SkipBlanks(line);
        if (!text || *text == '#') {
            handler(nullptr, nullptr, line);
            continue;
        }
        if (*text == '%') {
            handler(nullptr, nullptr, line);
            ApplySectionMarker(text + 1, sectionName, &inSection);
            continue;
        }
        if (!inSection) {
            handler(nullptr, nullptr, line);
            continue;
        }
        memcpy(rawLine, line, sizeof rawLine);

        char* equals = strchr(text, '=');
        if (!equals) FatalError("%s: expected assignment at line %u", fileName, lineNumber);
        *equals = '\0';
        char* value = SkipBlanks(equals + 1);
        if (!value) FatalError("%s: expecting value to assign at line %u", fileName, lineNumber);
        TrimTrailingBlanks(value);
        TrimTrailingBlanks(text);
        if (*text == '\0') {
            FatalError("%s: expecting parameter name to assign to at line %u", fileName, lineNumber);
        }
        if (!handler(text, value, rawLine)) FatalError("%s: parameter error at line %u", fileName, lineNumber);
    }
}
