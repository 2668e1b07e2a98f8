#include "kit/core/cp437.h"

#include <cstring>

#include "kit/core/message.h"

namespace hostkit {

namespace {

// UTF-8 bytes of one code point (below 0x10000) into `out`; returns the count.
size_t EncodeUtf8(uint32_t cp, unsigned char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 2;
    }
    // U+263A, for example, becomes E2 98 BA: the top 4 bits, then two groups of 6.
    out[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 3;
}

// Call only for bytes that IsTerminalControl accepts: the low table has 32 entries, so 0x20 would
// index past its end.
uint32_t TerminalCodePoint(unsigned char byte) {
    return byte == 0x7F ? Cp437DeleteCodePoint : Cp437LowCodePoints[byte];
}

size_t CopyEncoded(uint32_t cp, char* out) {
    unsigned char encoded[3];
    size_t n = EncodeUtf8(cp, encoded);
    for (size_t k = 0; k < n; ++k) out[k] = static_cast<char>(encoded[k]);
    return n;
}

}  // namespace

size_t Cp437CharToTerminal(unsigned char byte, char* out) {
    KIT_REQUIRE(out);
    if (!IsTerminalControl(byte)) return Cp437CharToUtf8(byte, out);
    return CopyEncoded(TerminalCodePoint(byte), out);
}

int Utf8ForTerminal(const char* text, size_t length, char* dest, size_t destSize) {
    KIT_REQUIRE(text || length == 0);
    // Without room for a terminator nothing is written, and even an empty text returns 0.
    if (!dest || destSize == 0) return 0;
    size_t used = 0;
    for (size_t i = 0; i < length; ++i) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        char encoded[3];
        size_t n = 1;
        encoded[0] = text[i];
        // The length test comes before the look ahead, so a carriage return ending the text counts
        // as lone and becomes U+266A.
        bool lineEnd = byte == '\r' && i + 1 < length && text[i + 1] == '\n';
        if (IsTerminalControl(byte) && !lineEnd) n = CopyEncoded(TerminalCodePoint(byte), encoded);
        if (used + n >= destSize) {
            dest[used] = '\0';
            return 0;
        }
        for (size_t k = 0; k < n; ++k) dest[used++] = encoded[k];
    }
    dest[used] = '\0';
    return 1;
}

size_t Cp437CharToUtf8(unsigned char byte, char* out) {
    KIT_REQUIRE(out);
    uint32_t cp = byte < 0x80 ? byte : Cp437HighCodePoints[byte - 0x80];
    unsigned char encoded[3];
    size_t n = EncodeUtf8(cp, encoded);
    for (size_t k = 0; k < n; ++k) out[k] = static_cast<char>(encoded[k]);
    return n;
}

int Cp437ToUtf8(const char* text, size_t length, char* dest, size_t destSize) {
    KIT_REQUIRE(text || length == 0);
    if (!dest || destSize == 0) return 0;
    size_t used = 0;
    for (size_t i = 0; i < length; ++i) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        uint32_t cp = byte < 0x80 ? byte : Cp437HighCodePoints[byte - 0x80];
        unsigned char encoded[3];
        size_t n = EncodeUtf8(cp, encoded);
        // Equality also refuses, keeping one byte for the terminator: with destSize 4, a
        // three-byte character fits at used 0 but not at 1.
        if (used + n >= destSize) {
            dest[used] = '\0';
            return 0;
        }
        for (size_t k = 0; k < n; ++k) dest[used++] = static_cast<char>(encoded[k]);
    }
    dest[used] = '\0';
    return 1;
}

size_t Cp437FieldToUtf8(const char* field, size_t width, char* dest, size_t destSize) {
    KIT_REQUIRE(field || width == 0);
    while (width > 0 && (field[width - 1] == ' ' || field[width - 1] == '\0')) --width;
    if (!dest || destSize == 0) return 0;
    Cp437ToUtf8(field, strnlen(field, width), dest, destSize);
    return strlen(dest);
}

int Cp437FromCodePoint(uint32_t codePoint, unsigned char* byte) {
    KIT_REQUIRE(byte);
    if (codePoint >= 1 && codePoint < 0x80) {
        *byte = static_cast<unsigned char>(codePoint);
        return 1;
    }
    for (size_t i = 0; i < Cp437HighCodePoints.size(); ++i) {
        if (Cp437HighCodePoints[i] == codePoint) {
            *byte = static_cast<unsigned char>(0x80 + i);
            return 1;
        }
    }
    return 0;
}

namespace {

// The code point starting at text[*at] (length bytes in all); advances *at.
// 0 for a malformed sequence: a stray continuation byte, a cut sequence, an
// overlong form, a surrogate or a value beyond U+10FFFF.
bool DecodeUtf8(const unsigned char* text, size_t length, size_t* at, uint32_t* cp) {
    const unsigned char lead = text[*at];
    size_t extra = 0;
    uint32_t value = 0;
    uint32_t least = 0;
    if (lead < 0x80) {
        value = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        value = lead & 0x1Fu;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        value = lead & 0x0Fu;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        value = lead & 0x07u;
        least = 0x10000;
    } else {
        return false;
    }
    if (length - *at <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
        const unsigned char next = text[*at + k];
        if ((next & 0xC0) != 0x80) return false;
        value = (value << 6) | (next & 0x3Fu);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    *at += extra + 1;
    *cp = value;
    return true;
}

}  // namespace

Utf8ToCp437Result Utf8ToCp437(const char* text, size_t length, char* dest, size_t destSize,
                              size_t* written, size_t* failedAt) {
    KIT_REQUIRE(text || length == 0);
    KIT_REQUIRE(dest || destSize == 0);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t used = 0;
    size_t at = 0;
    Utf8ToCp437Result result = UTF8_CP437_OK;
    while (at < length) {
        const size_t start = at;
        uint32_t cp = 0;
        unsigned char byte = 0;
        if (!DecodeUtf8(bytes, length, &at, &cp) || cp == 0) {
            result = UTF8_CP437_MALFORMED;
        } else if (!Cp437FromCodePoint(cp, &byte)) {
            result = UTF8_CP437_UNMAPPED;
        } else if (used >= destSize) {
            result = UTF8_CP437_TOO_LONG;
        }
        if (result != UTF8_CP437_OK) {
            if (failedAt) *failedAt = start;
            break;
        }
        dest[used++] = static_cast<char>(byte);
    }
    if (written) *written = used;
    return result;
}

}  // namespace hostkit
