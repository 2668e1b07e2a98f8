// Writes the sample game into a directory: `mksample DIR`.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/samplegame.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: mksample DIRECTORY\n");
        return 2;
    }
    if (mkdir(argv[1], 0777) != 0 && errno != EEXIST) {
        fprintf(stderr, "mksample: cannot create %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    if (!WriteSampleGame(argv[1], MakeSampleGame())) {
        fprintf(stderr, "mksample: cannot write the sample game into %s\n", argv[1]);
        return 1;
    }
    printf("sample game written to %s\n", argv[1]);
    return 0;
}
