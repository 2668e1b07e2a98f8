// Text mode is built with fopencookie: the cookie translates bytes between the
// caller and an underlying binary FILE*.
#include "kit/core/textmode.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kit/core/cp437.h"

namespace hostkit {

namespace {

constexpr int kEndOfFileMark = 26;

struct TextCookie {
    FILE* Raw;
    int Owns;
    int Ended;  // byte 26 seen: the file ends there for the reader
    int InUse;
    int Utf8;  // bytes above 127 written as UTF-8 (the console only)
};

// States live in a fixed table rather than on the heap: a stream that stays
// open to process exit (the log, the console) then never counts as a leak.
constexpr int kMaxTextStreams = 32;
TextCookie CookieTable[kMaxTextStreams];

TextCookie* TakeCookie() {
    for (TextCookie& c : CookieTable) {
        if (!c.InUse) {
            c = TextCookie{nullptr, 0, 0, 1, 0};
            return &c;
        }
    }
    return nullptr;
}

// Drops the carriage returns of `p[0..n)` in place; returns the bytes kept.
size_t DropCarriageReturns(char* p, size_t n) {
    char* cr = static_cast<char*>(memchr(p, '\r', n));
    if (!cr) return n;
    char* out = cr;
    const char* end = p + n;
    for (const char* in = cr + 1; in < end;) {
        const char* next =
            static_cast<const char*>(memchr(in, '\r', static_cast<size_t>(end - in)));
        const char* stop = next ? next : end;
        size_t run = static_cast<size_t>(stop - in);
        memmove(out, in, run);
        out += run;
        in = stop + 1;
    }
    return static_cast<size_t>(out - p);
}

// Reads blocks from the raw stream straight into stdio's buffer and
// translates them there. A block made only of carriage returns yields
// nothing, so reading goes on until a byte is kept or the file ends; only
// then may 0 (end of file) or -1 (error, nothing read) be returned.
ssize_t TextRead(void* cookie, char* buf, size_t size) {
    auto* c = static_cast<TextCookie*>(cookie);
    size_t n = 0;
    while (n == 0 && size > 0 && !c->Ended) {
        size_t got = fread(buf, 1, size, c->Raw);
        size_t keep = got;
        if (const void* mark = memchr(buf, kEndOfFileMark, got)) {
            keep = static_cast<size_t>(static_cast<const char*>(mark) - buf);
            c->Ended = 1;
            // A stream lent by the caller stands just behind the mark, as
            // if read byte by byte (where the stream can seek).
            long beyond = static_cast<long>(got - keep - 1);
            if (!c->Owns && beyond > 0) fseek(c->Raw, -beyond, SEEK_CUR);
        }
        n = DropCarriageReturns(buf, keep);
        if (got < size && !c->Ended) {
            if (ferror(c->Raw) && n == 0) return -1;
            break;
        }
    }
    return static_cast<ssize_t>(n);
}

// Line feeds become CR LF in a local block, written in as few calls as the
// text needs. One byte takes at most 3 bytes of UTF-8. A stream of its own
// (a file) passes each flush on to the file at once, so what the caller has
// flushed survives a kill.
ssize_t TextWrite(void* cookie, const char* buf, size_t size) {
    auto* c = static_cast<TextCookie*>(cookie);
    char block[1024];
    size_t used = 0;
    for (size_t i = 0; i < size; ++i) {
        if (used + 3 > sizeof block) {
            if (fwrite(block, 1, used, c->Raw) != used) return -1;
            used = 0;
        }
        unsigned char byte = static_cast<unsigned char>(buf[i]);
        if (byte == '\n') block[used++] = '\r';
        // A UTF-8 screen is a terminal: a control byte there would be a
        // command (a name could clear or retitle it), so it shows as a glyph.
        // A CR the caller puts before a line feed still ends the line.
        bool lineEnd = byte == '\r' && i + 1 < size && buf[i + 1] == '\n';
        if (c->Utf8 && (byte >= 0x80 || IsTerminalControl(byte)) && !lineEnd)
            used += Cp437CharToTerminal(byte, block + used);
        else
            block[used++] = buf[i];
    }
    if (used && fwrite(block, 1, used, c->Raw) != used) return -1;
    if (c->Owns && fflush(c->Raw) != 0) return -1;
    return static_cast<ssize_t>(size);
}

int TextClose(void* cookie) {
    auto* c = static_cast<TextCookie*>(cookie);
    int rc = c->Owns ? fclose(c->Raw) : fflush(c->Raw);
    c->InUse = 0;
    return rc == 0 ? 0 : EOF;
}

TextCookie* ConsoleOutCookie = nullptr;
ConsoleCharset ConsoleOutCharset = CONSOLE_CP437;

FILE* Wrap(FILE* raw, int owns, TextCookie** taken) {
    TextCookie* c = TakeCookie();
    if (!c) {
        errno = EMFILE;
        return nullptr;
    }
    c->Raw = raw;
    c->Owns = owns;
    cookie_io_functions_t io{};
    io.read = TextRead;
    io.write = TextWrite;
    io.close = TextClose;
    FILE* f = fopencookie(c, "r+", io);
    if (!f)
        c->InUse = 0;
    else if (taken)
        *taken = c;
    return f;
}

FILE* ConsoleStream(FILE* raw, TextCookie** cookie) {
    FILE* f = Wrap(raw, 0, cookie);
    if (f) setvbuf(f, nullptr, _IONBF, 0);  // the underlying stream buffers
    return f;
}

}  // namespace

FILE* WrapTextStream(FILE* raw, int owns) { return Wrap(raw, owns, nullptr); }

FILE* OpenStream(const char* path, const char* mode) {
    if (!path || !mode || !mode[0]) {
        errno = EINVAL;
        return nullptr;
    }
    const char* rawMode = nullptr;
    switch (mode[0]) {
        case 'r': rawMode = "rb"; break;
        case 'w': rawMode = "wb"; break;
        case 'a': rawMode = "ab"; break;
        default: errno = EINVAL; return nullptr;
    }
    FILE* raw = fopen(path, rawMode);
    if (!raw || strchr(mode, 't') == nullptr) return raw;
    FILE* text = WrapTextStream(raw, 1);
    if (!text) {
        int saved = errno;
        fclose(raw);
        errno = saved ? saved : ENOMEM;
    }
    return text;
}

// Plain pointers rather than function-local statics: no initialisation guard
// (and so no C++ runtime) is needed. One attempt each, as before.
namespace {
FILE* ConsoleOut = nullptr;
FILE* ConsoleErr = nullptr;
int ConsoleOutTried = 0;
int ConsoleErrTried = 0;
}  // namespace

FILE* KitStdout() {
    if (!ConsoleOutTried) {
        ConsoleOutTried = 1;
        ConsoleOut = ConsoleStream(stdout, &ConsoleOutCookie);
        if (ConsoleOutCookie) ConsoleOutCookie->Utf8 = ConsoleOutCharset == CONSOLE_UTF8;
    }
    return ConsoleOut ? ConsoleOut : stdout;
}

FILE* KitStderr() {
    if (!ConsoleErrTried) {
        ConsoleErrTried = 1;
        ConsoleErr = ConsoleStream(stderr, nullptr);
    }
    return ConsoleErr ? ConsoleErr : stderr;
}

void SetConsoleCharset(ConsoleCharset charset) {
    ConsoleOutCharset = charset;
    // Only while the cookie still belongs to the console stream.
    if (ConsoleOutCookie && ConsoleOutCookie->InUse && ConsoleOutCookie->Raw == stdout)
        ConsoleOutCookie->Utf8 = charset == CONSOLE_UTF8;
}

ConsoleCharset GetConsoleCharset() { return ConsoleOutCharset; }

}  // namespace hostkit
