#include "hostkit/guard.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "hostkit/command.h"
#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/message.h"
#include "kit/data/hostio.h"
#include "kit/data/loadseq.h"

using namespace hostkit;

namespace hkcmd {
namespace {

struct KitFatal {
    int status;
};

// Unwinds from inside the kit through body to the catch in RunGuarded, destroying body's locals on
// the way.
[[noreturn]] void ThrowFatal(int status) { throw KitFatal{status}; }

// The directory texts must outlive the kit's use of them.
std::string CurrentGameDir = ".";
std::string CurrentRootDir = ".";
bool KitPrepared = false;

// The capture's text after the call, appended to `out`.
void AppendCaptured(MessageCapture* capture, std::string* out) {
    size_t length = 0;
    const char* text = capture->Text(&length);
    if (out) out->append(text, length);
}

}  // namespace

void PrepareKit() {
    if (KitPrepared) return;
    KitPrepared = true;
    SuppressKitBanner();
    KitStartup();
}

void RestartKit(const std::string& gameDir, const std::string& rootDir) {
    // Makes sure the shutdown below meets a started kit, even on the first call.
    PrepareKit();
    KitShutdown();
    KitStartup();
    // The kit's globals point into these strings, and assigning may move the buffer, so both
    // pointers are taken again afterwards.
    CurrentGameDir = gameDir;
    CurrentRootDir = rootDir;
    GameDirectory = CurrentGameDir.c_str();
    RootDirectory = CurrentRootDir.c_str();
    LogFile = nullptr;
    WarnMissingOptionalFiles = 0;
    // The kit keeps this flag across ordinary restarts; the next game may have the file.
    TurnHeaderMissing = 0;
}

std::string GameDirectoryProblem(const std::string& dir) {
    const char* why = DirectoryProblem(dir.c_str());
    return why ? "game directory '" + dir + "': " + why : std::string();
}

uint32_t AllLoadSteps() { return LoadStepCount >= 32 ? ~0u : (1u << LoadStepCount) - 1u; }

std::string RootDirectoryProblem(const std::string& gameDir, const std::string& rootDir,
                                 uint32_t steps) {
    const char* why = DirectoryProblem(rootDir.c_str());
    if (!why) return "";
    const std::string problem = "root directory '" + rootDir + "': " + why;
    RestartKit(gameDir, rootDir);
    const int sought = RunGuarded(
        [steps] {
            for (int i = 0; i < LoadStepCount && i < 32; ++i) {
                const LoadStep& step = LoadSteps[i];
                if (!(steps >> i & 1u) || !step.Required || step.Directory != FO_EITHERDIR)
                    continue;
                FILE* f = OpenGameFile(step.File, FO_GAMEDIR | FO_OPTIONAL);
                if (!f) return 1;
                fclose(f);
            }
            return 0;
        },
        nullptr);
    RestartKit(".", ".");
    return sought == 1 ? problem : std::string();
}

int RunGuarded(const std::function<int()>& body, std::string* messages) {
    MessageCapture capture;
    // Uncaught, the kit's messages would land in the command's output.
    if (!capture.Ok()) {
        fputs("hostkit: out of memory\n", stderr);
        exit(kStatusProblems);
    }
    FatalHandler previous = SetFatalHandler(ThrowFatal);
    int result;
    try {
        result = body();
    } catch (const KitFatal& fatal) {
        result = -1;
        // A second out-of-memory leaves nothing to carry on with.
        if (fatal.status != 255) {
            AppendCaptured(&capture, messages);
            SetFatalHandler(previous);
            fputs("hostkit: out of memory\n", stderr);
            exit(fatal.status);
        }
    }
    SetFatalHandler(previous);
    AppendCaptured(&capture, messages);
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
