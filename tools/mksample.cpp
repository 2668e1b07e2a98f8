// Writes the sample game into a directory: `mksample DIR`.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/samplegame.h"

namespace {

constexpr const char* kUsage =
    "usage: mksample [--] DIRECTORY\n"
    "Writes the sample game (11 races, 300 ships, every host file navrank reads)\n"
    "into DIRECTORY, which is created when missing; files already there are replaced.\n"
    "  -h, --help  this text\n";

// 0, or 1 when standard output could not take what was written.
int Finish() {
    // Standard output is buffered, so a full disk may show only at this flush; ferror also reports
    // a write that failed earlier.
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "mksample: cannot write to standard output: %s\n", strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace

// Exits with 2 for wrong usage and 1 for a failed write. Arguments are taken from left to right,
// so --help takes effect even when a wrong argument follows it, but not after one.
int main(int argc, char** argv) {
    const char* dir = nullptr;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Only the first -- ends the options; after it a name such as -x is a directory. A single
        // - counts as a directory name in either case.
        if (options && strcmp(arg, "--") == 0) {
            options = false;
        } else if (options && (strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0)) {
            fputs(kUsage, stdout);
            return Finish();
        } else if (options && arg[0] == '-' && arg[1] != '\0') {
            // Never a directory named after a mistyped option.
            fprintf(stderr, "mksample: unknown option '%s'\n%s", arg, kUsage);
            return 2;
        } else if (dir == nullptr) {
            dir = arg;
        } else {
            fprintf(stderr, "mksample: one directory only\n%s", kUsage);
            return 2;
        }
    }
    if (dir == nullptr) {
        fputs(kUsage, stderr);
        return 2;
    }
    // A directory that is already there is fine, but missing parent directories are not created.
    if (mkdir(dir, 0777) != 0 && errno != EEXIST) {
        fprintf(stderr, "mksample: cannot create %s: %s\n", dir, strerror(errno));
        return 1;
    }
    if (!WriteSampleGame(dir, MakeSampleGame())) {
        fprintf(stderr, "mksample: cannot write the sample game into %s\n", dir);
        return 1;
    }
    // Printed only once every file is written and closed.
    printf("sample game written to %s\n", dir);
    return Finish();
}
