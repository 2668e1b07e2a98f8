// What the subcommands' command lines share, and each subcommand's two
// functions for its row of the table of commands (cli.cpp).
#pragma once

#include <any>
#include <cstdint>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace hkcmd {

// GAMEDIR... and --root DIR. Without --root, two directories are GAMEDIR
// ROOTDIR as they always were; more need --root, so that a directory is
// never taken for the root by its place alone.
struct GameDirs {
    std::vector<std::string> Dirs;
    std::string Root = ".";
    CLI::Option* RootOption = nullptr;
};

void AddGameDirs(CLI::App* cmd, GameDirs* games);

// Called from the subcommand's callback, so a mistake is a usage error.
void ResolveGameDirs(GameDirs* games);

// One line for the first directory that stands in the way, before anything
// is read: the kit would name only the first file it did not find.
bool DirectoriesUsable(const std::vector<std::string>& games, const std::string& root,
                       uint32_t steps);

// Each subcommand: NameOptions adds its options to `cmd`, bound to a record
// of its own that it puts in `args`; RunName runs it on that record once the
// command line is parsed and the kit prepared, and gives the exit status.
void DumpOptions(CLI::App* cmd, std::any* args);
int RunDump(std::any* args);
void CheckOptions(CLI::App* cmd, std::any* args);
int RunCheck(std::any* args);
void ScoresOptions(CLI::App* cmd, std::any* args);
int RunScores(std::any* args);
void HistoryOptions(CLI::App* cmd, std::any* args);
int RunHistory(std::any* args);
void PageOptions(CLI::App* cmd, std::any* args);
int RunPage(std::any* args);
void LeagueOptions(CLI::App* cmd, std::any* args);
int RunLeague(std::any* args);
void SampleOptions(CLI::App* cmd, std::any* args);
int RunSample(std::any* args);
void DiffOptions(CLI::App* cmd, std::any* args);
int RunDiff(std::any* args);
void SetOptions(CLI::App* cmd, std::any* args);
int RunSet(std::any* args);
void RestoreOptions(CLI::App* cmd, std::any* args);
int RunRestore(std::any* args);
void CopyOptions(CLI::App* cmd, std::any* args);
int RunCopy(std::any* args);

}  // namespace hkcmd
