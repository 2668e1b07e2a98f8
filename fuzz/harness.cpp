/*
 * Sets up one process-wide sample game and runs kit code on it repeatedly, comparing what is
 * allocated and open before and after. FuzzSetUp must come first: it makes the directory, keeps
 * the original bytes of the files in memory and installs the allocation hooks and the fatal
 * handler. A target then changes a file, calls RunInKit and calls RestoreGameFiles, which relies
 * on the names gathered in Changed. The fatal handler and RunInKit share FatalReturn and
 * FatalArmed, so a fatal end jumps back into the run that armed it.
 */
#include "fuzz/harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <sanitizer/allocator_interface.h>
#include <sanitizer/asan_interface.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/message.h"
#include "kit/core/testhook.h"
#include "kit/core/textmode.h"
#include "tools/samplegame.h"

using namespace hostkit;

// Byte 0 of an input modulo 18 indexes this table, and the seed writer holds a copy in the same
// order. Reordering one without the other makes the seeds name different files.
const char* const kGameFiles[kGameFileCount] = {
    "beamspec.dat", "torpspec.dat", "race.nm",     "hullspec.dat", "engspec.dat", "truehull.dat",
    "xyplan.dat",   "planet.nm",    "pconfig.src", "nextturn.hst", "pdata.hst",   "ship.hst",
    "bdata.hst",    "mines.hst",    "gen.hst",     "wormhole.txt", "auxdata.hst", "hullfunc.txt"};

namespace {

std::string GameDir;
std::map<std::string, std::string> Originals;
std::set<std::string> Changed;
std::jmp_buf FatalReturn;
// Nonzero while FatalReturn belongs to a RunInKit call that is still active; jumping at any other
// time would enter a dead frame.
int FatalArmed = 0;

// Blocks allocated during a kit run and not yet freed, so that a finding can
// name where each survivor came from. A fixed table: the hooks must not
// allocate.
constexpr int kTracked = 8192;
// A null slot is free. When the table is full, further blocks go unrecorded, which shortens the
// report but not the check, since RunInKit decides by counts.
const volatile void* Live[kTracked];
int Tracking = 0;

void OnAlloc(const volatile void* ptr, size_t) {
    if (!Tracking) return;
    for (auto& slot : Live) {
        if (!slot) {
            slot = ptr;
            return;
        }
    }
}

// A block allocated before tracking began is not in the table, so its release falls through
// without effect.
void OnFree(const volatile void* ptr) {
    if (!Tracking || !ptr) return;
    for (auto& slot : Live) {
        if (slot == ptr) {
            slot = nullptr;
            return;
        }
    }
}

void DescribeSurvivors() {
    for (auto& slot : Live) {
        if (slot) __asan_describe_address(const_cast<void*>(slot));
    }
}

[[noreturn]] void Finding(const char* what) {
    fprintf(stderr, "==fuzz finding== %s\n", what);
    fflush(stderr);
    abort();
}

// Disarms before jumping, so a fatal end raised before the next arming is a finding and not a
// second jump. Does not return.
void OnFatal(int /*status*/) {
    if (!FatalArmed) Finding("fatal end outside a kit run");
    FatalArmed = 0;
    std::longjmp(FatalReturn, 1);
}

// The count includes the "." and ".." entries and the descriptor opendir itself uses. That surplus
// is the same in both calls of a run, so the difference is what matters.
int OpenDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

void WriteFile(const std::string& path, const char* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) Finding("cannot write the game directory");
    if (size && fwrite(data, 1, size, f) != size) Finding("cannot write the game directory");
    // Buffered bytes may reach the file system only at fclose, so a full disk can show up here
    // first.
    if (fclose(f) != 0) Finding("cannot write the game directory");
}

void RemoveGameDir() {
    // The error_code form keeps remove_all from throwing on a file system error while the process
    // exits.
    std::error_code ec;
    if (!GameDir.empty()) std::filesystem::remove_all(GameDir, ec);
}

}  // namespace

void FuzzSetUp() {
    // Messages and score tables are noise here; libFuzzer reports on stderr.
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, 1);
        close(null);
    }
    __sanitizer_install_malloc_and_free_hooks(OnAlloc, OnFree);
    SuppressKitBanner();
    SetFatalHandler(OnFatal);

    const char* base = getenv("FUZZ_TMPDIR");
    std::string pattern =
        std::string(base && *base ? base : (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp")) +
        "/navrank-fuzz-XXXXXX";
    // mkdtemp replaces the X's in place, so afterwards pattern holds the real directory name.
    if (!mkdtemp(pattern.data())) Finding("cannot make the game directory");
    GameDir = pattern;
    atexit(RemoveGameDir);

    if (!WriteSampleGame(GameDir, MakeSampleGame(200))) Finding("cannot write the sample game");
    for (const char* name : kGameFiles) {
        std::ifstream in(GameDir + "/" + name, std::ios::binary);
        Originals[name] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // These point into GameDir's own buffer, so GameDir must not be assigned again after this.
    GameDirectory = GameDir.c_str();
    RootDirectory = GameDir.c_str();

    // The console streams and other once-per-process state come into being
    // here, so that later runs start from the same ground.
    (void)KitStderr();
    KitStartup();
    ReportInfo("fuzzing in %s", GameDirectory);
    KitShutdown();
}

const std::string& FuzzGameDir() { return GameDir; }

// The reference stays valid for the process, because Originals is not changed after set-up.
const std::string& OriginalFile(const char* name) {
    auto it = Originals.find(name);
    if (it == Originals.end()) Finding("unknown game file");
    return it->second;
}

void ReplaceGameFile(const char* name, const uint8_t* data, size_t size) {
    std::string path = GameDir + "/" + name;
    Changed.insert(name);
    // Null data removes the file, while non-null data of size 0 leaves an empty one.
    if (!data) {
        unlink(path.c_str());
        return;
    }
    WriteFile(path, reinterpret_cast<const char*>(data), size);
}

int ChangeGameFileFromInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const char* name = kGameFiles[data[0] % kGameFileCount];
    if (data[1] == 0) {
        ReplaceGameFile(name, nullptr, 0);
    } else if (data[1] == 1) {
        std::string cut = OriginalFile(name);
        // With an original of 100 bytes the modulus is 102: a word of 101 gives 101 bytes, the
        // last one zero, and 102 wraps to 0. Without bytes 2 and 3 the word is 0 and the file
        // becomes empty.
        cut.resize(InputWord(data, size, 2) % (cut.size() + 2), '\0');
        ReplaceGameFile(name, reinterpret_cast<const uint8_t*>(cut.data()), cut.size());
    } else {
        ReplaceGameFile(name, data + 2, size - 2);
    }
    return 1;
}

void RestoreGameFiles() {
    for (const std::string& name : Changed) {
        const std::string& bytes = OriginalFile(name.c_str());
        WriteFile(GameDir + "/" + name, bytes.data(), bytes.size());
    }
    Changed.clear();
}

// Measures, runs the body, shuts the kit down and measures again. Both the normal and the fatal
// end of the body pass through the same shutdown and checks.
int RunInKit(const std::function<void()>& body, int startKit) {
    // The message buffer outlives a normal shutdown (not a fatal one): make
    // it exist before counting, so that the counts may only fall.
    ReportInfo("input");
    const unsigned long blocks = LiveBlockCountForTesting();
    const int descriptors = OpenDescriptors();
    const size_t allocated = __sanitizer_get_current_allocated_bytes();
    // Volatile because it is changed after setjmp; an ordinary local would have an indeterminate
    // value after a longjmp.
    volatile int returned = 0;
    // Clears what the last run left, as blocks freed while tracking was off are still listed.
    for (auto& slot : Live) slot = nullptr;
    Tracking = 1;
    GameDirectory = GameDir.c_str();
    RootDirectory = GameDir.c_str();
    if (setjmp(FatalReturn) == 0) {
        FatalArmed = 1;
        if (startKit) KitStartup();
        body();
        returned = 1;
    }
    FatalArmed = 0;
    // The log belongs to whoever set it; in a fuzz run that is the harness.
    if (LogFile) {
        fclose(LogFile);
        LogFile = nullptr;
    }
    FatalArmed = 1;
    if (setjmp(FatalReturn) == 0) {
        KitShutdown();
    } else {
        Finding("fatal end in KitShutdown");
    }
    FatalArmed = 0;
    // Stops the hooks before reporting, so that allocations made from here on do not enter the
    // table.
    Tracking = 0;
    if (LiveBlockCountForTesting() > blocks) {
        DescribeSurvivors();
        Finding("a kit block survived KitShutdown");
    }
    const int descriptorsAfter = OpenDescriptors();
    const size_t allocatedAfter = __sanitizer_get_current_allocated_bytes();
    // Descriptors must match exactly, but bytes may fall, since shutdown can release the message
    // buffer made before counting.
    if (descriptorsAfter != descriptors || allocatedAfter > allocated) {
        fprintf(stderr, "==fuzz finding== descriptors %d -> %d, bytes allocated %zu -> %zu\n",
                descriptors, descriptorsAfter, allocated, allocatedAfter);
        DescribeSurvivors();
        Finding(descriptorsAfter != descriptors ? "a stream was left open"
                                                : "memory survived KitShutdown");
    }
    return returned;
}

uint16_t InputWord(const uint8_t* data, size_t size, size_t at) {
    // A lone last byte counts as past the end: size 3 with at = 2 gives 0. Bytes 34 12 (hex) at 0
    // give 0x1234.
    if (at + 1 >= size) return 0;
    return static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
}
