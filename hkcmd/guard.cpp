#include "hkcmd/guard.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "hkcmd/command.h"
#include "kit/core/gamefile.h"
#include "kit/core/message.h"
#include "kit/data/loadseq.h"
#include "kit/ext/run.h"
#include "kit/ext/save.h"

using namespace hostkit;

namespace hkcmd {
namespace {

void Append(void* context, const char* text, size_t length) {
    static_cast<std::string*>(context)->append(text, length);
}

// Nothing to carry on with, and kit text must not reach the output instead.
[[noreturn]] void OutOfMemory() {
    fputs("hostkit: out of memory\n", stderr);
    exit(kStatusProblems);
}

}  // namespace

void PrepareKit() { RestartKitWithoutGame(); }

void RestartKit(const std::string& gameDir, const std::string& rootDir) {
    if (!RestartKitForGame(gameDir.c_str(), rootDir.c_str())) OutOfMemory();
    // Read under the game's lock, as navrank reads, so that no save of the
    // game runs meanwhile; taking it finishes a save that was cut short.
    // Kept past the wait by another run, the game is read all the same, as
    // it always was.
    std::string messages;
    const int locked = RunGuarded(
        [] { return LockGameDirectory(DefaultSaveOptions.WaitMilliseconds); }, &messages);
    if (locked == 1) return;
    fprintf(stderr,
            "Warning: game directory '%s' is in use by another run: read without its lock\n",
            gameDir.c_str());
    if (locked < 0 && !RestartKitForGame(gameDir.c_str(), rootDir.c_str())) OutOfMemory();
}

void RestartKitWithoutGame() {
    UnlockGameDirectory();
    if (!RestartKitForGame(".", ".")) OutOfMemory();
}

std::string GameDirectoryProblem(const std::string& dir) {
    std::string problem;
    GameDirectoryProblemText(dir.c_str(), Append, &problem);
    return problem;
}

uint32_t AllLoadSteps() { return LoadStepCount >= 32 ? ~0u : (1u << LoadStepCount) - 1u; }

std::string RootDirectoryProblem(const std::string& gameDir, const std::string& rootDir,
                                 uint32_t steps) {
    std::string problem;
    RootDirectoryProblemText(gameDir.c_str(), rootDir.c_str(), steps, Append, &problem);
    // The look may have restarted the kit for the game.
    RestartKitWithoutGame();
    return problem;
}

int RunGuarded(const std::function<int()>& body, std::string* messages) {
    KitRun run{messages ? Append : nullptr, messages, RUN_DONE};
    const int result = RunKitWork(body, &run);
    if (run.End == RUN_NOT_STARTED || run.End == RUN_OUT_OF_MEMORY) OutOfMemory();
    return result;
}

std::vector<std::string> MessageLines(const std::string& messages) {
    std::vector<std::string> lines;
    ForEachMessageLine(
        messages.data(), messages.size(),
        [](void* context, const char* line, size_t length) {
            std::string text(line, length);
            if (text.rfind("Error: ", 0) == 0) text.erase(0, 7);
            if (!text.empty()) static_cast<std::vector<std::string>*>(context)->push_back(text);
        },
        &lines);
    return lines;
}

void AddMessagesOf(const std::string& dir, const std::string& text, std::string* messages) {
    struct Context {
        const std::string& Dir;
        std::string* Out;
    } context{dir, messages};
    ForEachMessageLine(
        text.data(), text.size(),
        [](void* c, const char* line, size_t length) {
            const Context& to = *static_cast<Context*>(c);
            *to.Out += to.Dir;
            *to.Out += ": ";
            to.Out->append(line, length);
            *to.Out += '\n';
        },
        &context);
}

}  // namespace hkcmd
