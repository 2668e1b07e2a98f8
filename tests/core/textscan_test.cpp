/*
 * Checks the character tests, the case-blind comparisons and the steps that take a settings line
 * apart. ClassifyLine sorts a line by its first non-blank character and hands back a pointer to
 * it; SectionWord then takes the word behind a "%", and SplitAssignment cuts a line with "=" into
 * name and value. Each function is tested by itself with a table of inputs, mostly edge cases.
 */
#include "kit/core/textscan.h"

#include <gtest/gtest.h>

#include <string>

using namespace hostkit;

namespace {

// Every byte, so that bytes above 127 (negative chars) are seen too.
TEST(TextScan, WhiteSpaceAndFoldingTouchOnlyTheirAsciiBytes) {
    for (int b = 0; b < 256; ++b) {
        char c = static_cast<char>(b);
        // Bytes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return; with the
        // space they are the whole set.
        EXPECT_EQ(IsWhiteSpace(c), b == ' ' || (b >= 9 && b <= 13)) << b;
        bool lower = b >= 'a' && b <= 'z';
        EXPECT_EQ(IsLowerCase(c), lower) << b;
        // Upper case lies 32 below lower case in ASCII: 'a' is 97 and becomes 65, 'A'. Bytes
        // outside a to z must come back unchanged.
        EXPECT_EQ(FoldCase(c), lower ? static_cast<char>(b - 32) : c) << b;
    }
}

TEST(TextScan, ComparisonsIgnoreAsciiCaseOnly) {
    // The last two rows hold pairs whose codes differ by 32 without being ASCII letters: \xe9 and
    // \xc9, then "[" (91) and "{" (123). A comparison that merely ignored that bit would wrongly
    // call them equal.
    struct Case {
        const char* a;
        const char* b;
        bool equal;
        bool begins;  // a begins with b
    } cases[] = {
        {"KORVAN", "korvan", true, true},
        {"korvan", "korvanx", false, false},
        {"korvanx", "korvan", false, true},
        {"", "", true, true},
        {"Cloak", "cl", false, true},
        {"Cl", "cloak", false, false},
        {"\xe9t\xe9", "\xc9T\xc9", false, false},
        {"a[", "A{", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EqualIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(BeginsWithIgnoringCase(c.a, c.b), c.begins) << c.a << " / " << c.b;
    }
    // The counted form compares only the first `length` bytes, against all of the name.
    EXPECT_TRUE(EqualIgnoringCase("korvan more", 6, "KORVAN"));
    EXPECT_FALSE(EqualIgnoringCase("korv", 4, "korvan"));
    EXPECT_FALSE(EqualIgnoringCase("korvan", 6, "korv"));
    // With a length of 0 the "x" is not looked at, and nothing equals the empty name.
    EXPECT_TRUE(EqualIgnoringCase("x", 0, ""));
}

TEST(TextScan, LinesAreSortedByTheirFirstNonBlankCharacter) {
    struct Case {
        const char* line;
        TextLineKind kind;
        int offset;  // of the first non-blank character, -1 for none
    } cases[] = {
        {"", LINE_BLANK, -1},
        {" \t\r\n", LINE_BLANK, -1},
        {"\v\f\n", LINE_BLANK, -1},
        {"# a = 1\n", LINE_COMMENT, 0},
        {"  \t#", LINE_COMMENT, 3},
        {"%korvan\n", LINE_SECTION, 0},
        {"\r % x", LINE_SECTION, 2},
        {"ScanRange = 5 # %\n", LINE_ASSIGNMENT, 0},
        {"  =", LINE_ASSIGNMENT, 2},
        {"\x1a", LINE_ASSIGNMENT, 0},  // a control byte is no white space
        {"\xa0#", LINE_ASSIGNMENT, 0},
    };
    for (const Case& c : cases) {
        std::string s = c.line;
        // The pointer starts at a valid address, so a blank line passes only if ClassifyLine
        // really sets it to null.
        char sentinel = 0;
        char* text = &sentinel;
        EXPECT_EQ(ClassifyLine(s.data(), &text), c.kind) << c.line;
        // The pointer must lead into the caller's own line, not into a copy. For "  \t#" it is the
        // start plus 3.
        EXPECT_EQ(text, c.offset < 0 ? nullptr : s.data() + c.offset) << c.line;
    }
}

TEST(TextScan, SectionWordsEndAtBlanksAndLineEnds) {
    // A space, tab, CR or LF ends the word. The skip flag decides what happens to line ends in
    // front of it: in "%\rkorvan\n" the word is "korvan" with the flag set, and empty without it
    // because the CR ends the search at once.
    struct Case {
        const char* marker;
        const char* word;        // with line ends skipped in front of it
        const char* wordNoSkip;  // without
    } cases[] = {
        {"%", "", ""},
        {"% \t\r\n", "", ""},
        {"%korvan", "korvan", "korvan"},
        {"%  HullFunc more words\r\n", "HullFunc", "HullFunc"},
        {"%\tkorvan\tx", "korvan", "korvan"},
        {"%x\ry", "x", "x"},
        {"%\rkorvan\n", "korvan", ""},
        {"% \r hullfunc", "hullfunc", ""},
        {"%\vx\f y", "\vx\f", "\vx\f"},  // other white space belongs to the word
        {"%#=", "#=", "#="},
    };
    for (const Case& c : cases) {
        for (int skip = 0; skip <= 1; ++skip) {
            size_t length = 99;
            const char* word = SectionWord(c.marker, skip, &length);
            // The word is given as a start and a length and is not terminated, so the string must
            // be built from both.
            EXPECT_EQ(std::string(word, length), skip ? c.word : c.wordNoSkip)
                << c.marker << " " << skip;
        }
    }
}

TEST(TextScan, AssignmentsAreCutAtTheFirstEqualsAndTrimmed) {
    // Only the first "=" cuts, so "GameName=a = b =" gives the value "a = b =". Blanks are trimmed
    // at both ends of each part but kept within it, and a "#" inside the value does not start a
    // comment.
    struct Case {
        const char* text;
        AssignmentSplit split;
        const char* name;
        const char* value;
    } cases[] = {
        {"ScanRange = 300\r\n", SPLIT_OK, "ScanRange", "300"},
        {"GameName=a = b =\n", SPLIT_OK, "GameName", "a = b ="},
        {"x\t=\t5 # note \f", SPLIT_OK, "x", "5 # note"},
        {"two words  =  v w ", SPLIT_OK, "two words", "v w"},
        {"ScanRange 300\n", SPLIT_NO_EQUALS, "", ""},
        {"\x1a", SPLIT_NO_EQUALS, "", ""},
        // The value is checked before the name: "=" alone lacks a value.
        {"=", SPLIT_NO_VALUE, "", ""},
        {"name = \t\r\n", SPLIT_NO_VALUE, "", ""},
        {"= 5\n", SPLIT_NO_NAME, "", ""},
    };
    for (const Case& c : cases) {
        // SplitAssignment takes writable text and yields terminated parts, so each case gets its
        // own copy instead of the literal.
        std::string s = c.text;
        char* name = nullptr;
        char* value = nullptr;
        ASSERT_EQ(SplitAssignment(s.data(), &name, &value), c.split) << c.text;
        // After a failed split the name and value are not checked; the empty strings in those rows
        // only fill the table.
        if (c.split != SPLIT_OK) continue;
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(value, c.value);
    }
}

}  // namespace
