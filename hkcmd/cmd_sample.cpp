// hostkit sample: its options and its run.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "hkcmd/cmdline.h"
#include "hkcmd/command.h"
#include "hkcmd/files.h"
#include "tools/samplegame.h"

namespace hkcmd {
namespace {

constexpr const char* kSampleStatusText =
    "\nExit status:\n"
    "  0  the sample game was written\n"
    "  1  DIR is a link, not a directory or not empty, or a file could not be written\n"
    "     (nothing of the game is left then)\n"
    "  2  command-line error\n";

// 1 when the directory open as `fd` holds nothing; 0 with errno when it
// cannot be listed.
int IsEmptyDirectory(int fd, int* empty) {
    const int copy = dup(fd);
    DIR* listing = copy < 0 ? nullptr : fdopendir(copy);
    if (!listing) {
        if (copy >= 0) close(copy);
        return 0;
    }
    *empty = 1;
    errno = 0;
    while (const dirent* entry = readdir(listing)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) *empty = 0;
    }
    const int error = errno;
    closedir(listing);
    errno = error;
    return error == 0;
}

}  // namespace

void SampleOptions(CLI::App* cmd, std::any* args) {
    std::string& dir = args->emplace<std::string>();
    cmd->footer(kSampleStatusText);
    cmd->add_option("DIR", dir,
                    "A new directory (its parent must exist) or an empty one; never a link")
        ->required();
}

// The sample game goes only into a directory of its own: a new one, or one
// that is empty, never through a link, and no file is ever replaced.
int RunSample(std::any* args) {
    const std::string& given = std::any_cast<std::string&>(*args);
    signal(SIGXFSZ, SIG_IGN);
    // "link/" would resolve the link.
    std::string dir = given;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    auto fail = [&](const char* why) {
        fprintf(stderr, "Error: unable to write the sample game into '%s': %s\n", given.c_str(),
                why);
        return kStatusProblems;
    };
    const bool made = mkdir(dir.c_str(), 0777) == 0;
    if (!made && errno != EEXIST) return fail(strerror(errno));
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        if (lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return fail("it is a symbolic link");
        return fail(strerror(error));
    }
    int empty = 0;
    if (!made && !IsEmptyDirectory(fd, &empty)) {
        const int error = errno;
        close(fd);
        return fail(strerror(error));
    }
    if (!made && !empty) {
        close(fd);
        return fail("it is not empty (give a new directory or an empty one)");
    }
    if (!WriteSampleGameAt(fd, MakeSampleGame())) {
        const int error = errno;
        close(fd);
        if (made) rmdir(dir.c_str());
        return fail(strerror(error));
    }
    close(fd);
    return WriteStandardOutput("sample game written to " + given + "\n") ? kStatusOk
                                                                         : kStatusProblems;
}

}  // namespace hkcmd
