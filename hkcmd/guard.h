// hostkit's side of the kit's runner (kit/ext/run.h): its strings, and its
// way out when memory runs out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hkcmd {

// A fresh kit for the game (RestartKitForGame), holding the game's lock
// (LockGameDirectory, navrank's wait; a save cut short is finished by it);
// past the wait the game is read without it, after a warning on standard
// error. Without memory for it the command ends.
void RestartKit(const std::string& gameDir, const std::string& rootDir);

// A fresh kit for no game, the game's lock released.
void RestartKitWithoutGame();

// "game directory 'DIR': REASON" when `dir` cannot serve as a game directory
// (GameDirectoryProblemText), else "".
std::string GameDirectoryProblem(const std::string& dir);

// Every row of the load table, for RootDirectoryProblem.
uint32_t AllLoadSteps();

// "root directory 'DIR': REASON" when `rootDir` cannot serve and one of the
// rows in `steps` (bit i: row i of the load table) would be sought in it
// (RootDirectoryProblemText), else "". Leaves the kit restarted for ".".
std::string RootDirectoryProblem(const std::string& gameDir, const std::string& rootDir,
                                 uint32_t steps);

// Runs `body` with the kit's messages captured into `messages` (appended) and
// a fatal error turned into a return (RunKitWork). Returns body's result, or
// -1 after a fatal error; the kit must then be restarted before further use.
// When memory runs out for good, the command ends.
int RunGuarded(const std::function<int()>& body, std::string* messages);

// The lines of captured messages, without empty lines and without the
// "Error: " prefix.
std::vector<std::string> MessageLines(const std::string& messages);

// Appends each line of `text` to `messages` with "DIR: " in front (empty
// lines dropped), for runs that load several directories: the kit's messages
// name files, not the directory they came from.
void AddMessagesOf(const std::string& dir, const std::string& text, std::string* messages);

}  // namespace hkcmd
