#include "kit/core/gamefile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "kit/core/message.h"
#include "kit/core/textmode.h"
#include "kit/core/textscan.h"

namespace hostkit {

const char* GameDirectory = ".";
const char* RootDirectory = ".";
int WarnMissingOptionalFiles = 0;

namespace {

constexpr size_t kPathSize = 256;
constexpr size_t kNameSize = 32;
constexpr size_t kMaxInputBuffer = 32 * 1024;
constexpr const char* kNotRegular = "not a regular file";
constexpr const char* kSymbolicLink = "it is a symbolic link";

// ---- Tracked streams -------------------------------------------------------
// Every game file is a stdio stream over a descriptor of ours (fopencookie),
// so the kit sees each close: an input stream still open after a fatal end
// is one the kit may close, and a created file is cut at the length written.

enum StreamKind : int { STREAM_FREE = 0, STREAM_INPUT, STREAM_CREATED, STREAM_APPENDED };

struct GameStream {
    int Kind;
    int Fd;         // -1 for a stand-in: something not a regular file
    int ReadError;  // a stand-in's errno for every read
    FILE* Outer;    // what the caller holds (the text layer, or `Raw`)
    FILE* Raw;      // the stream over `Fd`
    off_t Position;
    off_t Written;  // end of the furthest byte written
    int Error;      // errno of the first failed write, cut or close
    int NoCut;      // set when the open itself fails: leave the file alone
    int Reported;   // the failure has had its message
    char* Buffer;   // stdio's buffer of a large input file, or null
    char Path[kPathSize];
};

// A fixed table, like the text layer's: a stream open until exit is no leak.
constexpr int kMaxGameStreams = 64;
GameStream Streams[kMaxGameStreams];
int LastCloseError = 0;
int ProcessEndStepRegistered = 0;
unsigned long ReadFailCountdown = 0;

// Input files are read one after another: one module block serves them all,
// so its pages are touched once per run. A second file open at the same time
// gets a block of its own.
char SharedInputBuffer[kMaxInputBuffer];
int SharedInputBufferInUse = 0;

void NoteError(GameStream* s, int error) {
    if (!s->Error) s->Error = error ? error : EIO;
}

ssize_t StreamRead(void* cookie, char* buf, size_t size) {
    auto* s = static_cast<GameStream*>(cookie);
    if (s->Fd < 0) {
        errno = s->ReadError;
        return -1;
    }
    if (ReadFailCountdown != 0 && --ReadFailCountdown == 0) {
        errno = EIO;
        return -1;
    }
    for (;;) {
        ssize_t n = read(s->Fd, buf, size);
        if (n >= 0) {
            s->Position += n;
            return n;
        }
        if (errno != EINTR) return -1;
    }
}

ssize_t StreamWrite(void* cookie, const char* buf, size_t size) {
    auto* s = static_cast<GameStream*>(cookie);
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(s->Fd, buf + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            NoteError(s, n < 0 ? errno : ENOSPC);
            return done ? static_cast<ssize_t>(done) : -1;
        }
        done += static_cast<size_t>(n);
        s->Position += n;
        if (s->Position > s->Written) s->Written = s->Position;
    }
    return static_cast<ssize_t>(done);
}

int StreamSeek(void* cookie, off64_t* offset, int whence) {
    auto* s = static_cast<GameStream*>(cookie);
    if (s->Fd < 0) {
        errno = s->ReadError;
        return -1;
    }
    off_t to = lseek(s->Fd, static_cast<off_t>(*offset), whence);
    if (to < 0) return -1;
    s->Position = to;
    *offset = to;
    return 0;
}

// Drops what an older, longer file held beyond this run's bytes.
void CutAtWritten(GameStream* s) {
    if (s->Kind != STREAM_CREATED || s->NoCut) return;
    struct stat st;
    if (fstat(s->Fd, &st) != 0) {
        NoteError(s, errno);
        return;
    }
    if (st.st_size > s->Written && ftruncate(s->Fd, s->Written) != 0) NoteError(s, errno);
}

int StreamClose(void* cookie) {
    auto* s = static_cast<GameStream*>(cookie);
    CutAtWritten(s);
    if (s->Fd >= 0 && close(s->Fd) != 0) NoteError(s, errno);
    LastCloseError = s->Error;
    // stdio is done with the buffer once the stream is closed.
    if (s->Buffer == SharedInputBuffer)
        SharedInputBufferInUse = 0;
    else
        free(s->Buffer);
    *s = GameStream{};
    return LastCloseError ? -1 : 0;
}

GameStream* FindStream(FILE* stream) {
    if (!stream) return nullptr;
    for (GameStream& s : Streams) {
        if (s.Kind != STREAM_FREE && s.Outer == stream) return &s;
    }
    return nullptr;
}

bool IsNonRegularPath(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && !S_ISREG(st.st_mode);
}

bool IsSymbolicLink(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

// Why OpenTracked refused an output that is there.
enum Refusal : int { REFUSED_NONE = 0, REFUSED_NOT_REGULAR, REFUSED_LINK };

// What every read of a stand-in fails with: a directory's own error, and for
// a FIFO or socket what a read that may not wait gives.
int StandInReadError(mode_t mode) {
    if (S_ISDIR(mode)) return EISDIR;
    if (S_ISFIFO(mode) || S_ISSOCK(mode)) return EAGAIN;
    return ENODEV;
}

// Opens `path` without ever blocking (a FIFO would wait for a writer). An
// output must be a regular file: null with errno set otherwise, `*refusal`
// telling a refused file from one that could not be opened. An input that is
// something else is found, as a directory is by a plain open for reading, but
// is never opened itself (a FIFO's writer or a device would notice): its
// stream is a stand-in whose every read fails.
FILE* OpenTracked(const char* path, int kind, int text, int followLink, int* refusal) {
    *refusal = REFUSED_NONE;
    struct stat st;
    int readError = 0;
    if (kind == STREAM_INPUT) {
        if (stat(path, &st) != 0) return nullptr;
        if (!S_ISREG(st.st_mode)) readError = StandInReadError(st.st_mode);
    }
    int fd = -1;
    if (!readError) {
        int oflags = O_RDONLY;
        if (kind == STREAM_CREATED) oflags = O_WRONLY | O_CREAT;
        if (kind == STREAM_APPENDED) oflags = O_WRONLY | O_CREAT | O_APPEND;
        // Whoever can write the directory could point a link at any file of
        // the operator's: an output never follows one unless the tool asks.
        if (kind != STREAM_INPUT && !followLink) oflags |= O_NOFOLLOW;
        fd = open(path, oflags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0) {
            int saved = errno;
            if (saved == ELOOP && (oflags & O_NOFOLLOW) && IsSymbolicLink(path))
                *refusal = REFUSED_LINK;
            // A socket, or a FIFO without a reader, fails here rather than at
            // fstat; a directory keeps the system's own words.
            else if (saved != ENOENT && saved != EISDIR && IsNonRegularPath(path))
                *refusal = REFUSED_NOT_REGULAR;
            errno = saved;
            return nullptr;
        }
        const int statted = fstat(fd, &st) == 0;
        if (!statted || !S_ISREG(st.st_mode)) {
            close(fd);
            fd = -1;
            // An input replaced since the stat is still a stand-in.
            if (kind != STREAM_INPUT || !statted) {
                *refusal = REFUSED_NOT_REGULAR;
                errno = EINVAL;
                return nullptr;
            }
            readError = StandInReadError(st.st_mode);
        }
    }
    // O_NONBLOCK stays: it has no effect on a regular file.
    GameStream* s = nullptr;
    for (GameStream& candidate : Streams) {
        if (candidate.Kind == STREAM_FREE) {
            s = &candidate;
            break;
        }
    }
    if (!s) {
        if (fd >= 0) close(fd);
        errno = EMFILE;
        return nullptr;
    }
    *s = GameStream{};
    s->Kind = kind;
    s->Fd = fd;
    s->ReadError = readError;
    snprintf(s->Path, sizeof s->Path, "%s", path);
    cookie_io_functions_t io{};
    io.read = StreamRead;
    io.write = StreamWrite;
    io.seek = StreamSeek;
    io.close = StreamClose;
    s->Raw = fopencookie(s, kind == STREAM_INPUT ? "r" : "w", io);
    if (!s->Raw) {
        if (fd >= 0) close(fd);
        *s = GameStream{};
        errno = ENOMEM;
        return nullptr;
    }
    // A file larger than stdio's own buffer is read whole with one read, up
    // to a cap; without memory for that the default buffer does.
    if (kind == STREAM_INPUT && fd >= 0 && st.st_size > BUFSIZ) {
        size_t fileSize = static_cast<size_t>(st.st_size);
        size_t size = fileSize < kMaxInputBuffer ? fileSize : kMaxInputBuffer;
        if (!SharedInputBufferInUse) {
            SharedInputBufferInUse = 1;
            s->Buffer = SharedInputBuffer;
        } else {
            s->Buffer = static_cast<char*>(malloc(size));
        }
        if (s->Buffer) setvbuf(s->Raw, s->Buffer, _IOFBF, size);
    }
    s->Outer = s->Raw;
    if (text) {
        FILE* wrapped = WrapTextStream(s->Raw, 1);
        if (!wrapped) {
            int saved = errno ? errno : ENOMEM;
            s->NoCut = 1;
            fclose(s->Raw);
            errno = saved;
            return nullptr;
        }
        s->Outer = wrapped;
    }
    // An older file's bytes go at once, so a run that dies leaves only its
    // own. One byte stays, for the first write to replace: a file cut to
    // nothing is written out by the file system when it is closed (about
    // 0.2 ms), one cut to a byte keeps its first block.
    if (kind == STREAM_CREATED && st.st_size > 1 && ftruncate(fd, 1) != 0) NoteError(s, errno);
    return s->Outer;
}

// Both layers of a text stream; 0 when a write has failed.
int FlushTracked(GameStream* s) {
    int ok = fflush(s->Outer) == 0 && !ferror(s->Outer);
    if (s->Raw != s->Outer) ok = (fflush(s->Raw) == 0 && !ferror(s->Raw)) && ok;
    if (!ok) NoteError(s, errno);
    return ok;
}

// At process end, however it comes (exit from a fatal error, the
// out-of-memory notice, or the program's return): created files are flushed
// and cut at their written length, and a failure is reported. The streams
// stay open, since later exit steps may still write to them.
void FinishGameFilesAtExit() {
    GameStream* log = FindStream(LogFile);
    for (int pass = 0; pass < 2; ++pass) {
        for (GameStream& s : Streams) {
            if (s.Kind != STREAM_CREATED && s.Kind != STREAM_APPENDED) continue;
            // The log last, so it can still record the others' failures.
            if ((pass == 0) == (&s == log)) continue;
            FlushTracked(&s);
            CutAtWritten(&s);
            if (s.Error && !s.Reported) {
                s.Reported = 1;
                ReportOutputFailure("unable to write '%s': %s", s.Path, strerror(s.Error));
            }
        }
    }
    FlushConsole();
}

void RegisterProcessEndStep() {
    if (ProcessEndStepRegistered) return;
    ProcessEndStepRegistered = 1;
    atexit(FinishGameFilesAtExit);
}

// A path that does not fit the buffer is never opened: it counts as not found.
// Whatever stands at the path is found, a stand-in included.
FILE* TryOpen(const char* dir, const char* name, int text) {
    char path[kPathSize];
    int n = snprintf(path, sizeof path, "%s/%s", dir, name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return nullptr;
    int refusal = REFUSED_NONE;
    return OpenTracked(path, STREAM_INPUT, text, 1, &refusal);
}

// As named, then in capitals (left in `upper`, the last name tried).
FILE* SearchDirectory(const char* dir, const char* name, int text, char* upper) {
    if (FILE* f = TryOpen(dir, name, text)) return f;
    if (strlen(name) > kNameSize - 1) KIT_ASSERT_FAIL();
    size_t i = 0;
    for (; name[i]; ++i) {
        char c = name[i];
        upper[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    upper[i] = '\0';
    return TryOpen(dir, upper, text);
}

FoundGameFile LastFound = {};
char LastAsked[kNameSize] = {};
unsigned long InputsOpened = 0;

FILE* NoteFound(FILE* f) {
    ++InputsOpened;
    LastFound.Found = 1;
    if (const GameStream* s = FindStream(f)) {
        struct stat st;
        LastFound.Regular = s->Fd >= 0;
        if (s->Fd >= 0 && fstat(s->Fd, &st) == 0) LastFound.Size = st.st_size;
        snprintf(LastFound.Path, sizeof LastFound.Path, "%s", s->Path);
    }
    return f;
}

}  // namespace

FILE* OpenGameFile(const char* name, int flags) {
    LastFound = FoundGameFile{};
    snprintf(LastAsked, sizeof LastAsked, "%s", name ? name : "");
    const int text = (flags & FO_TEXT) != 0;
    if (!name || !(flags & (FO_GAMEDIR | FO_ROOTDIR | FO_EITHERDIR))) KIT_ASSERT_FAIL();
    char upper[kNameSize];
    const char* lastDir = nullptr;
    const char* dirs[2] = {nullptr, nullptr};
    if (flags & (FO_GAMEDIR | FO_EITHERDIR)) dirs[0] = GameDirectory;
    if (flags & (FO_ROOTDIR | FO_EITHERDIR)) dirs[1] = RootDirectory;
    for (const char* dir : dirs) {
        if (!dir) continue;
        if (FILE* f = SearchDirectory(dir, name, text, upper)) return NoteFound(f);
        lastDir = dir;
    }
    if (flags & FO_OPTIONAL) return nullptr;
    FatalError("unable to open '%s/%s' for reading", lastDir, upper);
}

int IsNonRegularGameFile(FILE* stream) {
    const GameStream* s = FindStream(stream);
    return s && s->Kind == STREAM_INPUT && s->Fd < 0;
}

FILE* CreateGameFile(const char* name, int flags) {
    if (!name || !(flags & (FO_GAMEDIR | FO_ROOTDIR)) || (flags & FO_EITHERDIR)) KIT_ASSERT_FAIL();
    const int kind = (flags & FO_APPEND) ? STREAM_APPENDED : STREAM_CREATED;
    const char* dir = (flags & FO_GAMEDIR) ? GameDirectory : RootDirectory;
    char path[kPathSize];
    int n = snprintf(path, sizeof path, "%s/%s", dir, name);
    FILE* f = nullptr;
    int refusal = REFUSED_NONE;
    RegisterProcessEndStep();
    if (n >= 0 && static_cast<size_t>(n) < sizeof path) {
        f = OpenTracked(path, kind, (flags & FO_TEXT) != 0, (flags & FO_FOLLOWLINK) != 0, &refusal);
    } else {
        errno = ENAMETOOLONG;
    }
    if (!f)
        FatalError("unable to open '%s/%s' for writing: %s", dir, name,
                   refusal == REFUSED_LINK          ? kSymbolicLink
                   : refusal == REFUSED_NOT_REGULAR ? kNotRegular
                                                    : strerror(errno));
    return f;
}

int CloseGameFile(FILE* stream) {
    if (!stream) KIT_ASSERT_FAIL();
    if (stream == LogFile) LogFile = nullptr;
    GameStream* s = FindStream(stream);
    if (!s) return fclose(stream) == 0;
    if (s->Kind == STREAM_INPUT) {
        fclose(stream);
        return 1;
    }
    char path[kPathSize];
    memcpy(path, s->Path, sizeof path);
    FlushTracked(s);
    CutAtWritten(s);
    int error = s->Error;
    if (fclose(stream) != 0 && !error) error = LastCloseError ? LastCloseError : errno;
    if (!error) return 1;
    ReportOutputFailure("unable to write '%s': %s", path, strerror(error));
    return 0;
}

void CloseGameFilesAfterFatalEnd() {
    for (GameStream& s : Streams) {
        if (s.Kind == STREAM_INPUT) fclose(s.Outer);
    }
    UnlockGameDirectory();
}

namespace {
int LockDescriptor = -1;

long MillisecondsSince(const timespec& start) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L;
}
}  // namespace

int LockDirectory(const char* dir, unsigned waitMilliseconds, int* descriptor) {
    *descriptor = -1;
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    // No directory: the tool's own opens say so.
    if (fd < 0) return -1;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    long pause = 1;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            *descriptor = fd;
            return 1;
        }
        if (errno == EINTR) continue;
        // A file system without such locks: the run goes on as it always did.
        if (errno != EWOULDBLOCK) {
            close(fd);
            return -1;
        }
        long left = static_cast<long>(waitMilliseconds) - MillisecondsSince(start);
        if (left <= 0) break;
        long step = pause < left ? pause : left;
        timespec nap{step / 1000, (step % 1000) * 1000000L};
        nanosleep(&nap, nullptr);
        if (pause < 16) pause *= 2;
    }
    close(fd);
    ReportError("unable to lock '%s': in use by another run", dir);
    return 0;
}

int HoldsGameDirectoryLock(const char* dir) {
    struct stat held, asked;
    return LockDescriptor >= 0 && fstat(LockDescriptor, &held) == 0 && stat(dir, &asked) == 0 &&
           held.st_dev == asked.st_dev && held.st_ino == asked.st_ino;
}

int LockGameDirectory(unsigned waitMilliseconds) {
    UnlockGameDirectory();
    int fd = -1;
    const int locked = LockDirectory(GameDirectory, waitMilliseconds, &fd);
    if (locked <= 0) return locked < 0;
    LockDescriptor = fd;
    // A save cut short is completed before anything reads the game; without
    // its intent record this is one failed open.
    FinishInterruptedSaveAt(fd, GameDirectory, 0);
    return 1;
}

void UnlockGameDirectory() {
    if (LockDescriptor < 0) return;
    close(LockDescriptor);
    LockDescriptor = -1;
}

#ifdef HOSTKIT_TESTING
void SetReadFailureForTesting(unsigned long nth) { ReadFailCountdown = nth; }

unsigned long GameFilesOpenedForTesting() { return InputsOpened; }

int OpenGameFileCount() {
    int n = 0;
    for (const GameStream& s : Streams) n += s.Kind != STREAM_FREE;
    return n;
}
#endif

const char* DirectoryProblem(const char* dir) {
    struct stat st;
    if (stat(dir, &st) != 0) return strerror(errno);
    if (!S_ISDIR(st.st_mode)) return strerror(ENOTDIR);
    if (access(dir, X_OK) != 0) return strerror(errno);
    return nullptr;
}

const char* GameFileWriteRefusal(const char* path, int flags) {
    struct stat st;
    if (lstat(path, &st) != 0) {
        if (errno != ENOENT) return strerror(errno);
        // Absent: created in its directory.
        std::string dir(path);
        size_t slash = dir.rfind('/');
        dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
        return access(dir.c_str(), W_OK | X_OK) == 0 ? nullptr : strerror(errno);
    }
    if (S_ISLNK(st.st_mode)) {
        if (!(flags & FO_FOLLOWLINK)) return kSymbolicLink;
        if (stat(path, &st) != 0) return errno == ENOENT ? nullptr : strerror(errno);
    }
    if (S_ISDIR(st.st_mode)) return strerror(EISDIR);
    if (!S_ISREG(st.st_mode)) return kNotRegular;
    return access(path, W_OK) == 0 ? nullptr : strerror(errno);
}

FoundGameFile LastFoundGameFile(const char* name) {
    return name && EqualIgnoringCase(name, LastAsked) ? LastFound : FoundGameFile{};
}

}  // namespace hostkit
