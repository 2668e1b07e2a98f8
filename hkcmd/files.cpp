#include "hkcmd/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace hkcmd {
namespace {

std::string Unable(const std::string& path, const char* why) {
    return "unable to write '" + path + "': " + why;
}

std::string KindText(mode_t mode) {
    return S_ISLNK(mode) ? "it is a symbolic link" : "not a regular file";
}

// A file-size limit must show as a failed write, not end the process.
void IgnoreFileSizeSignal() { signal(SIGXFSZ, SIG_IGN); }

// A temporary file is PATH.tmp- and six letters or digits: mkostemp's X's.
constexpr const char* kTemporaryMark = ".tmp-";
constexpr size_t kTemporaryLetters = 6;

double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int CheckOutputPath(const std::string& path, struct stat* st, int* exists, std::string* error) {
    *exists = 0;
    if (lstat(path.c_str(), st) != 0) {
        if (errno == ENOENT) return 1;
        *error = Unable(path, strerror(errno));
        return 0;
    }
    if (!S_ISREG(st->st_mode)) {
        *error = Unable(path, KindText(st->st_mode).c_str());
        return 0;
    }
    *exists = 1;
    return 1;
}

int WriteFileAtomically(const std::string& path, const std::string& content, std::string* error,
                        int sync) {
    IgnoreFileSizeSignal();
    struct stat old {};
    int exists = 0;
    if (!CheckOutputPath(path, &old, &exists, error)) return 0;
    // mkostemp creates the file exclusively, so the temporary file is never
    // reached through a link either; rename replaces the name itself.
    std::string temp = path + kTemporaryMark + std::string(kTemporaryLetters, 'X');
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = Unable(path, strerror(errno));
        return 0;
    }
    auto fail = [&](const std::string& why) {
        *error = Unable(path, why.c_str());
        if (fd >= 0) close(fd);
        unlink(temp.c_str());
        return 0;
    };
    if (exists) {
        struct stat mine {};
        if (fstat(fd, &mine) != 0) return fail(strerror(errno));
        if ((mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) &&
            fchown(fd, mine.st_uid == old.st_uid ? static_cast<uid_t>(-1) : old.st_uid,
                   mine.st_gid == old.st_gid ? static_cast<gid_t>(-1) : old.st_gid) != 0)
            return fail(std::string("its owner cannot be kept: ") + strerror(errno));
        // After the owner: a change of owner clears the set-id bits.
        if (fchmod(fd, old.st_mode & 07777) != 0) return fail(strerror(errno));
    } else {
        // mkostemp makes the file private; a new output is made as any new file.
        mode_t mask = umask(0);
        umask(mask);
        if (fchmod(fd, 0666 & ~mask) != 0) return fail(strerror(errno));
    }
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(strerror(n == 0 ? ENOSPC : errno));
        done += static_cast<size_t>(n);
    }
    if (sync && fsync(fd) != 0) return fail(strerror(errno));
    int rc = close(fd);
    fd = -1;
    if (rc != 0) return fail(strerror(errno));
    if (rename(temp.c_str(), path.c_str()) != 0) return fail(strerror(errno));
    if (!sync) return 1;
    // The rename itself reaches the disk with the directory.
    std::string dir = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));
    if (dir.empty()) dir = "/";
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return 1;
}

void RemoveStaleTemporaryFiles(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : path.substr(0, slash);
    const std::string prefix =
        path.substr(slash == std::string::npos ? 0 : slash + 1) + kTemporaryMark;
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    DIR* listing = fdopendir(dfd);
    if (!listing) {
        close(dfd);
        return;
    }
    const uid_t me = geteuid();
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + kTemporaryLetters ||
            name.compare(0, prefix.size(), prefix))
            continue;
        if (!std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(), [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            }))
            continue;
        // Not a link, a directory or another user's file, nor one with a
        // second name that something else may still use.
        struct stat st {};
        if (fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_nlink != 1 || st.st_uid != me)
            continue;
        unlinkat(dfd, name.c_str(), 0);
    }
    closedir(listing);
}

int FileHolds(const std::string& path, const std::string& content) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st {};
    int same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
               static_cast<uint64_t>(st.st_size) == content.size();
    // One byte more than expected is read, so a file that grew is not taken.
    std::string buf(same ? content.size() + 1 : 0, '\0');
    size_t got = 0;
    while (same && got < buf.size()) {
        ssize_t n = read(fd, buf.data() + got, buf.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    return same && got == content.size() && buf.compare(0, got, content) == 0;
}

int WriteStandardOutput(const std::string& text) {
    StandardOutput out;
    WriteStandardOutputPart(&out, text);
    return FinishStandardOutput(&out);
}

int WriteStandardOutputPart(StandardOutput* out, std::string_view part) {
    if (out->Lost) return 0;
    IgnoreFileSizeSignal();
    if (!part.empty() && fwrite(part.data(), 1, part.size(), stdout) != part.size()) {
        out->Lost = 1;
        out->Error = errno;
    }
    // An automatic flush may have failed and left no errno.
    if (ferror(stdout)) out->Lost = 1;
    return !out->Lost;
}

int FinishStandardOutput(StandardOutput* out) {
    IgnoreFileSizeSignal();
    if (fflush(stdout) != 0 && !out->Lost) {
        out->Lost = 1;
        out->Error = errno;
    }
    if (!out->Lost && !ferror(stdout)) return 1;
    fprintf(stderr, "Error: unable to write to standard output: %s\n",
            strerror(out->Error ? out->Error : EIO));
    fflush(stderr);
    return 0;
}

std::string JsonArrayElement(const std::string& element, bool first) {
    std::string out = first ? "[\n  " : ",\n  ";
    out.reserve(out.size() + element.size() + element.size() / 8);
    size_t start = 0;
    for (size_t end; (end = element.find('\n', start)) != std::string::npos; start = end + 1) {
        out.append(element, start, end + 1 - start);
        out += "  ";
    }
    out.append(element, start, element.size() - start);
    return out;
}

std::string JsonArrayClose(bool empty) { return empty ? "[]\n" : "\n]\n"; }

FileLock::~FileLock() {
    if (fd_ >= 0) close(fd_);
}

int FileLock::Acquire(const std::string& path, int seconds, std::string* error) {
    auto unable = [&](const std::string& why) {
        *error = "unable to lock '" + path + "': " + why;
        return 0;
    };
    // A special file is never opened; one put there after this look is
    // neither followed (a link) nor waited for (a FIFO), and refused below.
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return unable(KindText(st.st_mode));
    fd_ = open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd_ < 0) return unable(errno == ELOOP ? "it is a symbolic link" : strerror(errno));
    if (fstat(fd_, &st) != 0) return unable(strerror(errno));
    if (!S_ISREG(st.st_mode)) return unable(KindText(st.st_mode));
    const double deadline = Now() + seconds;
    for (;;) {
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return 1;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return unable(strerror(errno));
        if (Now() >= deadline)
            return unable("another run has held it for " + std::to_string(seconds) + " seconds");
        timespec pause{0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace hkcmd
