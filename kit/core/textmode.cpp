// Text mode is built with fopencookie: the cookie translates bytes between the
// caller and an underlying binary FILE*.
#include "kit/core/textmode.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kEndOfFileMark = 26;

struct TextCookie {
    FILE* raw;
    int owns;
    int ended;  // byte 26 seen: the file ends there for the reader
    int inUse;
};

// States live in a fixed table rather than on the heap: a stream that stays
// open to process exit (the log, the console) then never counts as a leak.
constexpr int kMaxTextStreams = 32;
TextCookie CookieTable[kMaxTextStreams];

TextCookie* TakeCookie() {
    for (TextCookie& c : CookieTable) {
        if (!c.inUse) {
            c = TextCookie{nullptr, 0, 0, 1};
            return &c;
        }
    }
    return nullptr;
}

ssize_t TextRead(void* cookie, char* buf, size_t size) {
    auto* c = static_cast<TextCookie*>(cookie);
    size_t n = 0;
    while (n < size && !c->ended) {
        int ch = getc_unlocked(c->raw);
        if (ch == EOF) {
            if (ferror(c->raw) && n == 0) return -1;
            break;
        }
        if (ch == kEndOfFileMark) {
            c->ended = 1;
            break;
        }
        if (ch == '\r') continue;
        buf[n++] = static_cast<char>(ch);
    }
    return static_cast<ssize_t>(n);
}

ssize_t TextWrite(void* cookie, const char* buf, size_t size) {
    auto* c = static_cast<TextCookie*>(cookie);
    size_t start = 0;
    for (size_t i = 0; i < size; ++i) {
        if (buf[i] != '\n') continue;
        if (fwrite(buf + start, 1, i - start, c->raw) != i - start) return -1;
        if (fwrite("\r\n", 1, 2, c->raw) != 2) return -1;
        start = i + 1;
    }
    if (fwrite(buf + start, 1, size - start, c->raw) != size - start) return -1;
    return static_cast<ssize_t>(size);
}

int TextClose(void* cookie) {
    auto* c = static_cast<TextCookie*>(cookie);
    int rc = c->owns ? fclose(c->raw) : fflush(c->raw);
    c->inUse = 0;
    return rc == 0 ? 0 : EOF;
}

FILE* ConsoleStream(FILE* raw) {
    FILE* f = WrapTextStream(raw, 0);
    if (f) setvbuf(f, nullptr, _IONBF, 0);  // the underlying stream buffers
    return f;
}

}  // namespace

FILE* WrapTextStream(FILE* raw, int owns) {
    TextCookie* c = TakeCookie();
    if (!c) {
        errno = EMFILE;
        return nullptr;
    }
    c->raw = raw;
    c->owns = owns;
    cookie_io_functions_t io{};
    io.read = TextRead;
    io.write = TextWrite;
    io.close = TextClose;
    FILE* f = fopencookie(c, "r+", io);
    if (!f) c->inUse = 0;
    return f;
}

FILE* OpenStream(const char* path, const char* mode) {
    if (!path || !mode || !mode[0]) {
        errno = EINVAL;
        return nullptr;
    }
    const char* raw_mode = nullptr;
    switch (mode[0]) {
        case 'r': raw_mode = "rb"; break;
        case 'w': raw_mode = "wb"; break;
        case 'a': raw_mode = "ab"; break;
        default: errno = EINVAL; return nullptr;
    }
    FILE* raw = fopen(path, raw_mode);
    if (!raw || strchr(mode, 't') == nullptr) return raw;
    FILE* text = WrapTextStream(raw, 1);
    if (!text) {
        int saved = errno;
        fclose(raw);
        errno = saved ? saved : ENOMEM;
    }
    return text;
}

FILE* KitStdout() {
    static FILE* out = ConsoleStream(stdout);
    return out ? out : stdout;
}

FILE* KitStderr() {
    static FILE* err = ConsoleStream(stderr);
    return err ? err : stderr;
}
