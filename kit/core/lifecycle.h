/// @file
/// Kit start and shutdown, and the cleanup registry.
///
/// KitStartup prints the kit's banner (once per process), creates an empty
/// registry of 32 cleanup functions and a zero-filled HostConfig. Each data
/// module allocates its block on first use and registers one cleanup with
/// AddCleanup; KitShutdown runs them newest first and releases HostConfig.
///
/// After a fatal end that left through the fatal handler (message.h), the next
/// KitShutdown (or KitStartup) also runs every cleanup this process has seen,
/// so a block whose registration never happened is freed too, closes the
/// streams of OpenGameFile still open, and resets the message state.
#pragma once

namespace hostkit {

struct HostConfigBlock;

/// A module's cleanup: frees its block and marks it absent.
using CleanupFunction = void (*)();

/// The kit's configuration block; null while the kit is not started.
extern HostConfigBlock* HostConfig;

/// Starts the kit: the banner once per process, an empty cleanup registry and
/// a zero-filled HostConfig. A second start without a shutdown shuts down first.
void KitStartup();
/// Keeps the kit's banner off standard output for the rest of the process;
/// call it before the first KitStartup (tools writing machine-readable output).
void SuppressKitBanner();
/// Runs the registered cleanups newest first and releases HostConfig; does
/// nothing when the kit is not started.
void KitShutdown();
/// Appends `cleanup` to the registry (32 slots).
void AddCleanup(CleanupFunction cleanup);
/// As AddCleanup, unless `cleanup` is already registered in this start: what
/// the modules use, so freeing a module's block through its public Free...
/// function and using the module again never takes a second slot.
void AddCleanupOnce(CleanupFunction cleanup);
/// For a module whose static state needs no block and no slot: `reset` puts it
/// back as at process start. It runs only at the restart after a fatal end
/// (within a process the state otherwise lasts, as the module defines); once
/// per process is enough, repeats are ignored.
void AddRestartReset(CleanupFunction reset);

}  // namespace hostkit
