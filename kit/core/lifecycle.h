// Kit start and shutdown, and the cleanup registry.
//
// KitStartup prints the kit's banner (once per process), creates an empty
// registry of 32 cleanup functions and a zero-filled HostConfig. Each data
// module allocates its block on first use and registers one cleanup with
// AddCleanup; KitShutdown runs them newest first and releases HostConfig.
#pragma once

struct HostConfigBlock;

using CleanupFunction = void (*)();

// The kit's configuration block; null while the kit is not started.
extern HostConfigBlock* HostConfig;

void KitStartup();
// Keeps the kit's banner off standard output for the rest of the process;
// call it before the first KitStartup (tools writing machine-readable output).
void SuppressKitBanner();
void KitShutdown();
void AddCleanup(CleanupFunction cleanup);
