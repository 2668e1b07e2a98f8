// Writes the full-size game into a directory, for benchmarks:
//   mkbiggame DIR                      the full game
//   mkbiggame DIR FILE LINES           the same with pconfig.src, hullfunc.txt
//                                      or wormhole.txt of LINES lines
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/samplegame.h"

// Exits with 2 for bad arguments and 1 when the directory or a file cannot be written. All
// arguments are checked before anything is created.
int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        fprintf(stderr,
                "usage: mkbiggame DIRECTORY [pconfig.src|hullfunc.txt|wormhole.txt LINES]\n");
        return 2;
    }
    SampleGame game = MakeFullGame();
    if (argc == 4) {
        char* end = nullptr;
        long lines = strtol(argv[3], &end, 10);
        // Text after the number, as in 12x, leaves *end set; abc gives 0 and fails the lower
        // bound. A number too large for long comes back as its limit, which is out of range too.
        if (!end || *end || lines < 1 || lines > 10000000) {
            fprintf(stderr, "mkbiggame: bad line count %s\n", argv[3]);
            return 2;
        }
        std::string file = argv[2];
        if (file == "pconfig.src") {
            game.Pconfig = FullConfigText(lines);
        } else if (file == "hullfunc.txt") {
            game.HullFunctions = FullHullFunctionText(lines);
        } else if (file == "wormhole.txt") {
            game.Wormholes = FullWormholeText(lines);
        } else {
            fprintf(stderr, "mkbiggame: no text file %s\n", argv[2]);
            return 2;
        }
    }
    // Only the last part of the path is created. An existing directory is used again; if a plain
    // file has the name, the writing below fails.
    if (mkdir(argv[1], 0777) != 0 && errno != EEXIST) {
        fprintf(stderr, "mkbiggame: cannot create %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    if (!WriteSampleGame(argv[1], game)) {
        fprintf(stderr, "mkbiggame: cannot write the game into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
