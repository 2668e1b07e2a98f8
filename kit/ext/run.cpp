#include "kit/ext/run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/message.h"
#include "kit/data/hostio.h"
#include "kit/data/loadseq.h"

namespace hostkit {
namespace {

// How a fatal end leaves the kit's frames. The kit is compiled with unwind
// tables and keeps nothing on the stack that a restart does not free, so an
// exception is safe there; unlike longjmp it also runs the destructors of
// the work's own frames on the way out. It never leaves RunKitWork.
struct FatalEnd {
    int Status;
};

[[noreturn]] void LeaveRun(int status) { throw FatalEnd{status}; }

// The runner's state. The kit points at these copies of the directory texts
// for as long as the process lives, so they are never freed but replaced.
struct RunnerState {
    char* GameDir;
    char* RootDir;
};
RunnerState Runner = {};

char* CopyOf(const char* text) {
    const size_t size = strlen(text) + 1;
    char* copy = static_cast<char*>(malloc(size));
    if (copy) memcpy(copy, text, size);
    return copy;
}

void Hand(KitTextSink sink, void* context, const char* text) {
    if (sink) sink(context, text, strlen(text));
}

// The message in its pieces, so that no directory text is ever cut.
void HandProblem(KitTextSink sink, void* context, const char* kind, const char* dir,
                 const char* why) {
    Hand(sink, context, kind);
    Hand(sink, context, " directory '");
    Hand(sink, context, dir);
    Hand(sink, context, "': ");
    Hand(sink, context, why);
}

struct GameWork {
    const char* GameDir;
    const char* RootDir;
    int (*Work)(void* context);
    void* Context;
    int Restarted;
};

int RestartAndWork(void* c) {
    GameWork* w = static_cast<GameWork*>(c);
    w->Restarted = RestartKitForGame(w->GameDir, w->RootDir);
    return w->Restarted ? w->Work(w->Context) : -1;
}

// 1 when one of `rows` is a required row looked for in either directory
// whose file the game directory lacks.
int SoughtInRoot(void* c) {
    const uint32_t rows = *static_cast<const uint32_t*>(c);
    for (int i = 0; i < LoadStepCount; ++i) {
        const LoadStep& step = LoadSteps[i];
        if (!(rows >> i & 1u) || !step.Required || step.Directory != FO_EITHERDIR) continue;
        FILE* f = OpenGameFile(step.File, FO_GAMEDIR | FO_OPTIONAL);
        if (!f) return 1;
        fclose(f);
    }
    return 0;
}

}  // namespace

int RestartKitForGame(const char* gameDir, const char* rootDir) {
    KIT_REQUIRE(gameDir && rootDir);
    // Both copies first: either text may be one the kit points at now.
    char* game = CopyOf(gameDir);
    char* root = CopyOf(rootDir);
    if (!game || !root) {
        free(game);
        free(root);
        return 0;
    }
    free(Runner.GameDir);
    free(Runner.RootDir);
    Runner.GameDir = game;
    Runner.RootDir = root;
    GameDirectory = game;
    RootDirectory = root;
    SuppressKitBanner();
    KitShutdown();
    KitStartup();
    LogFile = nullptr;
    WarnMissingOptionalFiles = 0;
    TurnHeaderMissing = 0;
    return 1;
}

int RunKitWork(int (*work)(void* context), void* context, KitRun* run) {
    KIT_REQUIRE(work);
    MessageCapture capture;
    // Uncaptured, the kit's messages would land in the tool's output.
    if (!capture.Ok()) {
        if (run) run->End = RUN_NOT_STARTED;
        return -1;
    }
    const FatalHandler previous = SetFatalHandler(LeaveRun);
    KitRunEnd end = RUN_DONE;
    int answer = -1;
    try {
        answer = work(context);
    } catch (const FatalEnd& fatal) {
        end = fatal.Status == 1 ? RUN_OUT_OF_MEMORY : RUN_FATAL_END;
        answer = -1;
    } catch (...) {
        SetFatalHandler(previous);
        throw;
    }
    SetFatalHandler(previous);
    if (!run) return answer;
    run->End = end;
    size_t length = 0;
    const char* text = capture.Text(&length);
    if (run->Messages && length) run->Messages(run->MessagesContext, text, length);
    return answer;
}

int RunOnGame(const char* gameDir, const char* rootDir, int (*work)(void* context), void* context,
              KitRun* run) {
    KIT_REQUIRE(work);
    GameWork w{gameDir, rootDir, work, context, 0};
    KitRun own{};
    KitRun* r = run ? run : &own;
    const int answer = RunKitWork(RestartAndWork, &w, r);
    if (r->End == RUN_DONE && !w.Restarted) r->End = RUN_NOT_STARTED;
    return answer;
}

int GameDirectoryProblemText(const char* dir, KitTextSink sink, void* context) {
    KIT_REQUIRE(dir);
    const char* why = DirectoryProblem(dir);
    if (!why) return 0;
    HandProblem(sink, context, "game", dir, why);
    return 1;
}

int RootDirectoryProblemText(const char* gameDir, const char* rootDir, uint32_t rows,
                             KitTextSink sink, void* context) {
    KIT_REQUIRE(gameDir && rootDir);
    const char* problem = DirectoryProblem(rootDir);
    if (!problem) return 0;
    // The system's text may live in a buffer the look below reuses.
    char why[256];
    snprintf(why, sizeof why, "%s", problem);
    if (RunOnGame(gameDir, rootDir, SoughtInRoot, &rows, nullptr) != 1) return 0;
    // The runner's copy: `rootDir` may have been the text the restart replaced.
    HandProblem(sink, context, "root", Runner.RootDir, why);
    return 1;
}

}  // namespace hostkit
