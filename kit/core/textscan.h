/// @file
/// Scanning the kit's text files: white space, case folding and the sorting
/// of the lines of section files (pconfig.src, hullfunc.txt).
///
/// White space is the space and the bytes 9 to 13. Case is folded for the
/// ASCII letters only; every other byte compares as itself. Each reader keeps
/// its own messages: these helpers only say what a line is.
#pragma once

#include <cstddef>

namespace hostkit {

/// Space, tab, line feed, vertical tab, form feed or carriage return.
constexpr bool IsWhiteSpace(char c) { return c == ' ' || (c >= 9 && c <= 13); }
/// 'a' to 'z'.
constexpr bool IsLowerCase(char c) { return c >= 'a' && c <= 'z'; }
/// The upper-case form of an ASCII letter; any other byte unchanged. Inline,
/// since the name lookups fold every character they hash or compare.
constexpr char FoldCase(char c) { return IsLowerCase(c) ? static_cast<char>(c - 'a' + 'A') : c; }
/// Whether the two texts are equal with case folded.
bool EqualIgnoringCase(const char* a, const char* b);
/// Whether the first `length` bytes of `text` equal all of `name`, case folded.
bool EqualIgnoringCase(const char* text, size_t length, const char* name);
/// Whether `text` begins with `start`, case folded (an empty start always does).
bool BeginsWithIgnoringCase(const char* text, const char* start);

/// What a line of a section file is, judged by its first non-blank character.
enum TextLineKind : int {
    LINE_BLANK = 0,   ///< nothing but white space
    LINE_COMMENT,     ///< "#"
    LINE_SECTION,     ///< "%", a section marker
    LINE_ASSIGNMENT,  ///< anything else: "name = value", or a defect
};

/// Sorts `line`; `*text` is set to its first non-blank character (null for a
/// blank line).
TextLineKind ClassifyLine(char* line, char** text);

/// The word that names the section on a marker line, `marker` pointing at the
/// "%": blanks and tabs in front of it are skipped, and carriage returns and
/// line feeds as well when `skipLineEnds` is set; the word ends at a blank,
/// tab, carriage return, line feed or the end. Sets `*length` to its length,
/// 0 for a bare "%".
const char* SectionWord(const char* marker, int skipLineEnds, size_t* length);

/// The outcome of cutting an assignment line, in the order it is checked.
enum AssignmentSplit : int {
    SPLIT_OK = 0,
    SPLIT_NO_EQUALS,  ///< no "=" on the line
    SPLIT_NO_VALUE,   ///< nothing but white space after the first "="
    SPLIT_NO_NAME,    ///< nothing but white space before it
};

/// Cuts `text` (the line from its first non-blank character) in place at the
/// first "=" into a trimmed name and value; later "=" belong to the value.
/// `*name` and `*value` are meaningful only for SPLIT_OK.
AssignmentSplit SplitAssignment(char* text, char** name, char** value);

/// Told of each refused line by a reader that reports and carries on (the
/// ...Reporting loaders): the line number and the reader's message for it,
/// which has just been reported with ReportError. `context` is the caller's.
using LineDefectHandler = void (*)(void* context, unsigned line, const char* message);

}  // namespace hostkit
