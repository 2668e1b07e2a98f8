#include "kit/core/cp437.h"

#include <gtest/gtest.h>

#include <string>

using namespace hostkit;

namespace {

TEST(Cp437, ConvertsEveryWidthOfCharacter) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"Plain", "Plain"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"\x80\xE1", "\xC3\x87\xC3\x9F"},                          // two-byte forms
        {"\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},  // box drawing
        {"\xFF", "\xC2\xA0"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char out[64];
        EXPECT_EQ(Cp437ToUtf8(c.in.data(), c.in.size(), out, sizeof out), 1);
        EXPECT_EQ(std::string(out, c.out.size()), c.out);
        EXPECT_EQ(out[c.out.size()], '\0');
    }
}

TEST(Cp437, CutsAtACharacterBoundaryWhenTheBufferIsShort) {
    // Four bytes are usable beside the terminator, so "abcd" fits exactly and "abcde" loses its
    // last letter.
    char out[5];
    // Three box characters need 9 bytes; only one whole one fits before the terminator.
    EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB", 3, out, sizeof out), 0);
    EXPECT_STREQ(out, "\xE2\x95\x94");
    EXPECT_EQ(Cp437ToUtf8("abc", 3, out, 0), 0);
    EXPECT_EQ(Cp437ToUtf8("abcd", 4, out, sizeof out), 1);
    EXPECT_EQ(Cp437ToUtf8("abcde", 5, out, sizeof out), 0);
    EXPECT_STREQ(out, "abcd");
}

// A record's field: its padding at the end goes first, then a zero byte
// still inside ends the text; what stands before it stays as it is.
TEST(Cp437, AFieldLosesItsPaddingAndEndsAtAZeroByte) {
    struct Case {
        std::string field;
        std::string out;
    };
    const Case cases[] = {
        {"Name      ", "Name"},
        {std::string("Name\0\0\0", 7), "Name"},
        {std::string("Name \0 \0 ", 10), "Name"},
        {" A  B ", " A  B"},
        {std::string("AB \0xy", 6), "AB "},
        {std::string("AB\0  ", 5), "AB"},
        {"\x80\xE1  ", "\xC3\x87\xC3\x9F"},
        {"\xFF", "\xC2\xA0"},  // a non-breaking space is not padding
        {"      ", ""},
        {std::string("\0Name", 5), ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string out(Cp437Utf8Size(c.field.size()), 'x');
        const size_t n = Cp437FieldToUtf8(c.field.data(), c.field.size(), out.data(), out.size());
        EXPECT_EQ(n, c.out.size()) << c.out;
        EXPECT_EQ(std::string(out.c_str()), c.out);
    }
    // A short destination cuts at a whole character and says how much it holds.
    char out[5];
    EXPECT_EQ(Cp437FieldToUtf8("\xC9\xCD\xBB  ", 5, out, sizeof out), 3u);
    EXPECT_STREQ(out, "\xE2\x95\x94");
    EXPECT_EQ(Cp437FieldToUtf8("abc", 3, out, 0), 0u);
}

TEST(Cp437, EveryHighByteBecomesValidUtf8OfItsCodePoint) {
    for (unsigned b = 0x80; b <= 0xFF; ++b) {
        char in = static_cast<char>(b);
        char out[4];
        ASSERT_EQ(Cp437ToUtf8(&in, 1, out, sizeof out), 1);
        uint32_t cp = Cp437HighCodePoints[b - 0x80];
        ASSERT_GE(cp, 0xA0u);
        // The inner cast keeps a byte above 0x7F from being sign-extended where char is signed.
        auto u = [&](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(out[i])); };
        // For example, byte 0x80 becomes C3 87, and (3 << 6) | 7 gives back its code point 0xC7.
        uint32_t decoded = cp < 0x800 ? ((u(0) & 0x1F) << 6 | (u(1) & 0x3F))
                                      : ((u(0) & 0x0F) << 12 | (u(1) & 0x3F) << 6 | (u(2) & 0x3F));
        EXPECT_EQ(decoded, cp) << b;
    }
}

// Bytes a terminal would act on: its glyph, spot-checked against the code
// page's chart; every other byte as Cp437CharToUtf8 gives it.
TEST(Cp437, ControlBytesBecomeGlyphsForATerminal) {
    struct Case {
        unsigned char byte;
        const char* shown;
    };
    const Case cases[] = {
        {0x00, " "},
        {0x01, "\xE2\x98\xBA"},
        {0x07, "\xE2\x80\xA2"},
        {0x08, "\xE2\x97\x98"},
        {0x09, "\xE2\x97\x8B"},
        {0x0D, "\xE2\x99\xAA"},
        {0x14, "\xC2\xB6"},
        {0x1B, "\xE2\x86\x90"},
        {0x1F, "\xE2\x96\xBC"},
        {0x7F, "\xE2\x8C\x82"},
        {0x0A, "\n"},
        {0x20, " "},
        {0x7E, "~"},
        {0x84, "\xC3\xA4"},
    };
    for (const Case& c : cases) {
        char out[3];
        // A three-byte glyph leaves no room for a terminator, so the returned length bounds the
        // string.
        EXPECT_EQ(std::string(out, Cp437CharToTerminal(c.byte, out)), c.shown) << int{c.byte};
    }
    for (unsigned b = 0; b <= 0xFF; ++b) {
        char out[3];
        char plain[3];
        const auto byte = static_cast<unsigned char>(b);
        std::string shown(out, Cp437CharToTerminal(byte, out));
        bool control = (b < 0x20 && b != '\n') || b == 0x7F;
        EXPECT_EQ(IsTerminalControl(byte), control) << b;
        if (control) {
            EXPECT_GE(shown.size(), 1u);
            // 0xC2 is the lowest lead byte of a multi-byte UTF-8 sequence, so a raw control byte
            // would fail here.
            EXPECT_TRUE(shown == " " || static_cast<unsigned char>(shown[0]) >= 0xC2) << b;
        } else {
            EXPECT_EQ(shown, std::string(plain, Cp437CharToUtf8(byte, plain))) << b;
        }
    }
}

TEST(Cp437, Utf8ForTerminalKeepsTextAndLineEnds) {
    struct Case {
        std::string in;
        std::string out;
    };
    // A carriage return stays when a line feed follows it directly; of two in a row the first
    // becomes a glyph.
    const Case cases[] = {
        {"a\r\nb\n", "a\r\nb\n"},
        {"\x1b]0;title\x07", "\xE2\x86\x90]0;title\xE2\x80\xA2"},
        {"top\rfake",
         "top\xE2\x99\xAA"
         "fake"},
        {"end\r", "end\xE2\x99\xAA"},
        {"\r\r\n", "\xE2\x99\xAA\r\n"},
        {"Aur\xC3\xA4lian \xE2\x94\x82", "Aur\xC3\xA4lian \xE2\x94\x82"},
        {std::string("a\0b", 3), "a b"},
        {"\x7f", "\xE2\x8C\x82"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // The filler exposes a missing terminator, since c_str() would then run on into the x
        // characters.
        std::string out(Cp437Utf8Size(c.in.size()), 'x');
        EXPECT_EQ(Utf8ForTerminal(c.in.data(), c.in.size(), out.data(), out.size()), 1);
        EXPECT_EQ(std::string(out.c_str()), c.out);
    }
    // Cut at a whole glyph, as Cp437ToUtf8 cuts.
    char out[5];
    // The letter, one three-byte glyph and the terminator fill the five bytes; the second glyph
    // has no room.
    EXPECT_EQ(Utf8ForTerminal("a\x1b\x1b", 3, out, sizeof out), 0);
    EXPECT_STREQ(out, "a\xE2\x86\x90");
    EXPECT_EQ(Utf8ForTerminal("a", 1, out, 0), 0);
}

}  // namespace
