/// @file
/// Running a tool's work on a game: the kit restarted for the game, its fatal
/// ends caught and its messages captured, so that one process serves game
/// after game and nothing the kit writes reaches the tool's own output.
///
/// Inside a run a fatal end (FatalError, KitAssert, out of memory) ends the
/// work, not the process: the runner's fatal handler leaves the kit's frames
/// and the run says how the work ended (KitRun::End). The kit is then
/// unfinished: restart it (RestartKitForGame, or the next RunOnGame) before
/// anything else uses it. Nothing the runner raises leaves it; an exception
/// the work throws itself passes through, with the previous fatal handler and
/// console put back.
///
/// The runner keeps its own copies of the directory texts the kit points at
/// (GameDirectory, RootDirectory), so the caller's strings may go once the
/// call that set them returns. It keeps the kit's banner off, as tools whose
/// output is their own want.
///
/// Runs nest: a run inside a work has its own capture and catches its own
/// fatal ends. The kit is single-threaded, and so is the runner.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostkit {

/// Receives text to append, `length` bytes, not terminated: a run's captured
/// messages, or the message naming an unusable directory (in pieces).
using KitTextSink = void (*)(void* context, const char* text, size_t length);

/// How the work of a run ended.
enum KitRunEnd : int {
    RUN_DONE = 0,           ///< the work returned; the run answers with its answer
    RUN_OUT_OF_MEMORY = 1,  ///< the kit ended the run with status 1: memory ran out again
    /// The kit ended the run with status 255: a fatal error, a failed check or
    /// the first out of memory.
    RUN_FATAL_END = 255,
    /// No memory for the capture or for the directory texts: the work never
    /// ran, nothing was captured.
    RUN_NOT_STARTED = -1,
};

/// What a run hands back besides the work's answer; zero-initialised, with
/// Messages set where they are wanted.
struct KitRun {
    /// Receives the kit's messages of the run once the work has ended (also
    /// after a fatal end), one line per message as MessageCapture gives them;
    /// null: they are dropped.
    KitTextSink Messages;
    void* MessagesContext;  ///< handed to Messages
    KitRunEnd End;          ///< how the work ended; set by the run
};

/// A fresh kit for the game in `gameDir`, whose specification files may lie
/// in `rootDir` instead: the banner off for the process, the kit shut down
/// and started again (also after a fatal end, which this completes),
/// GameDirectory and RootDirectory pointed at the runner's copies of the
/// texts, LogFile unset, WarnMissingOptionalFiles 0 and TurnHeaderMissing
/// cleared (an ordinary restart keeps it; the next game may have the file).
/// 1 when done; 0 when no memory could be had for the copies, and the kit is
/// left as it was. Outside a run, a fatal end while the kit starts (out of
/// memory) ends the process.
int RestartKitForGame(const char* gameDir, const char* rootDir);

/// Runs `work(context)` on the kit as it stands, with the kit's messages
/// captured (for `run`'s Messages) and its fatal ends caught. Returns the
/// work's answer when `run`->End is RUN_DONE, else -1. `run` may be null: the
/// messages are then dropped and the end is not told.
int RunKitWork(int (*work)(void* context), void* context, KitRun* run);

/// RunKitWork for any callable taking nothing and answering an int (a
/// function, or a lambda, which may capture).
template <class Work>
int RunKitWork(Work&& work, KitRun* run) {
    auto call = [&work]() -> int { return work(); };
    using Call = decltype(call);
    return RunKitWork([](void* c) { return (*static_cast<Call*>(c))(); }, &call, run);
}

/// RestartKitForGame(`gameDir`, `rootDir`) and then `work(context)`, both in
/// one run, so a fatal end while the kit starts is caught too. The answer and
/// `run` as for RunKitWork; a failed restart is RUN_NOT_STARTED.
int RunOnGame(const char* gameDir, const char* rootDir, int (*work)(void* context), void* context,
              KitRun* run);

/// RunOnGame for any callable taking nothing and answering an int.
template <class Work>
int RunOnGame(const char* gameDir, const char* rootDir, Work&& work, KitRun* run) {
    auto call = [&work]() -> int { return work(); };
    using Call = decltype(call);
    return RunOnGame(
        gameDir, rootDir, [](void* c) { return (*static_cast<Call*>(c))(); }, &call, run);
}

/// The one message for a game directory that cannot be used, to be given
/// before anything is looked for in it, so that it names the directory and
/// not the first file that was not found there: when DirectoryProblem finds
/// one, "game directory 'DIR': REASON" goes to `sink` (in pieces; null: not
/// given) and the answer is 1; else 0 and `sink` gets nothing.
int GameDirectoryProblemText(const char* dir, KitTextSink sink, void* context);

/// The same for the root directory, "root directory 'DIR': REASON", with 1:
/// when `rootDir` cannot be used and a file would be sought in it, that is a
/// required row of LoadSteps in `rows` (bit i: row i) looked for in either
/// directory whose file `gameDir` lacks. A root nothing is sought in is no
/// problem (0). To look, the kit is restarted for the game (RunOnGame) when
/// the root cannot be used: restart it again before further use.
int RootDirectoryProblemText(const char* gameDir, const char* rootDir, uint32_t rows,
                             KitTextSink sink, void* context);

}  // namespace hostkit
