/// @file
/// DOS-style text streams for a system whose stdio has only binary ones.
///
/// A stream opened in text mode drops carriage returns and ends at byte 26 when
/// read, and writes every line feed as carriage return + line feed. Binary mode
/// passes bytes unchanged. Every stream is a plain FILE*, so the usual stdio
/// calls (fgets, fread, fprintf, feof, ferror) work on it; close it with fclose.
/// Everything the kit and the tool write to the console goes through
/// KitStdout() and KitStderr(), which are text streams over fd 1 and fd 2.
#pragma once

#include <cstdio>

namespace hostkit {

/// Opens a file. Mode: "r", "w" or "a", then "t" (text) or "b" (binary).
/// Returns null with errno set when the file cannot be opened. At most 32 text
/// streams (the two console streams included) are open at once.
FILE* OpenStream(const char* path, const char* mode);

/// Wraps an open binary stream in a text-mode stream. The wrapper owns `raw`
/// when `owns` is 1 (fclose closes both), else it only flushes it.
FILE* WrapTextStream(FILE* raw, int owns);

///@{
/// Standard output and standard error in text mode; created on first use.
FILE* KitStdout();
FILE* KitStderr();
///@}

/// What KitStdout() does with bytes above 127: pass them on (the default, so
/// files and pipes get the host's own bytes) or write each as the UTF-8 of
/// its code page 437 character, for a terminal that shows UTF-8. In UTF-8,
/// control bytes (IsTerminalControl in cp437.h) show as their graphic
/// characters too; line ends stay line ends.
enum ConsoleCharset {
    CONSOLE_CP437 = 0,
    CONSOLE_UTF8 = 1,
};
///@{
/// The console's treatment of bytes above 127 (CONSOLE_CP437 at start).
void SetConsoleCharset(ConsoleCharset charset);
ConsoleCharset GetConsoleCharset();
///@}

}  // namespace hostkit
