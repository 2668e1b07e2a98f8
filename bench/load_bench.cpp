// Loading a whole game: both load sequences over the full-size game, and the tally.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/score.h"
#include "bench/fullgame.h"
#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/data/loadseq.h"
#include "tools/samplegame.h"

using namespace hostkit;

namespace {

void BM_LoadWholeGame(benchmark::State& state) {
    FullGameFolder folder;
    if (!folder.ok()) {
        state.SkipWithError("cannot write the game");
        return;
    }
    const std::string& dir = folder.path();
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
