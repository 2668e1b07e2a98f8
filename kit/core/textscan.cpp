#include "kit/core/textscan.h"

#include <cstring>

#include "kit/core/gamefile.h"
#include "kit/core/message.h"

namespace hostkit {

namespace {

// Where the word of a section marker ends.
bool EndsSectionWord(char c) {
    return c == '\0' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

bool EqualIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (FoldCase(*a) != FoldCase(*b)) return false;
    }
    return *a == *b;
}

bool EqualIgnoringCase(const char* text, size_t length, const char* name) {
    for (size_t i = 0; i < length; ++i) {
        if (name[i] == '\0' || FoldCase(text[i]) != FoldCase(name[i])) return false;
    }
    return name[length] == '\0';
}

bool BeginsWithIgnoringCase(const char* text, const char* start) {
    for (; *start; ++text, ++start) {
        if (!*text || FoldCase(*text) != FoldCase(*start)) return false;
    }
    return true;
}

char* SkipBlanks(char* text) {
    if (!text) return nullptr;
    while (IsWhiteSpace(*text)) ++text;
    return *text ? text : nullptr;
}

void TrimTrailingBlanks(char* text) {
    if (!text) return;
    size_t n = strlen(text);
    while (n > 0 && IsWhiteSpace(text[n - 1])) text[--n] = '\0';
}

TextLineKind ClassifyLine(char* line, char** text) {
    KIT_REQUIRE(text);
    *text = SkipBlanks(line);
    if (!*text) return LINE_BLANK;
    if (**text == '#') return LINE_COMMENT;
    if (**text == '%') return LINE_SECTION;
    return LINE_ASSIGNMENT;
}

const char* SectionWord(const char* marker, int skipLineEnds, size_t* length) {
    KIT_REQUIRE(marker && *marker == '%' && length);
    const char* word = marker + 1;
    while (*word == ' ' || *word == '\t' || (skipLineEnds && (*word == '\r' || *word == '\n'))) {
        ++word;
    }
    size_t n = 0;
    while (!EndsSectionWord(word[n])) ++n;
    *length = n;
    return word;
}

AssignmentSplit SplitAssignment(char* text, char** name, char** value) {
    KIT_REQUIRE(text && name && value);
    char* equals = strchr(text, '=');
    if (!equals) return SPLIT_NO_EQUALS;
    *equals = '\0';
    char* rest = SkipBlanks(equals + 1);
    if (!rest) return SPLIT_NO_VALUE;
    TrimTrailingBlanks(rest);
    TrimTrailingBlanks(text);
    if (*text == '\0') return SPLIT_NO_NAME;
    *name = text;
    *value = rest;
    return SPLIT_OK;
}

}  // namespace hostkit
