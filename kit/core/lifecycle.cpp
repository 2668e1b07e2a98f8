#include "kit/core/lifecycle.h"

#include <cstdio>

#include "kit/config/pconfig.h"
#include "kit/core/message.h"
#include "kit/core/textmode.h"

HostConfigBlock* HostConfig = nullptr;

namespace {

constexpr int kRegistrySize = 32;
constexpr unsigned kKitVersion[4] = {3, 2, 3, 2};

CleanupFunction* CleanupRegistry = nullptr;
int CleanupCount = 0;
int KitBannerPending = 1;

}  // namespace

void KitStartup() {
    if (CleanupRegistry) KitShutdown();
    CleanupRegistry = static_cast<CleanupFunction*>(AllocZeroed(kRegistrySize, sizeof(CleanupFunction)));
    CleanupCount = 0;
    if (KitBannerPending) {
        KitBannerPending = 0;
        FILE* out = KitStdout();
        fprintf(out, "KORVAN Development Kit Version %u.%u.%u.%u\n", kKitVersion[0], kKitVersion[1],
                kKitVersion[2], kKitVersion[3]);
        fputs("Written by the host kit developers; free for use by game tools.\n\n", out);
    }
    if (HostConfig) KIT_ASSERT_FAIL();
    HostConfig = static_cast<HostConfigBlock*>(AllocZeroed(1, sizeof(HostConfigBlock)));
}

void KitShutdown() {
    if (!CleanupRegistry) return;
    for (int i = CleanupCount - 1; i >= 0; --i) CleanupRegistry[i]();
    KitFree(CleanupRegistry);
    CleanupRegistry = nullptr;
    CleanupCount = 0;
    if (!HostConfig) KIT_ASSERT_FAIL();
    KitFree(HostConfig);
    HostConfig = nullptr;
}

void AddCleanup(CleanupFunction cleanup) {
    if (CleanupCount >= kRegistrySize) KIT_ASSERT_FAIL();
    if (!CleanupRegistry) KIT_ASSERT_FAIL();
    if (!cleanup) KIT_ASSERT_FAIL();  // would crash at shutdown
    CleanupRegistry[CleanupCount++] = cleanup;
}

void SuppressKitBanner() {
    KitBannerPending = 0;
}
