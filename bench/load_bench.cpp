// Loading a whole game: both load sequences over the full-size game, and the tally.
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

using namespace hostkit;

namespace {

// The full-size game in a temporary folder, removed with the object.
class GameFolder {
public:
    // ok_ becomes true only when both the folder and the game in it were written. path_ is set
    // before the writing, so the destructor also removes a folder whose game is incomplete.
    GameFolder() {
        std::string path =
            (std::filesystem::temp_directory_path() / "navrank-bench-XXXXXX").string();
        if (!mkdtemp(path.data())) return;
        path_ = path;
        ok_ = WriteSampleGame(path_, MakeFullGame()) != 0;
    }
    ~GameFolder() {
        std::error_code ec;
        // An empty path means no folder was made. The error code overload keeps a failed removal
        // from throwing out of the destructor.
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;
    bool ok() const { return ok_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool ok_ = false;
};

void BM_LoadWholeGame(benchmark::State& state) {
    GameFolder folder;
    if (!folder.ok()) {
        state.SkipWithError("cannot write the game");
        return;
    }
    const std::string& dir = folder.path();
    // Each pass times the full cycle from start to shutdown, so it pays for every load again.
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
