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
    out[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 3;
}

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
    if (!dest || destSize == 0) return 0;
    size_t used = 0;
    for (size_t i = 0; i < length; ++i) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        char encoded[3];
        size_t n = 1;
        encoded[0] = text[i];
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

}  // namespace hostkit
