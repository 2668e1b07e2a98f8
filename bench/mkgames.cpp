// Writes many games for the benchmark of hostkit's runs over several games:
// `bench_mkgames ROOTDIR OUTDIR COUNT`. The shared specification files go to
// ROOTDIR once; OUTDIR/g0001 ... each get the host files of a sample game of
// its own (300 ships, placed from a seed of its own).
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/samplegame.h"

namespace {

int MakeDir(const std::string& dir) {
    if (mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST) return 1;
    fprintf(stderr, "bench_mkgames: cannot create %s: %s\n", dir.c_str(), strerror(errno));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: bench_mkgames ROOTDIR OUTDIR COUNT\n");
        return 2;
    }
    const std::string root = argv[1];
    const std::string out = argv[2];
    char* end = nullptr;
    const long count = strtol(argv[3], &end, 10);
    if (*end != '\0' || count < 1 || count > 9999) {
        fprintf(stderr, "bench_mkgames: COUNT must be 1 to 9999\n");
        return 2;
    }
    if (!MakeDir(root) || !MakeDir(out)) return 1;
    if (!WriteSpecFiles(root, MakeSampleGame(0))) {
        fprintf(stderr, "bench_mkgames: cannot write the specification files into %s\n",
                root.c_str());
        return 1;
    }
    for (long i = 1; i <= count; ++i) {
        char name[16];
        snprintf(name, sizeof name, "/g%04ld", i);
        const std::string dir = out + name;
        SampleGame game = MakeSampleGame(300, static_cast<uint32_t>(1000 + i));
        game.Turn = static_cast<uint16_t>(i);
        if (!MakeDir(dir) || !WriteHostFiles(dir, game)) {
            fprintf(stderr, "bench_mkgames: cannot write the game %s\n", dir.c_str());
            return 1;
        }
    }
    return 0;
}
