#include "kit/core/lifecycle.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "kit/config/pconfig.h"
#include "kit/core/gamefile.h"
#include "kit/core/message.h"
#include "kit/core/textmode.h"
#include "kit/core/version.h"

namespace hostkit {

HostConfigBlock* HostConfig = nullptr;

namespace {

constexpr int kRegistrySize = 32;

CleanupFunction* CleanupRegistry = nullptr;
int CleanupCount = 0;
int KitBannerPending = 1;

// Every cleanup and reset this process has seen, kept outside the registry
// (and outside the heap) so the restart after a fatal end can reach a block
// whose registration the fatal end cut short.
enum KnownKind : int { KNOWN_CLEANUP = 1, KNOWN_RESET = 2 };
struct KnownFunction {
    CleanupFunction Function;
    int Kind;
};
constexpr int kKnownSize = 64;
KnownFunction Known[kKnownSize];
int KnownCount = 0;

void Remember(CleanupFunction function, int kind) {
    for (int i = 0; i < KnownCount; ++i) {
        if (Known[i].Function == function && Known[i].Kind == kind) return;
    }
    if (KnownCount < kKnownSize) Known[KnownCount++] = KnownFunction{function, kind};
}

bool IsRegistered(CleanupFunction cleanup) {
    for (int i = 0; i < CleanupCount; ++i) {
        if (CleanupRegistry[i] == cleanup) return true;
    }
    return false;
}

void RunKnown(int kind, bool skipRegistered) {
    for (int i = KnownCount - 1; i >= 0; --i) {
        if (Known[i].Kind != kind) continue;
        if (skipRegistered && CleanupRegistry && IsRegistered(Known[i].Function)) continue;
        Known[i].Function();
    }
}

}  // namespace

void KitStartup() {
    if (CleanupRegistry || FatalEndPending()) KitShutdown();
    CleanupRegistry =
        static_cast<CleanupFunction*>(AllocZeroed(kRegistrySize, sizeof(CleanupFunction)));
    CleanupCount = 0;
    if (KitBannerPending) {
        KitBannerPending = 0;
        FILE* out = KitStdout();
        fprintf(out, "KORVAN Development Kit Version %u.%u.%u.%u\n", HOSTKIT_VERSION_MAJOR,
                HOSTKIT_VERSION_MINOR, HOSTKIT_VERSION_PATCH, HOSTKIT_VERSION_TWEAK);
        fputs("Written by the host kit developers; free for use by game tools.\n\n", out);
    }
    if (HostConfig) KIT_ASSERT_FAIL();
    HostConfig = static_cast<HostConfigBlock*>(AllocZeroed(1, sizeof(HostConfigBlock)));
}

void KitShutdown() {
    // A fatal end may have come anywhere, even before a start or inside one.
    const bool recovering = FatalEndPending() != 0;
    if (!CleanupRegistry && !recovering) return;
    if (CleanupRegistry) {
        for (int i = CleanupCount - 1; i >= 0; --i) CleanupRegistry[i]();
    }
    // Has to come before the registry is freed, because the skip test reads it.
    if (recovering) {
        RunKnown(KNOWN_CLEANUP, true);
        RunKnown(KNOWN_RESET, false);
    }
    KitFree(CleanupRegistry);
    CleanupRegistry = nullptr;
    CleanupCount = 0;
    // HostConfig may be null here, since a fatal end can precede its allocation, so it is not
    // checked. The message reset goes last because it clears the pending fatal end.
    if (recovering) {
        KitFree(HostConfig);
        HostConfig = nullptr;
        CloseGameFilesAfterFatalEnd();
        ResetMessagesAfterFatalEnd();
        return;
    }
    if (!HostConfig) KIT_ASSERT_FAIL();
    KitFree(HostConfig);
    HostConfig = nullptr;
}

void AddCleanup(CleanupFunction cleanup) {
    // Remembered before the checks: with 32 slots taken, the 33rd cleanup fails the next line, yet
    // recovery still finds it in Known.
    if (cleanup) Remember(cleanup, KNOWN_CLEANUP);
    if (CleanupCount >= kRegistrySize) KIT_ASSERT_FAIL();
    if (!CleanupRegistry) KIT_ASSERT_FAIL();
    if (!cleanup) KIT_ASSERT_FAIL();  // would crash at shutdown
    CleanupRegistry[CleanupCount++] = cleanup;
}

void AddCleanupOnce(CleanupFunction cleanup) {
    if (CleanupRegistry && cleanup && IsRegistered(cleanup)) return;
    AddCleanup(cleanup);
}

void AddRestartReset(CleanupFunction reset) {
    if (!reset) KIT_ASSERT_FAIL();
    Remember(reset, KNOWN_RESET);
}

#ifdef HOSTKIT_TESTING
int RegisteredCleanupCount() { return CleanupCount; }
#endif

void SuppressKitBanner() { KitBannerPending = 0; }

namespace {

// Fills the closed descriptor `fd` (the lowest free one) with something that
// fails every use the console would get: /dev/null, else a pipe's other end.
int FillClosedDescriptor(int fd) {
    const int readOnly = fd != STDIN_FILENO;
    int keep = open("/dev/null", (readOnly ? O_RDONLY : O_WRONLY) | O_NOCTTY);
    int drop = -1;
    if (keep < 0) {
        int ends[2];
        if (pipe(ends) != 0) return 0;
        keep = readOnly ? ends[0] : ends[1];
        drop = readOnly ? ends[1] : ends[0];
    }
    // For fd 0 with only 0 and 3 free, the pipe gets 0 and 3. The write end 3 is kept, and dup2
    // puts it over 0, closing the read end there. drop then equals fd and must stay open.
    if (keep != fd) {
        int moved = dup2(keep, fd);
        close(keep);
        if (moved != fd) {
            if (drop >= 0 && drop != fd) close(drop);
            return 0;
        }
    }
    if (drop >= 0 && drop != fd) close(drop);
    return 1;
}

}  // namespace

int GuardStandardDescriptors() {
    int closed = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (!FillClosedDescriptor(fd)) return -1;
        // Descriptors 0 and 2 closed give 1 | 4 = 5.
        closed |= 1 << fd;
    }
    return closed;
}

}  // namespace hostkit
