/// @file
/// Code page 437 text, the encoding of every text in the host's files, as
/// UTF-8 for terminals and machine-readable output.
///
/// Bytes 0 to 127 are taken as ASCII; bytes 128 to 255 map through
/// Cp437HighCodePoints. A converted byte takes at most 3 UTF-8 bytes.
///
/// Text bound for a terminal must not carry control bytes, which the terminal
/// would take as commands: Cp437CharToTerminal and Utf8ForTerminal show them
/// as the code page's graphic characters (byte 1 as U+263A, 27 as U+2190, ...).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace hostkit {

/// Unicode code points of bytes 128 to 255, byte 128 first.
inline constexpr std::array<uint16_t, 128> Cp437HighCodePoints = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  ///< 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  ///< 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  ///< 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  ///< 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  ///< 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  ///< 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  ///< 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  ///< 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

/// Code points a terminal is sent for bytes 0 to 31: the code page's graphic
/// characters (byte 0, blank in the code page, as a space).
inline constexpr std::array<uint16_t, 32> Cp437LowCodePoints = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  ///< 0x00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  ///< 0x10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
/// The code point a terminal is sent for byte 127 (a house).
inline constexpr uint16_t Cp437DeleteCodePoint = 0x2302;

/// 1 for a byte a terminal would act on rather than show: 0 to 31 except the
/// line feed, and 127. A carriage return counts (alone it sends the cursor
/// back over the line); the renderers keep one that stands before a line feed.
constexpr int IsTerminalControl(unsigned char byte) {
    return (byte < 0x20 && byte != '\n') || byte == 0x7F;
}

/// Room that `length` converted bytes need at most, terminator included.
constexpr size_t Cp437Utf8Size(size_t length) { return 3 * length + 1; }

/// The UTF-8 bytes of one code page 437 byte into `out` (room for 3);
/// returns how many (1 to 3).
size_t Cp437CharToUtf8(unsigned char byte, char* out);

/// Converts `length` bytes of `text` (NUL bytes included) into `dest` of
/// `destSize` bytes, always terminated when destSize is not 0. 1 when the
/// whole text fitted; 0 when it was cut, at a character boundary.
int Cp437ToUtf8(const char* text, size_t length, char* dest, size_t destSize);

/// A fixed-width field of a record (a name, a time stamp) as UTF-8: the
/// blanks and zero bytes that pad it at the end dropped first, then the text
/// up to a zero byte still inside it converted into `dest` of `destSize`
/// bytes, always terminated when destSize is not 0 (Cp437Utf8Size(width)
/// bytes are always enough). Blanks before such a zero byte stay. Returns the
/// length written, terminator not counted; a short `dest` cuts the text at a
/// character boundary.
size_t Cp437FieldToUtf8(const char* field, size_t width, char* dest, size_t destSize);

/// Cp437CharToUtf8 for a terminal: a control byte (IsTerminalControl) becomes
/// its graphic character.
size_t Cp437CharToTerminal(unsigned char byte, char* out);

/// Text already in UTF-8 (or ASCII) made fit for a terminal: each control
/// byte, except a carriage return before a line feed, becomes the UTF-8 of its
/// graphic character; every other byte is kept. `dest` as for Cp437ToUtf8
/// (Cp437Utf8Size(length) bytes are always enough); 0 when cut.
int Utf8ForTerminal(const char* text, size_t length, char* dest, size_t destSize);

/// What Utf8ToCp437 found.
enum Utf8ToCp437Result : int {
    UTF8_CP437_OK = 1,         ///< converted whole
    UTF8_CP437_MALFORMED = 0,  ///< not valid UTF-8 (or a zero character)
    UTF8_CP437_UNMAPPED = -1,  ///< a character the code page cannot hold
    UTF8_CP437_TOO_LONG = -2,  ///< more code page bytes than `destSize`
};

/// The code page byte of a Unicode code point into *byte: 1 to 127 as in
/// ASCII, 128 to 255 through Cp437HighCodePoints; 0 when the code page has no
/// such character (code point 0 included).
int Cp437FromCodePoint(uint32_t codePoint, unsigned char* byte);

/// UTF-8 `text` of `length` bytes into code page bytes in `dest` (room for
/// `destSize`, no terminator added); *written receives the bytes written and
/// *failedAt (either may be null) the offset in `text` of the character at
/// fault. The inverse of Cp437ToUtf8 for every byte but 0.
Utf8ToCp437Result Utf8ToCp437(const char* text, size_t length, char* dest, size_t destSize,
                              size_t* written, size_t* failedAt);

}  // namespace hostkit
