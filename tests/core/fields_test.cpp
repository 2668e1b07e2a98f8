// Field declarations: the layouts they expand to, and reading, storing,
// checking and parsing values through them, texts in the code page.
#include "kit/core/fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kit/core/cp437.h"

using namespace hostkit;

namespace {

// A record with a member of every shape a declaration can name.
struct Sample {
    uint16_t Plain;
    int16_t Signed;
    uint32_t Wide;
    uint32_t Long;
    char Text[6];
    uint8_t Raw[3];
    uint16_t Array[3];
    uint32_t WideArray[2];
};

inline constexpr FieldValueName kTypeNames[] = {{0, "normal"}, {1, "web"}};

inline constexpr FieldDecl kSample[] = {
    FieldInt16("plain", offsetof(Sample, Plain)).Range(0, 9).Describe("A 16-bit number."),
    FieldSigned16("signed", offsetof(Sample, Signed)).Range(-300, 100).Describe("Signed."),
    FieldInt16As32("wide", offsetof(Sample, Wide)).Player().Describe("A player."),
    FieldInt32("long", offsetof(Sample, Long)).Describe("A 32-bit number."),
    FieldText("text", offsetof(Sample, Text), 6).Describe("A text."),
    FieldBytes("raw", offsetof(Sample, Raw), 3).Reserved().Describe("Bytes."),
    FieldInt16("array", offsetof(Sample, Array), 3).Describe("Three words."),
    FieldInt16As32("wide_array", offsetof(Sample, WideArray), 2)
        .Enum(kTypeNames)
        .Describe("Two enumerated words."),
};

const FieldDecl& F(const char* name) {
    for (const FieldDecl& f : kSample)
        if (strcmp(f.Name, name) == 0) return f;
    ADD_FAILURE() << name;
    return kSample[0];
}

TEST(Fields, LayoutOfExpandsArraysAndKeepsBytesWhole) {
    constexpr auto layout = LayoutOf<11>(kSample);
    const FieldDescriptor expected[] = {
        {offsetof(Sample, Plain), 1, FIELD_INT16},
        {offsetof(Sample, Signed), 1, FIELD_INT16},
        {offsetof(Sample, Wide), 1, FIELD_INT16_AS_32},
        {offsetof(Sample, Long), 1, FIELD_INT32},
        {offsetof(Sample, Text), 6, FIELD_BYTES},
        {offsetof(Sample, Raw), 3, FIELD_BYTES},
        {offsetof(Sample, Array), 1, FIELD_INT16},
        {offsetof(Sample, Array) + 2, 1, FIELD_INT16},
        {offsetof(Sample, Array) + 4, 1, FIELD_INT16},
        {offsetof(Sample, WideArray), 1, FIELD_INT16_AS_32},
        {offsetof(Sample, WideArray) + 4, 1, FIELD_INT16_AS_32},
    };
    static_assert(layout.size() == 11);
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(layout[i].Position, expected[i].Position) << i;
        EXPECT_EQ(layout[i].Length, expected[i].Length) << i;
        EXPECT_EQ(layout[i].Kind, expected[i].Kind) << i;
    }
    // 2 + 2 + 2 + 4 + 6 + 3 + 6 + 4: the file record and the layout agree.
    static_assert(DeclaredFileSize(kSample) == 29);
    static_assert(LayoutFileSize(LayoutOf<11>(kSample)) == 29);
}

TEST(Fields, ElementsReadAndStoreByMemberWidthAndSign) {
    Sample s{};
    StoreFieldElement(F("plain"), &s, 0, 70000);  // only the low 16 bits fit
    EXPECT_EQ(s.Plain, 4464);
    StoreFieldElement(F("signed"), &s, 0, -1);
    EXPECT_EQ(s.Signed, -1);
    EXPECT_EQ(FieldElement(F("signed"), &s, 0), -1);
    s.Plain = 0xFFFF;
    EXPECT_EQ(FieldElement(F("plain"), &s, 0), 65535);
    StoreFieldElement(F("wide"), &s, 0, 70000);  // a 32-bit member holds it all
    EXPECT_EQ(s.Wide, 70000u);
    StoreFieldElement(F("long"), &s, 0, 4294967295ll);
    EXPECT_EQ(FieldElement(F("long"), &s, 0), 4294967295ll);
    StoreFieldElement(F("raw"), &s, 2, 0xAB);
    EXPECT_EQ(s.Raw[2], 0xAB);
    EXPECT_EQ(FieldElement(F("raw"), &s, 2), 0xAB);
    StoreFieldElement(F("array"), &s, 2, 515);
    EXPECT_EQ(s.Array[2], 515);
    EXPECT_EQ(s.Array[1], 0);
    StoreFieldElement(F("wide_array"), &s, 1, 1);
    EXPECT_EQ(s.WideArray[1], 1u);
    EXPECT_EQ(s.WideArray[0], 0u);

    // An element beyond the field changes nothing, and reads as 0.
    Sample before = s;
    StoreFieldElement(F("array"), &s, 3, 9);
    StoreFieldElement(F("raw"), &s, 3, 9);
    EXPECT_EQ(memcmp(&before, &s, sizeof s), 0);
    EXPECT_EQ(FieldElement(F("array"), &s, 3), 0);
}

TEST(Fields, ChecksAtTheBoundsOfTheRange) {
    struct Case {
        const char* field;
        int64_t value;
        bool ok;
        const char* why;
    };
    const Case cases[] = {
        {"plain", -1, false, "plain must be 0 to 9"},
        {"plain", 0, true, ""},
        {"plain", 9, true, ""},
        {"plain", 10, false, "plain must be 0 to 9"},
        {"signed", -301, false, "signed must be -300 to 100"},
        {"signed", -300, true, ""},
        {"signed", 100, true, ""},
        {"signed", 101, false, "signed must be -300 to 100"},
        {"wide", -1, false, "wide must be 0 to 11"},
        {"wide", 0, true, ""},
        {"wide", 11, true, ""},
        {"wide", 12, false, "wide must be 0 to 11"},
        {"long", -1, false, "long must be 0 to 4294967295"},
        {"long", 4294967295ll, true, ""},
        {"long", 4294967296ll, false, "long must be 0 to 4294967295"},
        {"raw", 255, true, ""},
        {"raw", 256, false, "raw must be 0 to 255"},
        {"array", 65535, true, ""},
        {"array", 65536, false, "array must be 0 to 65535"},
        {"wide_array", 1, true, ""},
        {"wide_array", 2, false, "wide_array must be normal (0) or web (1)"},
        {"wide_array", -1, false, "wide_array must be normal (0) or web (1)"},
        {"text", 0, false, "text is a text"},
    };
    for (const Case& c : cases) {
        char why[128] = "";
        EXPECT_EQ(CheckFieldElement(F(c.field), c.value, why, sizeof why), c.ok ? 1 : 0)
            << c.field << " " << c.value;
        EXPECT_EQ(std::string(why), c.why) << c.field << " " << c.value;
    }
    // A single allowed value is named alone; read-only fields take nothing.
    const FieldDecl only = FieldInt16("version", 0).Range(3, 3);
    char why[64];
    EXPECT_EQ(CheckFieldElement(only, 4, why, sizeof why), 0);
    EXPECT_STREQ(why, "version must be 3");
    EXPECT_EQ(CheckFieldElement(only.ReadOnly(), 3, why, sizeof why), 0);
    EXPECT_STREQ(why, "version is read-only");
    // A short buffer is cut, not overrun.
    char tiny[6];
    EXPECT_EQ(CheckFieldElement(F("plain"), 10, tiny, sizeof tiny), 0);
    EXPECT_STREQ(tiny, "plain");
}

TEST(Fields, ParsesNumbersAndEnumerationNames) {
    struct Case {
        const char* field;
        const char* text;
        bool ok;
        int64_t value;
        const char* why;
    };
    const Case cases[] = {
        {"plain", "7", true, 7, ""},
        {"plain", "+7", true, 7, ""},
        {"plain", "10", false, 0, "plain must be 0 to 9"},
        {"plain", "", false, 0, "plain must be a whole number, not ''"},
        {"plain", "7a", false, 0, "plain must be a whole number, not '7a'"},
        {"plain", " 7", false, 0, "plain must be a whole number, not ' 7'"},
        {"plain", "-", false, 0, "plain must be a whole number, not '-'"},
        {"signed", "-300", true, -300, ""},
        {"signed", "-301", false, 0, "signed must be -300 to 100"},
        {"long", "99999999999999999999", false, 0,
         "long must be a whole number, not '99999999999999999999'"},
        {"wide_array", "web", true, 1, ""},
        {"wide_array", "WEB", true, 1, ""},
        {"wide_array", "0", true, 0, ""},
        {"wide_array", "3", false, 0, "wide_array must be normal (0) or web (1)"},
        {"wide_array", "webs", false, 0, "wide_array must be normal (0) or web (1)"},
        {"text", "abc", false, 0, "text is a text"},
    };
    for (const Case& c : cases) {
        char why[128] = "";
        int64_t value = -12345;
        EXPECT_EQ(ParseFieldElement(F(c.field), c.text, &value, why, sizeof why), c.ok ? 1 : 0)
            << c.field << " '" << c.text << "'";
        EXPECT_EQ(std::string(why), c.why) << c.field << " '" << c.text << "'";
        EXPECT_EQ(value, c.ok ? c.value : -12345) << "a refused text leaves the value alone";
    }
    EXPECT_STREQ(FieldValueNameOf(F("wide_array"), 1), "web");
    EXPECT_EQ(FieldValueNameOf(F("wide_array"), 2), nullptr);
    EXPECT_EQ(FieldValueNameOf(F("plain"), 0), nullptr);
}

TEST(Fields, TextsAreStoredInTheCodePagePaddedWithSpaces) {
    Sample s{};
    char why[128] = "";
    ASSERT_EQ(StoreFieldTextUtf8(F("text"), &s, "Wisp", why, sizeof why), 1) << why;
    EXPECT_EQ(std::string(s.Text, 6), "Wisp  ");
    char back[32];
    EXPECT_EQ(FieldTextUtf8(F("text"), &s, back, sizeof back), 4u);
    EXPECT_STREQ(back, "Wisp");

    // Characters above ASCII go through the code page both ways.
    ASSERT_EQ(StoreFieldTextUtf8(F("text"), &s,
                                 "\xC3\x87"
                                 "a\xC3\xA9",
                                 why, sizeof why),
              1);
    EXPECT_EQ(std::string(s.Text, 6),
              "\x80"
              "a\x82   ");
    FieldTextUtf8(F("text"), &s, back, sizeof back);
    EXPECT_STREQ(back,
                 "\xC3\x87"
                 "a\xC3\xA9");

    // Exactly the width fits; one more character does not, whatever its bytes.
    EXPECT_EQ(StoreFieldTextUtf8(F("text"), &s,
                                 "\xC3\xA9"
                                 "bcdef",
                                 why, sizeof why),
              1);
    EXPECT_EQ(std::string(s.Text, 6),
              "\x82"
              "bcdef");
    EXPECT_EQ(StoreFieldTextUtf8(F("text"), &s, "abcdefg", why, sizeof why), 0);
    EXPECT_STREQ(why, "text takes at most 6 characters");
    EXPECT_EQ(std::string(s.Text, 6),
              "\x82"
              "bcdef")
        << "a refused text changes nothing";
    EXPECT_EQ(StoreFieldTextUtf8(F("text"), &s, "", why, sizeof why), 1);
    EXPECT_EQ(std::string(s.Text, 6), "      ");
}

TEST(Fields, RefusesTextsTheCodePageCannotHold) {
    struct Case {
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        {"a\xE2\x82\xAC", "text: the character '\xE2\x82\xAC' has no form in the files' code page"},
        {"\xF0\x9F\x98\x80",
         "text: the character '\xF0\x9F\x98\x80' has no form in the files' code page"},
        {"ab\xC3", "text is not valid UTF-8 (at byte 3)"},
        {"\xC3\x28", "text is not valid UTF-8 (at byte 1)"},
        {"\xC0\xAF", "text is not valid UTF-8 (at byte 1)"},      // overlong
        {"\xED\xA0\x80", "text is not valid UTF-8 (at byte 1)"},  // a surrogate
        {"\x80", "text is not valid UTF-8 (at byte 1)"},
        {"\xF4\x90\x80\x80", "text is not valid UTF-8 (at byte 1)"},  // beyond U+10FFFF
    };
    for (const Case& c : cases) {
        Sample s{};
        memcpy(s.Text, "keepme", 6);
        char why[128] = "";
        EXPECT_EQ(StoreFieldTextUtf8(F("text"), &s, c.text, why, sizeof why), 0) << c.why;
        EXPECT_EQ(std::string(why), c.why);
        EXPECT_EQ(std::string(s.Text, 6), "keepme");
    }
    Sample s{};
    char why[64] = "";
    EXPECT_EQ(StoreFieldTextUtf8(F("plain"), &s, "1", why, sizeof why), 0);
    EXPECT_STREQ(why, "plain is not a text");
    EXPECT_EQ(StoreFieldTextUtf8(F("text").ReadOnly(), &s, "a", why, sizeof why), 0);
    EXPECT_STREQ(why, "text is read-only");
    char back[8] = "x";
    EXPECT_EQ(FieldTextUtf8(F("plain"), &s, back, sizeof back), 0u);
    EXPECT_STREQ(back, "");
}

TEST(Fields, EveryCodePageByteComesBackFromItsUtf8) {
    for (unsigned byte = 1; byte < 256; ++byte) {
        char utf8[4];
        size_t n = Cp437CharToUtf8(static_cast<unsigned char>(byte), utf8);
        char out[2] = {0, 0};
        size_t written = 0;
        ASSERT_EQ(Utf8ToCp437(utf8, n, out, 1, &written, nullptr), UTF8_CP437_OK) << byte;
        EXPECT_EQ(written, 1u);
        EXPECT_EQ(static_cast<unsigned char>(out[0]), byte);
    }
    size_t failedAt = 99;
    char out[4];
    EXPECT_EQ(Utf8ToCp437("ab\0c", 4, out, 4, nullptr, &failedAt), UTF8_CP437_MALFORMED);
    EXPECT_EQ(failedAt, 2u);
    EXPECT_EQ(Utf8ToCp437("abc", 3, out, 2, nullptr, &failedAt), UTF8_CP437_TOO_LONG);
    EXPECT_EQ(failedAt, 2u);
}

}  // namespace
