// Loading pconfig.src files of 10,000 and 100,000 lines: every parameter
// assigned once among comments, blank lines and sections of other hosts. The
// lines per second should not fall as the file grows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kit/config/pconfig.h"
#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"

using namespace hostkit;

namespace {

// MakeConfigText skips these three names, so the generated file never assigns them and they use up
// no slot.
bool IsObsolete(const std::string& name) {
    return name == "RaceTaxRate" || name == "ColonialFighterSweepRate" ||
           name == "ColonialFighterSweepRange";
}

std::string MakeConfigText(long lines) {
    std::string text;
    long written = 0;
    size_t next = 0;
    auto add = [&](const std::string& line) {
        text += line;
        text += "\r\n";
        ++written;
    };
    while (written < lines) {
        long block = written / 8;
        switch (written % 8) {
            case 0:
                add("# block " + std::to_string(block) + ": settings of this host and others");
                break;
            case 1: add(""); break;
            case 2: add("%other"); break;
            case 3:
                add("   RecycleRate = anything at all, never read " + std::to_string(block));
                break;
            case 4: add("%korvan"); break;
            case 5:
                while (next < ConfigParameterTable.size() &&
                       IsObsolete(ConfigParameterTable[next].Name))
                    ++next;
                if (next < ConfigParameterTable.size()) {
                    const ConfigParameter& row = ConfigParameterTable[next++];
                    // After one value of a list a comment would be read as its second value.
                    add(std::string(row.Name) + " = " + row.DefaultText +
                        (row.Count == 1 ? "   # default" : ""));
                } else {
                    add("   # every parameter assigned");
                }
                break;
            default: add("  \t "); break;
        }
    }
    return text;
}

void BM_LoadHostConfig(benchmark::State& state) {
    namespace fs = std::filesystem;
    // mkdtemp fills in the XXXXXX in place, so this string becomes the real folder name.
    std::string pattern = (fs::temp_directory_path() / "navrank-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    std::string text = MakeConfigText(state.range(0));
    std::string path = pattern + "/pconfig.src";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(text.data(), 1, text.size(), f) != text.size()) {
        state.SkipWithError("cannot write pconfig.src");
        if (f) fclose(f);
        std::error_code ec;
        fs::remove_all(pattern, ec);
        return;
    }
    fclose(f);

    KitStartup();
    // GameDirectory points into `pattern`, which must stay alive and unchanged during the loads.
    GameDirectory = pattern.c_str();
    // Only the loading is timed; the text was built and written once beforehand.
    for (auto _ : state) LoadHostConfig();
    KitShutdown();
    // `pattern` dies with this function, so the global pointer is moved off it.
    GameDirectory = ".";

    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    std::error_code ec;
    fs::remove_all(pattern, ec);
}

BENCHMARK(BM_LoadHostConfig)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
