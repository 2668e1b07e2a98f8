// Reading a text file line by line: plain fgets on a binary stream against
// fgets on the kit's text-mode stream over the same bytes. The text layer's
// cost per byte should stay within 1.5 times the plain loop's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kit/core/textmode.h"

using namespace hostkit;

namespace {

// A temporary folder with a hullfunc.txt-like file of `lines` CR LF lines;
// removed with the object.
class TextFile {
public:
    explicit TextFile(long lines) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "navrank-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        dir_ = pattern;
        std::string text;
        for (long k = 0; k < lines; ++k) {
            switch (k % 4) {
                case 0: text += "Hull = " + std::to_string(1 + k % 105) + "\r\n"; break;
                case 1: text += "Function = Cloak\r\n"; break;
                case 2: text += "PlayersAllowed = 3 7\r\n"; break;
                default: text += "# hull " + std::to_string(1 + k % 105) + " done\r\n"; break;
            }
        }
        path_ = dir_ + "/hullfunc.txt";
        FILE* f = fopen(path_.c_str(), "wb");
        if (!f) return;
        ok_ = fwrite(text.data(), 1, text.size(), f) == text.size();
        if (fclose(f) != 0) ok_ = false;
        bytes_ = static_cast<int64_t>(text.size());
    }
    ~TextFile() {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    bool ok() const { return ok_; }
    const char* path() const { return path_.c_str(); }
    int64_t bytes() const { return bytes_; }

private:
    std::string dir_;
    std::string path_;
    bool ok_ = false;
    int64_t bytes_ = 0;
};

template <bool kTextMode>
void ReadLines(benchmark::State& state) {
    TextFile file(state.range(0));
    if (!file.ok()) {
        state.SkipWithError("cannot write the text file");
        return;
    }
    char line[256];
    for (auto _ : state) {
        FILE* f = kTextMode ? OpenStream(file.path(), "rt") : fopen(file.path(), "rb");
        if (!f) {
            state.SkipWithError("cannot open the text file");
            return;
        }
        long n = 0;
        while (fgets(line, sizeof line, f)) ++n;
        benchmark::DoNotOptimize(n);
        fclose(f);
    }
    state.SetBytesProcessed(state.iterations() * file.bytes());
}

void BM_FgetsPlain(benchmark::State& state) { ReadLines<false>(state); }
void BM_FgetsTextMode(benchmark::State& state) { ReadLines<true>(state); }

BENCHMARK(BM_FgetsPlain)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FgetsTextMode)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
