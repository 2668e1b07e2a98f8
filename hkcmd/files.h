// The files hostkit writes itself (the history, the chart, the page) and its
// standard output: a file is replaced only where a regular file or nothing
// stands, never through a link, and every write is checked.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace hkcmd {

// 1 when `path` names nothing (`exists` 0) or a regular file (`exists` 1,
// its status in `st`); else 0 with "unable to write 'PATH': it is a symbolic
// link" / "...: not a regular file" / the system's text in `error`.
int CheckOutputPath(const std::string& path, struct stat* st, int* exists, std::string* error);

// Writes `content` to a temporary file beside `path`, flushes it to the disk
// and renames it over `path`. An existing file keeps its mode and owner (a
// file whose owner cannot be kept is refused); a new one gets 0666 less the
// umask. On any failure `path` is untouched, the temporary file removed and
// 0 returned with "unable to write 'PATH': ..." in `error`. With `sync` 0
// neither the file nor the rename is flushed to the disk: for files that can
// be made again from one that was (the chart and page from the history).
int WriteFileAtomically(const std::string& path, const std::string& content, std::string* error,
                        int sync = 1);

// Removes the temporary files a killed WriteFileAtomically of `path` left
// beside it: named as its temporary files are, regular, of one link and of
// this user. A live writer's file looks the same, so call it only holding
// the lock that every writer of `path` takes.
void RemoveStaleTemporaryFiles(const std::string& path);

// 1 when `path` is a regular file (not a link) that holds exactly `content`:
// rewriting it would change nothing but its time stamps.
int FileHolds(const std::string& path, const std::string& content);

// Writes `text` to standard output and flushes it; 0 after "Error: unable to
// write to standard output: ..." on standard error when any of it was lost.
int WriteStandardOutput(const std::string& text);

// Standard output written a part at a time, for output that is not held
// whole: after a loss nothing more is written, and the finish reports as
// WriteStandardOutput does.
struct StandardOutput {
    int Lost = 0;
    int Error = 0;  // errno of the loss, 0 when none was left
};
// 1 while nothing of this or an earlier part was lost.
int WriteStandardOutputPart(StandardOutput* out, std::string_view part);
// Flushes; 0 after the message when anything was lost.
int FinishStandardOutput(StandardOutput* out);

// A JSON array written one element at a time, in the bytes the whole
// array's dump(2) gives: `element` is the element's own dump(2). A dump has
// no line feed inside a string, so every line of it moves in by one level.
// The first element opens the array; JsonArrayClose ends it, "[]" when
// nothing came.
std::string JsonArrayElement(const std::string& element, bool first);
std::string JsonArrayClose(bool empty);

// An exclusive advisory lock on a file of its own (created if absent, never
// removed, so it stays the same file while others are renamed beside it),
// held until the lock is destroyed.
class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    // Waits up to `seconds` for another holder; 0 with the reason in `error`.
    int Acquire(const std::string& path, int seconds, std::string* error);

private:
    int fd_ = -1;
};

}  // namespace hkcmd
