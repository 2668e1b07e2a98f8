// Running kit code that may end in a fatal error, with its messages caught.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hkcmd {

// A fresh kit: every module block freed, the directories set.
void RestartKit(const std::string& gameDir, const std::string& rootDir);

// "game directory 'DIR': REASON" when `dir` cannot serve as a game directory
// (missing, not a directory, not searchable, a loop of links),
// else "". Asked before anything is looked for in it, so the message names
// the directory rather than the first file that was not found there.
std::string GameDirectoryProblem(const std::string& dir);

// Every row of the load table, for RootDirectoryProblem.
uint32_t AllLoadSteps();

// "root directory 'DIR': REASON" when `rootDir` cannot serve and one of the
// required rows in `steps` (bit i: row i of the load table) that may lie in
// either directory is absent from `gameDir`, so it would be sought in the
// root; else "". A root that nothing is sought in is no problem, as for
// navrank. Restarts the kit when the root is unusable.
std::string RootDirectoryProblem(const std::string& gameDir, const std::string& rootDir,
                                 uint32_t steps);

// Runs `body` with the kit's messages captured into `messages` (appended) and
// a fatal error turned into a return. Returns body's result, or -1 after a
// fatal error; the kit must then be restarted before further use.
int RunGuarded(const std::function<int()>& body, std::string* messages);

// The lines of captured messages, without empty lines and without the
// "Error: " prefix.
std::vector<std::string> MessageLines(const std::string& messages);

// Appends each line of `text` to `messages` with "DIR: " in front (empty
// lines dropped), for runs that load several directories: the kit's messages
// name files, not the directory they came from.
void AddMessagesOf(const std::string& dir, const std::string& text, std::string* messages);

}  // namespace hkcmd
