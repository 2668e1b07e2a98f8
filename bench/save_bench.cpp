// Saving the full-size game after one edit: ship.hst or pdata.hst written in
// place (a temporary file, its flush, the rename, the directory's flush),
// with and without the backup, against the load a save starts from. Each
// runs on the temp directory's file system and on a memory file system
// (/dev/shm), where a flush costs next to nothing: what is left there is the
// save's own work. BM_EncodeEdit is the edit encoded into the file's image
// alone, no file touched.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/fullgame.h"
#include "kit/core/fields.h"
#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/data/loadseq.h"
#include "kit/data/records.h"
#include "kit/ext/save.h"
#include "tools/samplegame.h"

using namespace hostkit;

namespace {

// Where the game goes: 0 the temp directory, 1 memory.
std::string BaseDir(int64_t place) {
    if (place == 1 && access("/dev/shm", W_OK) == 0) return "/dev/shm";
    return std::filesystem::temp_directory_path().string();
}

int LoadGame(const std::string& dir) {
    GameDirectory = dir.c_str();
    RootDirectory = dir.c_str();
    return LoadGlobalData() == 1 && LoadGameData() == 1;
}

// One field of one record, set to one of two values in turn, so that every
// save has a change to write.
struct Toggle {
    const RecordKind* Kind = nullptr;
    const FieldDecl* Field = nullptr;
    uint16_t Number = 0;
    int64_t Values[2] = {};
    unsigned Turn = 0;
    // The record in use and field named; false when the kit has none.
    bool Find(const char* kind, const char* field) {
        Kind = FindRecordKind(kind);
        Field = Kind ? FindField(Kind, field) : nullptr;
        if (!Field || IsTextField(*Field) || Field->High <= Field->Low) return false;
        for (uint16_t n = Kind->First; n <= Kind->Last && !Number; ++n)
            if (Kind->InUse(n)) Number = n;
        if (!Number) return false;
        Values[0] = FieldElement(*Field, Kind->Record(Number), 0);
        Values[1] = Values[0] == Field->Low ? Field->Low + 1 : Field->Low;
        return true;
    }
    void Next() { StoreFieldElement(*Field, Kind->Record(Number), 0, Values[++Turn % 2]); }
};

// Which edit each file gets.
const char* const kEdits[][2] = {{"ship", "warp"}, {"planet", "colonist_tax"}};

void BM_LoadForEdit(benchmark::State& state) {
    FullGameFolder folder(BaseDir(state.range(0)));
    if (!folder.ok()) return state.SkipWithError("cannot write the game");
    for (auto _ : state) {
        KitStartup();
        if (!LoadGame(folder.path())) state.SkipWithError("load failed");
        GameEdit* edit = BeginGameEdit();
        if (!edit) state.SkipWithError("no edit");
        EndGameEdit(edit);
        KitShutdown();
    }
}
BENCHMARK(BM_LoadForEdit)->ArgName("memory")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LoadOnly(benchmark::State& state) {
    FullGameFolder folder(BaseDir(state.range(0)));
    if (!folder.ok()) return state.SkipWithError("cannot write the game");
    for (auto _ : state) {
        KitStartup();
        if (!LoadGame(folder.path())) state.SkipWithError("load failed");
        KitShutdown();
    }
}
BENCHMARK(BM_LoadOnly)->ArgName("memory")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// range(0): 0 ship.hst, 1 pdata.hst; range(1): backup; range(2): memory.
void BM_SaveInPlace(benchmark::State& state) {
    FullGameFolder folder(BaseDir(state.range(2)));
    if (!folder.ok()) return state.SkipWithError("cannot write the game");
    KitStartup();
    Toggle toggle;
    GameEdit* edit = nullptr;
    if (!LoadGame(folder.path()) || !(edit = BeginGameEdit())) {
        state.SkipWithError("load failed");
    } else if (!toggle.Find(kEdits[state.range(0)][0], kEdits[state.range(0)][1])) {
        state.SkipWithError("no field to edit");
    } else {
        const SaveOptions options{nullptr, static_cast<int>(state.range(1)), 0};
        for (auto _ : state) {
            toggle.Next();
            if (SaveGameEdit(edit, &options) != 1) {
                state.SkipWithError("save failed");
                break;
            }
        }
    }
    EndGameEdit(edit);
    KitShutdown();
}
BENCHMARK(BM_SaveInPlace)
    ->ArgNames({"pdata", "backup", "memory"})
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The edit encoded into the image of its file, nothing written.
void BM_EncodeEdit(benchmark::State& state) {
    FullGameFolder folder(BaseDir(1));
    if (!folder.ok()) return state.SkipWithError("cannot write the game");
    KitStartup();
    Toggle toggle;
    GameEdit* edit = nullptr;
    if (!LoadGame(folder.path()) || !(edit = BeginGameEdit())) {
        state.SkipWithError("load failed");
    } else if (!toggle.Find(kEdits[state.range(0)][0], kEdits[state.range(0)][1])) {
        state.SkipWithError("no field to edit");
    } else {
        const auto step = static_cast<LoadStepRow>(toggle.Kind->Step);
        for (auto _ : state) {
            toggle.Next();
            size_t size = 0;
            benchmark::DoNotOptimize(GameEditImage(edit, step, &size));
        }
    }
    EndGameEdit(edit);
    KitShutdown();
}
BENCHMARK(BM_EncodeEdit)->ArgName("pdata")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
