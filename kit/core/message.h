/// @file
/// Messages, the log, fatal errors and the kit's memory.
///
/// Every message goes first to LogFile (once the application has set it),
/// which is flushed after it, and then to standard output, with a prefix for
/// its kind; a carriage return in a message starts a new line. FatalError and KitAssert end the
/// process with status 255. All kit memory comes from AllocZeroed, which never returns null: the
/// first failure is fatal ("out of memory", 255), any later allocation writes a notice to standard
/// error and ends with status 1.
///
/// Text taken from a file must always be passed as an argument ("%s"), never
/// as the format. A message is cut at 1023 characters.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

#ifdef HOSTKIT_TESTING
#include "testhook.h"
#endif

namespace hostkit {

/// The kit's log stream, lent by the application; null until set.
extern FILE* LogFile;

// ---- Messages --------------------------------------------------------------
/// A message with the prefix "Error: " to the log and the console; the run goes on.
void ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// A message with the prefix "Warning: ".
void ReportWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// A message without prefix.
void ReportInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// "Error: " + message, flush the log, exit status 255; no cleanup runs.
[[noreturn]] void FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Programming fault in `module` (a source file name) at `line`: fatal.
[[noreturn]] void KitAssert(const char* module, int line);
/// Called where the kit would end the process (fatal error, assertion, out of
/// memory), after the message is written and the log flushed, with the exit
/// status (255, or 1 for the second out-of-memory). It may leave by longjmp or
/// by throwing; if it returns, the process ends as without it. After it has
/// left, KitShutdown and KitStartup give a kit as in a fresh process: blocks
/// freed, streams of OpenGameFile closed, flags and cached values reset.
using FatalHandler = void (*)(int status);
/// Installs `handler` (null: the default, end the process); returns the old one.
FatalHandler SetFatalHandler(FatalHandler handler);
/// 1 from a fatal end handed to the handler until the restart has put the kit
/// back (KitShutdown); the lifecycle asks it.
int FatalEndPending();
/// Part of that restart: frees the message buffer and clears the out-of-memory
/// state, the allocation-failure countdown and the pending fatal end.
void ResetMessagesAfterFatalEnd();

// ---- Output failures -------------------------------------------------------
/// "Error: " + message on standard error, and in the log unless the log itself
/// has failed; for a failed write, where standard output may be what failed.
void ReportOutputFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// A reason for the caller, as snprintf would write it, into `why` (`whySize`
/// bytes, always terminated); nothing when `why` is null or `whySize` 0. The
/// kit's calls that answer 0 with a reason in a caller's buffer use it.
void FormatReason(char* why, size_t whySize, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
/// Flushes the console streams; 1 when everything written to standard output
/// reached it, else 0 after "unable to write to standard output: %s" (reported
/// once per process).
int FlushConsole();
/// Where messages go besides the log: standard output (null, the default) or
/// another stream, such as KitStderr() for a tool whose standard output is
/// data. Returns the previous stream (null for the default).
FILE* SetMessageConsole(FILE* stream);
/// The console messages kept in memory while it lives, for a tool that shows
/// them its own way (as JSON, as an exception); the log still gets them, as
/// the console would. The console it replaced is put back when it ends, so
/// captures may nest.
///
/// A captured message is always one line: the prefix, the text with every
/// control byte written as an escape ("\r", "\n", "\t", else "\xHH" in
/// capitals, such as "\x1B") and each backslash doubled, then a line feed.
/// Line feeds that end the text are dropped. So a carriage return quoted from
/// a file neither splits the message nor shows as text the file could hold.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;
    /// 0 when no memory stream could be had: messages then go where they went.
    int Ok() const;
    /// The text captured so far, zero-terminated, `*length` bytes; valid until
    /// the next message or the end of the capture.
    const char* Text(size_t* length);

private:
    char* data_ = nullptr;
    size_t size_ = 0;
    FILE* stream_ = nullptr;
    FILE* previous_ = nullptr;
    FILE* previousCapture_ = nullptr;
};
/// Calls `each` with every line of captured `text` (`length` bytes) that is not
/// empty, without its line end ("\n" or "\r\n"): in a capture's text, one
/// call per message.
void ForEachMessageLine(const char* text, size_t length,
                        void (*each)(void* context, const char* line, size_t length),
                        void* context);
/// The router behind the four reporters.
void ReportMessage(const char* prefix, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));

/// @cond INTERNAL
// The test build also notes which check fired (kit/core/testhook.h).
#ifdef HOSTKIT_TESTING
#define KIT_NOTE_CHECK_(file, text) ::hostkit::NoteFailedCheck(file, text, __func__)
#else
#define KIT_NOTE_CHECK_(file, text) ((void)0)
#endif
#define KIT_CHECK_FAILED_(text)                        \
    do {                                               \
        KIT_NOTE_CHECK_(__FILE_NAME__, text);          \
        ::hostkit::KitAssert(__FILE_NAME__, __LINE__); \
    } while (0)
/// @endcond
/// For a helper that checks on behalf of its caller: ends the run through
/// KitAssert naming the caller's `file` and `line`; `text` names the check.
#define KIT_ASSERT_AT(file, line, text)   \
    do {                                  \
        KIT_NOTE_CHECK_(file, text);      \
        ::hostkit::KitAssert(file, line); \
    } while (0)
/// Ends the run through KitAssert naming this source file and line.
#define KIT_ASSERT_FAIL() KIT_CHECK_FAILED_("")
/// Ends the run through KitAssert unless `cond` holds.
#define KIT_REQUIRE(cond)                      \
    do {                                       \
        if (!(cond)) KIT_CHECK_FAILED_(#cond); \
    } while (0)

// ---- Memory ----------------------------------------------------------------
/// count x size zero bytes; never returns null.
void* AllocZeroed(size_t count, size_t size);
/// Releases a block of AllocZeroed; null is ignored.
void KitFree(void* block);

}  // namespace hostkit
