// Shared ground of the fuzz targets: a quiet kit, a game directory on a
// memory file system holding a complete sample game, and a run of kit code
// in which a fatal end through the kit's hook is an ordinary outcome.
//
// A finding aborts the process so libFuzzer keeps the input: a crash or a
// sanitizer report (their own doing), a descriptor left open, or memory that
// is still allocated once KitShutdown has run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The files of the sample game, in load order.
inline constexpr int kGameFileCount = 18;
extern const char* const kGameFiles[kGameFileCount];

// Once per process: the game directory, the hook, output away from the
// terminal. Every target calls it from LLVMFuzzerInitialize.
void FuzzSetUp();
const std::string& FuzzGameDir();

// The sample game's bytes of a file.
const std::string& OriginalFile(const char* name);
// Puts `size` bytes in place of a game file, or removes it (data null);
// RestoreGameFiles puts back every file changed since the last restore.
void ReplaceGameFile(const char* name, const uint8_t* data, size_t size);
void RestoreGameFiles();
// One game file changed as the input says: byte 0 picks the file; byte 1
// removes it (0), cuts the original at the length in bytes 2 and 3, up to one
// byte past its end and zero-filled (1), or replaces it with the rest of the
// input. 0 for an input too short to say.
int ChangeGameFileFromInput(const uint8_t* data, size_t size);

// Runs `body` between KitStartup and KitShutdown (or, with startKit 0, runs
// it alone and shuts the kit down after it, for a body that starts the kit
// itself). 1 when the body returned, 0 when it ended through the fatal hook.
// Aborts on a finding.
int RunInKit(const std::function<void()>& body, int startKit = 1);

// Reads a little-endian word of the input, or 0 past its end.
uint16_t InputWord(const uint8_t* data, size_t size, size_t at);
