// hostkit's JSON layer: the layout every command writes, real numbers and
// texts of any bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "hkcmd/json.h"

namespace {

std::string Real(double value) {
    char text[hkcmd::kRealTextSize];
    return std::string(text, hkcmd::RealText(value, text));
}

// The forms scripts have read since the first release: fixed from 0.0001
// to below 10^15, else an exponent of at least two digits; the fewest
// digits that read back, the even one of two equally near.
TEST(JsonReal, EveryFormOfARealNumber) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.5, "0.5"},
        {-2.5, "-2.5"},
        {10.0, "10.0"},
        {85.5, "85.5"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {1e-05, "1e-05"},
        {1.5e-05, "1.5e-05"},
        {123456789012345.0, "123456789012345.0"},
        {100000000000000.0, "100000000000000.0"},
        {1e15, "1e+15"},
        {1.5e20, "1.5e+20"},
        {1e-300, "1e-300"},
        {-1.2345e300, "-1.2345e+300"},
        {10005803.0, "10005803.0"},
        {1234.5678, "1234.5678"},
        // What the kit keeps, a float, widened: every digit of the double.
        {double(0.1f), "0.10000000149011612"},
        {double(16.11f), "16.110000610351562"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
    };
    for (const Case& c : cases) EXPECT_EQ(Real(c.value), c.text) << c.text;
}

// Floats of every exponent and many mantissas, as the kit keeps them.
TEST(JsonReal, EveryFloatReadsBackAsItselfWithNoDigitToSpare) {
    for (uint32_t bits = 1; bits < 0x7F800000u; bits += 0x10001u) {
        float f;
        memcpy(&f, &bits, sizeof f);
        const double value = f;
        const std::string text = Real(value);
        EXPECT_EQ(strtod(text.c_str(), nullptr), value) << text;
        // The significant digits: no sign, point or exponent, no zeros before or after.
        std::string mantissa;
        for (char c : text.substr(0, text.find('e')))
            if (c >= '0' && c <= '9') mantissa += c;
        mantissa.erase(0, mantissa.find_first_not_of('0'));
        mantissa.erase(mantissa.find_last_not_of('0') + 1);
        const int digits = static_cast<int>(mantissa.size());
        if (digits < 2) continue;
        char fewer[40];
        snprintf(fewer, sizeof fewer, "%.*e", digits - 2, value);
        EXPECT_NE(strtod(fewer, nullptr), value) << text << " against " << fewer;
    }
}

// Each longest run of bytes that no valid sequence starts with becomes one
// U+FFFD; everything valid stays as it is.
TEST(JsonText, AnyBytesBecomeValidUtf8) {
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        std::string given;
        std::string shown;
    };
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
        {"\x80", r},
        {"\xBF\x80", r + r},
        {"\xFF", r},
        {"\xC0\x80", r + r},                  // an overlong form
        {"\xE0\x80\x80", r + r + r},          // overlong
        {"\xED\xA0\x80", r + r + r},          // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
        {"\xF5\x80", r + r},
        {"\xE2\x82", r},  // cut short by the end
        {"\xF0\x9F\x98", r},
        {std::string("\xF0\x9F\x98") + "A", r + "A"},  // cut short by another character
        {"\xE2\x82\xE2\x82\xAC", r + "\xE2\x82\xAC"},
        {"a\xC3", "a" + r},
    };
    for (const Case& c : cases) EXPECT_EQ(hkcmd::ValidUtf8(c.given), c.shown) << c.given;
}

// The layout of every command's JSON, byte for byte.
TEST(JsonText, TheLayoutOfEveryCommand) {
    hkcmd::JsonText json;
    json.StartObject();
    json.Member("text", "tab\tquote\"back\\slash\x01\x1b\x7f/");
    json.Member("bad", std::string("x\xFFy"));
    json.Member("negative", -3);
    json.Member("large", 18446744073709551615ull);
    json.Member("yes", true);
    json.NullMember("none");
    json.Key("empty");
    json.StartArray();
    json.EndArray();
    json.Key("nothing");
    json.StartObject();
    json.EndObject();
    json.Key("list");
    json.StartArray();
    json.Value(1u);
    json.StartObject();
    json.Member("a", 2);
    json.EndObject();
    json.StartArray();
    json.Value("b");
    json.EndArray();
    json.EndArray();
    json.EndObject();
    EXPECT_EQ(json.View(), R"({
  "text": "tab\tquote\"back\\slash\u0001\u001B)"
                           "\x7f"
                           R"(/",
  "bad": "x)"
                           "\xEF\xBF\xBD"
                           R"(y",
  "negative": -3,
  "large": 18446744073709551615,
  "yes": true,
  "none": null,
  "empty": [],
  "nothing": {},
  "list": [
    1,
    {
      "a": 2
    },
    [
      "b"
    ]
  ]
})");
}

}  // namespace
