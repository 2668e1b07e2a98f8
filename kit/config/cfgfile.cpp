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

// Without a report handler a defect ends the run; with one it is reported
// and counted, and the caller goes on.
struct DefectSink {
    LineDefectHandler Report;
    void* Context;
    unsigned Count;

    void Defect(unsigned lineNumber, const char* format, const char* fileName)
        __attribute__((format(printf, 3, 0))) {
        char message[320];
        snprintf(message, sizeof message, format, fileName, lineNumber);
        if (!Report) FatalError("%s", message);
        ReportError("%s", message);
        Report(Context, lineNumber, message);
        ++Count;
    }
};

unsigned ParseLines(FILE* file, const char* fileName, const char* sectionName, int startInSection,
                    ConfigLineHandler handler, DefectSink* sink) {
    KIT_REQUIRE(file && fileName && sectionName && handler);
    char line[kLineSize] = {};
    char rawLine[kLineSize] = {};
    unsigned lineNumber = 0;
    int inSection = startInSection ? 1 : 0;

    while (!feof(file)) {
        ++lineNumber;
        if (!fgets(line, kReadLimit, file)) {
            if (!feof(file))
                sink->Defect(lineNumber, "%s: unable to read file at line %u", fileName);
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
            case SPLIT_OK:
                if (!handler(name, value, rawLine))
                    sink->Defect(lineNumber, "%s: parameter error at line %u", fileName);
                break;
            case SPLIT_NO_EQUALS:
                sink->Defect(lineNumber, "%s: expected assignment at line %u", fileName);
                break;
            case SPLIT_NO_VALUE:
                sink->Defect(lineNumber, "%s: expecting value to assign at line %u", fileName);
                break;
            case SPLIT_NO_NAME:
                sink->Defect(lineNumber, "%s: expecting parameter name to assign to at line %u",
                             fileName);
                break;
        }
    }
    return sink->Count;
}

}  // namespace

void ParseConfigFile(FILE* file, const char* fileName, const char* sectionName, int startInSection,
                     ConfigLineHandler handler) {
    DefectSink fatal{nullptr, nullptr, 0};
    ParseLines(file, fileName, sectionName, startInSection, handler, &fatal);
}

unsigned ParseConfigFileReporting(FILE* file, const char* fileName, const char* sectionName,
                                  int startInSection, ConfigLineHandler handler,
                                  LineDefectHandler report, void* context) {
    // A null handler would turn the sink into the fatal kind, so it is refused here.
    KIT_REQUIRE(report);
    DefectSink sink{report, context, 0};
    return ParseLines(file, fileName, sectionName, startInSection, handler, &sink);
}

}  // namespace hostkit
