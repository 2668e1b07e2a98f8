#include "kit/core/message.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kit/core/textmode.h"

namespace hostkit {

FILE* LogFile = nullptr;

namespace {

constexpr size_t kMessageBufferSize = 1024;
constexpr int kFatalStatus = 255;
constexpr int kOutOfMemoryStatus = 1;

char* MessageBuffer = nullptr;
int OutOfMemoryFlag = 0;
unsigned long FailCountdown = 0;
FatalHandler InstalledFatalHandler = nullptr;
FILE* MessageConsole = nullptr;
FILE* CaptureConsole = nullptr;  // the innermost capture's stream
int FatalEndSeen = 0;
unsigned long LiveBlocks = 0;
int ConsoleFailureReported = 0;

[[noreturn]] void EndProcess(int status) {
    if (InstalledFatalHandler) {
        // Set first: the handler may never come back.
        FatalEndSeen = 1;
        // A handler that returns falls through to exit with the same status.
        InstalledFatalHandler(status);
    }
    exit(status);
}

[[noreturn]] void OutOfMemoryNotice() {
    FILE* err = KitStderr();
    fputs("***\n*** Out of memory\n***\n", err);
    fflush(err);
    EndProcess(kOutOfMemoryStatus);
}

// Cuts the text in place at each carriage return and then puts the character back, so
// ReportMessage can write the same buffer to the log and again to the console. The prefix appears
// only once: "Error: " with a, carriage return, b gives the lines "Error: a" and "b".
void WriteMessage(FILE* stream, const char* prefix, char* text) {
    fputs(prefix, stream);
    char* piece = text;
    for (;;) {
        char* cr = strchr(piece, '\r');
        if (!cr) {
            fputs(piece, stream);
            fputc('\n', stream);
            return;
        }
        *cr = '\0';
        fputs(piece, stream);
        fputc('\n', stream);
        *cr = '\r';
        piece = cr + 1;
    }
}

// One line whatever the text holds: a capture's reader takes each line for
// one message, and a byte of the file must never read as text it could hold.
void WriteCapturedMessage(FILE* stream, const char* prefix, const char* text) {
    fputs(prefix, stream);
    size_t length = strlen(text);
    // Only empty lines would follow (the assertion's format ends in one).
    while (length > 0 && text[length - 1] == '\n') --length;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '\\': fputs("\\\\", stream); break;
            case '\r': fputs("\\r", stream); break;
            case '\n': fputs("\\n", stream); break;
            case '\t': fputs("\\t", stream); break;
            default:
                if (c < 0x20 || c == 0x7F)
                    fprintf(stream, "\\x%02X", c);
                else
                    fputc(c, stream);
        }
    }
    fputc('\n', stream);
}

}  // namespace

void ReportMessage(const char* prefix, const char* format, va_list args) {
    if (!MessageBuffer) {
        if (OutOfMemoryFlag) OutOfMemoryNotice();
        // A failure here comes back into this function with the flag set.
        MessageBuffer = static_cast<char*>(AllocZeroed(kMessageBufferSize, 1));
    }
    // The analyzer loses track of va_start through the out-of-memory recursion.
    if (format)
        // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
        vsnprintf(MessageBuffer, kMessageBufferSize, format, args);
    else
        MessageBuffer[0] = '\0';
    // Each message reaches the log's file at once: a run that is killed
    // leaves the lines it had got to.
    if (LogFile) {
        WriteMessage(LogFile, prefix, MessageBuffer);
        fflush(LogFile);
    }
    FILE* console = MessageConsole ? MessageConsole : KitStdout();
    if (console && console == CaptureConsole)
        WriteCapturedMessage(console, prefix, MessageBuffer);
    else
        WriteMessage(console, prefix, MessageBuffer);
}

void ReportError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ReportMessage("Error: ", format, args);
    va_end(args);
}

void ReportWarning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ReportMessage("Warning: ", format, args);
    va_end(args);
}

void ReportInfo(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ReportMessage("", format, args);
    va_end(args);
}

void FatalError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ReportMessage("Error: ", format, args);
    va_end(args);
    if (LogFile) fflush(LogFile);
    EndProcess(kFatalStatus);
}

void KitAssert(const char* module, int line) {
    FatalError("Assertion failed! File: %s  Line: %d\n", module ? module : "?", line);
}

void* AllocZeroed(size_t count, size_t size) {
    if (OutOfMemoryFlag) OutOfMemoryNotice();
    void* block = nullptr;
    // Counts down to one forced failure: from 3, two calls succeed, the third reaches 0 and fails,
    // and 0 then means off.
    bool forced = FailCountdown != 0 && --FailCountdown == 0;
    if (!forced) {
        // A zero-sized request still yields a distinct block.
        block = (count == 0 || size == 0) ? calloc(1, 1) : calloc(count, size);
    }
    if (!block) {
        // Set before FatalError, because reporting the failure may itself need an allocation.
        OutOfMemoryFlag = 1;
        FatalError("out of memory");
    }
    ++LiveBlocks;
    return block;
}

void KitFree(void* block) {
    // Null was never counted by AllocZeroed, so it must not lower the count.
    if (block) --LiveBlocks;
    free(block);
}

int FatalEndPending() { return FatalEndSeen; }

// The flag has to be cleared with the buffer: left set, the next allocation would end the run. The
// handler, the log and the console stream stay as they were.
void ResetMessagesAfterFatalEnd() {
    KitFree(MessageBuffer);
    MessageBuffer = nullptr;
    OutOfMemoryFlag = 0;
    FailCountdown = 0;
    FatalEndSeen = 0;
}

void FormatReason(char* why, size_t whySize, const char* format, ...) {
    if (!why || whySize == 0) return;
    va_list args;
    va_start(args, format);
    vsnprintf(why, whySize, format, args);  // NOLINT(clang-analyzer-valist.Uninitialized)
    va_end(args);
}

void ReportOutputFailure(const char* format, ...) {
    // Not the shared buffer: this must work when memory or the log is gone.
    char text[kMessageBufferSize];
    va_list args;
    va_start(args, format);
    if (format)
        vsnprintf(text, sizeof text, format, args);  // NOLINT(clang-analyzer-valist.Uninitialized)
    else
        text[0] = '\0';
    va_end(args);
    // A log that already has an error is skipped, so standard error still gets the message.
    if (LogFile && !ferror(LogFile)) {
        WriteMessage(LogFile, "Error: ", text);
        fflush(LogFile);
    }
    FILE* err = KitStderr();
    WriteMessage(err, "Error: ", text);
    fflush(err);
    if (err != stderr) fflush(stderr);
}

int FlushConsole() {
    int error = 0;
    int failed = 0;
    FILE* streams[2] = {KitStdout(), stdout};
    for (FILE* s : streams) {
        if (fflush(s) != 0) {
            failed = 1;
            // Keeps the first error, before later calls can change errno.
            if (!error) error = errno;
        }
        if (ferror(s)) failed = 1;
    }
    if (!failed) return 1;
    // Only the report is limited to once; each later call that finds a failure still returns 0.
    if (!ConsoleFailureReported) {
        ConsoleFailureReported = 1;
        // A failure in an earlier automatic flush leaves no errno behind.
        ReportOutputFailure("unable to write to standard output: %s",
                            strerror(error ? error : EIO));
    }
    return 0;
}

#ifdef HOSTKIT_TESTING
namespace {
FailedCheckRecord LastCheck = {"", "", ""};
}  // namespace

void SetAllocationFailureForTesting(unsigned long nth) { FailCountdown = nth; }

unsigned long LiveBlockCountForTesting() { return LiveBlocks; }

FailedCheckRecord LastFailedCheck() { return LastCheck; }

void NoteFailedCheck(const char* file, const char* condition, const char* function) {
    // Keeps the pointers, not copies, so the strings must outlive the record; null becomes an
    // empty string.
    LastCheck =
        FailedCheckRecord{file ? file : "", condition ? condition : "", function ? function : ""};
}
#endif

FatalHandler SetFatalHandler(FatalHandler handler) {
    FatalHandler previous = InstalledFatalHandler;
    InstalledFatalHandler = handler;
    return previous;
}

FILE* SetMessageConsole(FILE* stream) {
    FILE* previous = MessageConsole;
    MessageConsole = stream;
    return previous;
}

MessageCapture::MessageCapture() : stream_(open_memstream(&data_, &size_)) {
    if (!stream_) return;
    previous_ = SetMessageConsole(stream_);
    previousCapture_ = CaptureConsole;
    CaptureConsole = stream_;
}

MessageCapture::~MessageCapture() {
    if (stream_) {
        SetMessageConsole(previous_);
        CaptureConsole = previousCapture_;
        fclose(stream_);
    }
    free(data_);
}

int MessageCapture::Ok() const { return stream_ != nullptr; }

const char* MessageCapture::Text(size_t* length) {
    // The stream's buffer and size are only current after a flush.
    if (stream_) fflush(stream_);
    *length = data_ ? size_ : 0;
    return data_ ? data_ : "";
}

void ForEachMessageLine(const char* text, size_t length,
                        void (*each)(void* context, const char* line, size_t length),
                        void* context) {
    size_t start = 0;
    while (start < length) {
        const void* found = memchr(text + start, '\n', length - start);
        size_t end = found ? static_cast<size_t>(static_cast<const char*>(found) - text) : length;
        size_t size = end - start;
        if (size > 0 && text[start + size - 1] == '\r') --size;
        if (size > 0) each(context, text + start, size);
        start = end + 1;
    }
}

}  // namespace hostkit
