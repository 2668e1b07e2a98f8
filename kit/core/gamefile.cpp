#include "kit/core/gamefile.h"

#include <cerrno>
#include <cstring>

#include "kit/core/message.h"
#include "kit/core/textmode.h"

const char* GameDirectory = ".";
const char* RootDirectory = ".";
int WarnMissingOptionalFiles = 0;

namespace {

constexpr size_t kPathSize = 256;
constexpr size_t kNameSize = 32;

bool IsBlank(char c) {
    return c == ' ' || (c >= 9 && c <= 13);
}

// A path that does not fit the buffer is never opened: it counts as not found.
FILE* TryOpen(const char* dir, const char* name, const char* mode) {
    char path[kPathSize];
    int n = snprintf(path, sizeof path, "%s/%s", dir, name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return nullptr;
    return OpenStream(path, mode);
}

struct SearchResult {
    FILE* stream;
    const char* lastName;  // the name in capitals, last one tried
};

SearchResult SearchDirectory(const char* dir, const char* name, const char* mode, char* upper) {
    if (FILE* f = TryOpen(dir, name, mode)) return {f, nullptr};
    if (strlen(name) > kNameSize - 1) KIT_ASSERT_FAIL();
    size_t i = 0;
    for (; name[i]; ++i) {
        char c = name[i];
        upper[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    upper[i] = '\0';
    return {TryOpen(dir, upper, mode), upper};
}

}  // namespace

FILE* OpenGameFile(const char* name, int flags) {
    const char* mode = (flags & FO_TEXT) ? "rt" : "rb";
    if (!name || !(flags & (FO_GAMEDIR | FO_ROOTDIR | FO_EITHERDIR))) KIT_ASSERT_FAIL();
    char upper[kNameSize];
    const char* lastDir = nullptr;
    if (flags & (FO_GAMEDIR | FO_EITHERDIR)) {
        SearchResult r = SearchDirectory(GameDirectory, name, mode, upper);
        if (r.stream) return r.stream;
        lastDir = GameDirectory;
    }
    if (flags & (FO_ROOTDIR | FO_EITHERDIR)) {
        SearchResult r = SearchDirectory(RootDirectory, name, mode, upper);
        if (r.stream) return r.stream;
        lastDir = RootDirectory;
    }
    if (flags & FO_OPTIONAL) return nullptr;
    FatalError("unable to open '%s/%s' for reading", lastDir, upper);
}

FILE* CreateGameFile(const char* name, int flags) {
    if (!name || !(flags & (FO_GAMEDIR | FO_ROOTDIR)) || (flags & FO_EITHERDIR)) KIT_ASSERT_FAIL();
    char mode[3] = {(flags & FO_APPEND) ? 'a' : 'w', (flags & FO_TEXT) ? 't' : 'b', '\0'};
    const char* dir = (flags & FO_GAMEDIR) ? GameDirectory : RootDirectory;
    char path[kPathSize];
    int n = snprintf(path, sizeof path, "%s/%s", dir, name);
    FILE* f = nullptr;
    if (n >= 0 && static_cast<size_t>(n) < sizeof path) {
        f = OpenStream(path, mode);
    } else {
        errno = ENAMETOOLONG;
    }
    if (!f) FatalError("unable to open '%s/%s' for writing: %s", dir, name, strerror(errno));
    return f;
}

char* SkipBlanks(char* text) {
    if (!text) return nullptr;
    while (IsBlank(*text)) ++text;
    return *text ? text : nullptr;
}

void TrimTrailingBlanks(char* text) {
    if (!text) return;
    size_t n = strlen(text);
    while (n > 0 && IsBlank(text[n - 1])) text[--n] = '\0';
}
