// Running kit code that may end in a fatal error, with its messages caught.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace hkcmd {

// A fresh kit: every module block freed, the directories set.
void RestartKit(const std::string& gameDir, const std::string& rootDir);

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
