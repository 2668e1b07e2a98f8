#include "kit/config/cfgfile.h"

#include <cstring>

#include "kit/core/message.h"
#include "kit/core/textscan.h"

namespace hostkit {

namespace {

constexpr size_t kLineSize = 256;
constexpr int kReadLimit = 255;  // so at most 254 characters of a line at once

// A marker naming a section sets the state; a bare "%" leaves it.
void ApplySectionMarker(const char* marker, const char* sectionName, int* inSection) {
    size_t length = 0;
    const char* word = SectionWord(marker, 1, &length);
    if (length == 0) return;
    *inSection = EqualIgnoringCase(word, length, sectionName) ? 1 : 0;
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
        char* text = nullptr;
        TextLineKind kind = ClassifyLine(line, &text);
        if (kind != LINE_ASSIGNMENT || !inSection) {
            handler(nullptr, nullptr, line);
            if (kind == LINE_SECTION) ApplySectionMarker(text, sectionName, &inSection);
            continue;
        }
        memcpy(rawLine, line, sizeof rawLine);

        char* name = nullptr;
        char* value = nullptr;
        switch (SplitAssignment(text, &name, &value)) {
            case SPLIT_OK: break;
            case SPLIT_NO_EQUALS:
                FatalError("%s: expected assignment at line %u", fileName, lineNumber);
            case SPLIT_NO_VALUE:
                FatalError("%s: expecting value to assign at line %u", fileName, lineNumber);
            case SPLIT_NO_NAME:
                FatalError("%s: expecting parameter name to assign to at line %u", fileName,
                           lineNumber);
        }
        if (!handler(name, value, rawLine)) {
            FatalError("%s: parameter error at line %u", fileName, lineNumber);
        }
    }
}

}  // namespace hostkit
