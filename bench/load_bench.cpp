// Loading a whole game: both load sequences over the sample game, and the tally.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/score.h"
#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/data/loadseq.h"
#include "tools/samplegame.h"

namespace {

std::string SampleDirectory() {
    static std::string dir = [] {
        std::string path = (std::filesystem::temp_directory_path() / "navrank-bench-XXXXXX").string();
        if (!mkdtemp(path.data())) std::abort();
        if (!WriteSampleGame(path, MakeSampleGame(500))) std::abort();
        return path;
    }();
    return dir;
}

void BM_LoadWholeGame(benchmark::State& state) {
    std::string dir = SampleDirectory();
    for (auto _ : state) {
        KitStartup();
        GameDirectory = dir.c_str();
        RootDirectory = dir.c_str();
        if (!LoadGlobalData() || !LoadGameData()) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(TallyShips(0));
        KitShutdown();
    }
}
BENCHMARK(BM_LoadWholeGame)->Unit(benchmark::kMillisecond);

}  // namespace
