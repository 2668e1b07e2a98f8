// Hooks for the kit's own tests and fuzz targets. They exist only in the
// test build of the library (kit_testing, compiled with HOSTKIT_TESTING);
// the installed kit has none of them and does not install this header.
#pragma once

namespace hostkit {

#ifndef HOSTKIT_TESTING
#error "kit/core/testhook.h needs the test build of the kit (HOSTKIT_TESTING)"
#endif

// ---- Memory (message.cpp) --------------------------------------------------
// Makes the n-th allocation from now fail (1 = the next one); 0 turns it off.
void SetAllocationFailureForTesting(unsigned long nth);
// Blocks of AllocZeroed not yet released with KitFree.
unsigned long LiveBlockCountForTesting();

// ---- Failed checks (message.cpp) -------------------------------------------
// The last KIT_REQUIRE or KIT_ASSERT_FAIL that fired, so a test can tell one
// check of a module from another without knowing its line. All fields are
// empty strings until a check fires.
struct FailedCheckRecord {
    const char* File;       // source file name, as in the assertion message
    const char* Condition;  // text of the failed KIT_REQUIRE; "" for KIT_ASSERT_FAIL
    const char* Function;   // function the check stands in
};
FailedCheckRecord LastFailedCheck();
// Called by the two macros just before KitAssert.
void NoteFailedCheck(const char* file, const char* condition, const char* function);

// ---- Cleanup registry (lifecycle.cpp) --------------------------------------
// Slots of the registry in use (0 while the kit is not started).
int RegisteredCleanupCount();

// ---- Game files (gamefile.cpp) ---------------------------------------------
// Streams of OpenGameFile and CreateGameFile now open.
int OpenGameFileCount();
// Streams OpenGameFile has returned since the process began.
unsigned long GameFilesOpenedForTesting();
// The n-th read of a game file from now (1 = the next) fails with an
// input/output error; 0 turns it off.
void SetReadFailureForTesting(unsigned long nth);

// ---- Saving (kit/ext/save.cpp) ---------------------------------------------
// What happens at the chosen step of a save.
enum SaveFault : int {
    SAVE_FAULT_NONE = 0,
    SAVE_FAULT_FAIL = 1,  // the operation fails with the given errno
    SAVE_FAULT_KILL = 2,  // the process sends itself SIGKILL instead
};
// The `step`-th file operation from now (1 = the next; each create, write,
// sync, link, rename and unlink of a save or a completion counts) fails with
// `error` or kills the process; SAVE_FAULT_NONE turns it off.
void SetSaveFaultForTesting(unsigned long step, SaveFault fault, int error);
// File operations counted since the last SetSaveFaultForTesting.
unsigned long SaveStepsForTesting();
// Those operations, one a line: "create NAME", "write NAME", "sync NAME"
// ("." for the directory), "link FROM TO", "rename FROM TO", "unlink NAME".
const char* SaveTraceForTesting();
// 1: every hard link fails with EPERM, as on a file system without them.
void SetNoSecondNamesForTesting(int on);

}  // namespace hostkit
