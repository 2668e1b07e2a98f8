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
///
/// GuardStandardDescriptors belongs to the start of a program, before any
/// file is opened.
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

/// Call first thing in main, before any file is opened. Each of descriptors 0,
/// 1 and 2 that is closed is opened on /dev/null the wrong way round (standard
/// input for writing, standard output and error for reading), so no file the
/// program opens later takes its number, and every read or write on it still
/// fails with EBADF as on the closed descriptor: a table written to a closed
/// standard output is reported ("unable to write to standard output: Bad file
/// descriptor") and never lands in a file. Returns a mask of the descriptors
/// that were closed (bit n for descriptor n), or -1 when one of them could not
/// be filled; the program should then end without writing anything.
int GuardStandardDescriptors();

}  // namespace hostkit
