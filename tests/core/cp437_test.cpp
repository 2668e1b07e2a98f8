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
    char out[5];
    // Three box characters need 9 bytes; only one whole one fits before the terminator.
    EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB", 3, out, sizeof out), 0);
    EXPECT_STREQ(out, "\xE2\x95\x94");
    EXPECT_EQ(Cp437ToUtf8("abc", 3, out, 0), 0);
    EXPECT_EQ(Cp437ToUtf8("abcd", 4, out, sizeof out), 1);
    EXPECT_EQ(Cp437ToUtf8("abcde", 5, out, sizeof out), 0);
    EXPECT_STREQ(out, "abcd");
}

TEST(Cp437, EveryHighByteBecomesValidUtf8OfItsCodePoint) {
    for (unsigned b = 0x80; b <= 0xFF; ++b) {
        char in = static_cast<char>(b);
        char out[4];
        ASSERT_EQ(Cp437ToUtf8(&in, 1, out, sizeof out), 1);
        uint32_t cp = Cp437HighCodePoints[b - 0x80];
        ASSERT_GE(cp, 0xA0u);
        auto u = [&](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(out[i])); };
        uint32_t decoded = cp < 0x800 ? ((u(0) & 0x1F) << 6 | (u(1) & 0x3F))
                                      : ((u(0) & 0x0F) << 12 | (u(1) & 0x3F) << 6 | (u(2) & 0x3F));
        EXPECT_EQ(decoded, cp) << b;
    }
}

}  // namespace
