// The hostkit command: inspect the host's files and check a whole game.
//
// The logic lives in this small library so that tests and the fuzz target can
// run `dump` and `check` in-process; main.cpp only forwards to Main.
#pragma once

#include <string>
#include <vector>

namespace hkcmd {

// Exit statuses of both subcommands.
inline constexpr int kStatusOk = 0;
inline constexpr int kStatusProblems = 1;  // dump: a file not read; check: problems found
inline constexpr int kStatusUsage = 2;     // command-line error

struct DumpRequest {
    std::string GameDir;
    std::string RootDir = ".";
    std::vector<std::string> Files;  // kit file names, matched ignoring case
    bool All = false;                // empty slots too
};

struct CheckRequest {
    std::string GameDir;
    std::string RootDir = ".";
    bool Json = false;
};

// One problem that check found.
struct Problem {
    std::string File;
    std::string What;
};

// Index into the table of known files, or -1.
int FindHostFile(const std::string& name);

// Decodes the requested files into `json` (always a complete JSON document)
// and the kit's messages into `messages`. kStatusOk when every file was read.
int Dump(const DumpRequest& request, std::string* json, std::string* messages);

// Loads what navrank loads, carrying on past each failure, and cross-checks
// the game. kStatusOk when `problems` stays empty, else kStatusProblems.
int Check(const CheckRequest& request, std::vector<Problem>* problems);

// The whole command line; writes to standard output and standard error.
int Main(int argc, char** argv);

// Starts the kit the way the command needs it (no banner); safe to call
// more than once.
void PrepareKit();

}  // namespace hkcmd
