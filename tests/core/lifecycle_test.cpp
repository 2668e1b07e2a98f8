/*
 * Checks that KitStartup yields a zeroed HostConfig and that KitShutdown runs the registered
 * cleanups, newest first, and leaves HostConfig null. The cleanups only append a letter to Trace,
 * so the order of the letters is the order of the calls. Tests that trace cleanups or expect a
 * failed assertion run their body in a child and judge it by exit status and output; the zero
 * check runs in the test process itself.
 */
#include "kit/core/lifecycle.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/config/pconfig.h"
#include "tests/support/isolate.h"

using namespace hostkit;

namespace {

std::string Trace;
void A() { Trace += "A"; }
void B() { Trace += "B"; }
void C() { Trace += "C"; }

bool AllZero(const void* block, size_t size) {
    auto* p = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < size; ++i)
        if (p[i]) return false;
    return true;
}

const char* kBannerLine = "KORVAN Development Kit Version 3.2.3.2\r\n";

TEST(Lifecycle, CleanupsRunNewestFirstOnce) {
    ChildResult r = RunIsolated([] {
        KitStartup();
        AddCleanup(A);
        AddCleanup(B);
        AddCleanup(C);
        KitShutdown();
        KitShutdown();  // the second call does nothing
        printf("%s %d\n", Trace.c_str(), HostConfig == nullptr);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("CBA 1\n"), std::string::npos) << r.out;
}

// The banner is shown once per process, so this needs one that has not shown it.
TEST(Lifecycle, BannerOnceAndRestartRunsOldCleanups) {
    ChildResult r = RunInFreshProcess([] {
        KitStartup();
        // A nonzero field makes the later AllZero check mean something: the restart has to clear
        // this value again.
        HostConfig->RecycleRate = 5;
        AddCleanup(A);
        KitStartup();  // shuts the first start down
        // Trace is already "A" here because the second KitStartup ran the cleanup of the first
        // start. After B is registered, the last shutdown adds only "B", which shows that A left
        // the list when it ran.
        printf("[%s %d]", Trace.c_str(), AllZero(HostConfig, sizeof(HostConfigBlock)));
        AddCleanup(B);
        KitShutdown();
        printf("[%s]", Trace.c_str());
    });
    EXPECT_EQ(r.status, 0);
    // banner line, the notice, an empty line; then nothing from the restart
    ASSERT_EQ(r.out.find(kBannerLine), 0u) << r.out;
    EXPECT_EQ(r.out.find(kBannerLine, 1), std::string::npos);
    EXPECT_NE(r.out.find("\r\n\r\n[A 1][AB]"), std::string::npos) << r.out;
}

TEST(Lifecycle, HostConfigIsZeroAfterStart) {
    KitStartup();
    ASSERT_NE(HostConfig, nullptr);
    EXPECT_TRUE(AllZero(HostConfig, sizeof(HostConfigBlock)));
    KitShutdown();
    EXPECT_EQ(HostConfig, nullptr);
}

TEST(Lifecycle, ThirtyTwoCleanupsFitAndTheNextAsserts) {
    ChildResult r = RunIsolated([] {
        KitStartup();
        for (int i = 0; i < 32; ++i) AddCleanup(A);
        // Printed between the 32nd and the 33rd registration, so the output proves which of them
        // failed.
        printf("<32 ok>");
        AddCleanup(A);
    });
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.out.find("<32 ok>Error: Assertion failed! File: lifecycle.cpp  Line: "),
              std::string::npos)
        << r.out;
}

TEST(Lifecycle, RegisteringBeforeStartAsserts) {
    ChildResult r = RunIsolated([] { AddCleanup(A); });
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.out.find("Error: Assertion failed! File: lifecycle.cpp"), std::string::npos)
        << r.out;
}

}  // namespace
