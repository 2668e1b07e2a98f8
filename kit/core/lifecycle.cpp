#include "kit/core/lifecycle.h"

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
    CleanupFunction function;
    int kind;
};
constexpr int kKnownSize = 64;
KnownFunction Known[kKnownSize];
int KnownCount = 0;

void Remember(CleanupFunction function, int kind) {
    for (int i = 0; i < KnownCount; ++i) {
        if (Known[i].function == function && Known[i].kind == kind) return;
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
        if (Known[i].kind != kind) continue;
        if (skipRegistered && CleanupRegistry && IsRegistered(Known[i].function)) continue;
        Known[i].function();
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
    if (recovering) {
        RunKnown(KNOWN_CLEANUP, true);
        RunKnown(KNOWN_RESET, false);
    }
    KitFree(CleanupRegistry);
    CleanupRegistry = nullptr;
    CleanupCount = 0;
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

}  // namespace hostkit
