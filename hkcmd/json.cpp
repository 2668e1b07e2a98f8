// hostkit's JSON: the texts and numbers RapidJSON's writers take as they are.
#include "hkcmd/json.h"

#include <rapidjson/encodings.h>

#include <charconv>
#include <cstring>

namespace hkcmd {
namespace {

// RapidJSON's decoder reads the whole length its first byte announces, and
// after the end of the text it reads `Pad` (a stream it may read on past).
struct PaddedBytes {
    using Ch = char;
    std::string_view Text;
    char Pad;
    size_t Taken = 0;

    Ch Peek() const { return Taken < Text.size() ? Text[Taken] : Pad; }
    Ch Take() {
        const Ch c = Peek();
        ++Taken;
        return c;
    }
    size_t Tell() const { return Taken; }
};

// Whether `text` starts with a valid sequence when read on with `pad`, and
// how many bytes the decoder took.
bool Decodes(std::string_view text, char pad, size_t* taken) {
    PaddedBytes in{text, pad};
    unsigned codepoint = 0;
    const bool valid = rapidjson::UTF8<>::Decode(in, &codepoint);
    *taken = in.Tell();
    return valid;
}

}  // namespace

std::string ValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const std::string_view rest = text.substr(at);
        size_t taken = 0;
        // A zero byte continues no sequence: one cut short by the end fails.
        if (Decodes(rest, '\0', &taken)) {
            out.append(rest.substr(0, taken));
            at += taken;
            continue;
        }
        // The part replaced is the longest start that some valid sequence
        // begins with: followed by continuation bytes, it decodes. 0x80 may
        // follow every valid start of two bytes or more.
        size_t part = 1;
        size_t ignored = 0;
        while (part + 1 < taken && part + 1 <= rest.size() &&
               Decodes(rest.substr(0, part + 1), '\x80', &ignored))
            ++part;
        out += "\xEF\xBF\xBD";
        at += part;
    }
    return out;
}

size_t RealText(double value, char (&out)[kRealTextSize]) {
    if (!std::isfinite(value)) {
        memcpy(out, "null", 4);
        return 4;
    }
    // The shortest digits, as d.ddde-XX: the digits and the exponent are
    // then laid out again.
    char scientific[kRealTextSize];
    const auto [end, error] = std::to_chars(scientific, scientific + sizeof scientific, value,
                                            std::chars_format::scientific);
    const std::string_view s(scientific,
                             error == std::errc() ? static_cast<size_t>(end - scientific) : 0);
    size_t n = 0;
    size_t at = 0;
    if (at < s.size() && s[at] == '-') out[n++] = s[at++];
    char digits[kRealTextSize];
    size_t count = 0;
    for (; at < s.size() && s[at] != 'e'; ++at)
        if (s[at] != '.') digits[count++] = s[at];
    int exponent = 0;
    if (at < s.size()) {
        // from_chars takes no '+'.
        const size_t digitsAt = at + 1 + (at + 1 < s.size() && s[at + 1] == '+');
        std::from_chars(s.data() + digitsAt, s.data() + s.size(), exponent);
    }
    // The value is 0.DIGITS times ten to the `point`.
    const int point = exponent + 1;
    const int length = static_cast<int>(count);
    auto put = [&](const char* from, size_t size) {
        memcpy(out + n, from, size);
        n += size;
    };
    if (point >= length && point <= 15) {
        put(digits, count);
        for (int i = length; i < point; ++i) out[n++] = '0';
        put(".0", 2);
    } else if (point > 0 && point <= 15) {
        put(digits, static_cast<size_t>(point));
        out[n++] = '.';
        put(digits + point, count - static_cast<size_t>(point));
    } else if (point > -4 && point <= 0) {
        put("0.", 2);
        for (int i = point; i < 0; ++i) out[n++] = '0';
        put(digits, count);
    } else {
        out[n++] = digits[0];
        if (count > 1) {
            out[n++] = '.';
            put(digits + 1, count - 1);
        }
        const int e = point - 1;
        out[n++] = 'e';
        out[n++] = e < 0 ? '-' : '+';
        const unsigned magnitude = static_cast<unsigned>(e < 0 ? -e : e);
        if (magnitude >= 100) out[n++] = static_cast<char>('0' + magnitude / 100);
        out[n++] = static_cast<char>('0' + magnitude / 10 % 10);
        out[n++] = static_cast<char>('0' + magnitude % 10);
    }
    return n;
}

void JsonText::Key(std::string_view key) {
    writer_.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
}

void JsonText::Value(std::string_view text) {
    const std::string valid = ValidUtf8(text);
    writer_.String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
}

}  // namespace hkcmd
