#include "kit/ext/save.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "kit/config/pconfedit.h"
#include "kit/core/doscvt.h"
#include "kit/core/fields.h"
#include "kit/core/gamefile.h"
#include "kit/core/message.h"
#include "kit/core/textscan.h"
#include "kit/data/records.h"
#ifdef HOSTKIT_TESTING
#include "kit/core/testhook.h"
#endif

namespace hostkit {

namespace {

using Image = std::vector<unsigned char>;

// A save writes every file of the load table that the load read, binary or
// text, so that a copy of the game loads as the game does; only those with
// record kinds (and pconfig.src) can change.

// A host file is far smaller; anything larger is not one.
constexpr size_t kMaxImage = 64u << 20;
constexpr size_t kTemporaryLetters = 6;
constexpr const char* kIntentHeading = "hostkit save intent";

// ---- Faults (test build) -------------------------------------------------------
#ifdef HOSTKIT_TESTING
unsigned long FaultAt = 0;
unsigned long StepsCounted = 0;
SaveFault FaultKind = SAVE_FAULT_NONE;
int FaultError = EIO;
std::string Trace;
int NoSecondNames = 0;
// Traced only once the seam was set: the fuzz targets count every heap byte
// a run leaves, and a trace of every save would be one.
int Tracing = 0;
#endif

// Every file operation of a save passes here first, named by what it does
// and the file it does it to: true when the test build was asked to fail it
// (errno set). A kill does not return.
bool Faulted(const char* operation, const std::string& name) {
#ifdef HOSTKIT_TESTING
    ++StepsCounted;
    if (Tracing) Trace += std::string(operation) + " " + name + "\n";
    if (FaultKind == SAVE_FAULT_NONE || StepsCounted != FaultAt) return false;
    if (FaultKind == SAVE_FAULT_KILL) raise(SIGKILL);
    errno = FaultError;
    return true;
#else
    (void)operation;
    (void)name;
    return false;
#endif
}

// ---- File operations, each counted -------------------------------------------

int WriteAll(int fd, const std::string& name, const unsigned char* data, size_t size) {
    size_t done = 0;
    // An empty file still counts as one write, so every file has its step.
    do {
        if (Faulted("write", name)) return 0;
        ssize_t n = size ? write(fd, data + done, size - done) : 0;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return 0;
        if (n == 0 && size) {
            errno = ENOSPC;
            return 0;
        }
        done += static_cast<size_t>(n);
    } while (done < size);
    return 1;
}

int Sync(int fd, const std::string& name) {
    if (Faulted("sync", name)) return 0;
    return fsync(fd) == 0;
}

int Link(int dfd, const char* from, const char* to) {
    if (Faulted("link", std::string(from) + " " + to)) return 0;
#ifdef HOSTKIT_TESTING
    if (NoSecondNames) {
        errno = EPERM;
        return 0;
    }
#endif
    return linkat(dfd, from, dfd, to, 0) == 0;
}

int Rename(int dfd, const char* from, const char* to) {
    if (Faulted("rename", std::string(from) + " " + to)) return 0;
    return renameat(dfd, from, dfd, to) == 0;
}

// 1 when the name is gone (also when it was not there).
int Unlink(int dfd, const char* name) {
    if (Faulted("unlink", name)) return 0;
    return unlinkat(dfd, name, 0) == 0 || errno == ENOENT;
}

void RandomLetters(char* out) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static uint64_t counter = 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t x = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
                 (static_cast<uint64_t>(getpid()) << 16) ^ (++counter * 0x9E3779B97F4A7C15ull);
    // splitmix64: neighbouring inputs give unrelated names.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    for (size_t i = 0; i < kTemporaryLetters; ++i) {
        out[i] = kLetters[x % 62];
        x /= 62;
    }
}

// A new file BASE.tmp-XXXXXX, created exclusively (never through a link);
// its name into `name`. -1 with errno set.
int CreateTemporary(int dfd, const std::string& base, std::string* name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        char letters[kTemporaryLetters];
        RandomLetters(letters);
        *name = base + SaveTemporaryMark + std::string(letters, kTemporaryLetters);
        if (Faulted("create", *name)) return -1;
        int fd =
            openat(dfd, name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// `data` as a new temporary file of `base`, synced; with the mode and owner
// of `like` when given. Empty on failure (errno set, nothing left behind).
std::string WriteTemporary(int dfd, const std::string& base, const unsigned char* data, size_t size,
                           const struct stat* like, const char** why) {
    std::string name;
    int fd = CreateTemporary(dfd, base, &name);
    if (fd < 0) return "";
    int ok = 1;
    if (like) {
        struct stat mine {};
        if (fstat(fd, &mine) != 0) ok = 0;
        if (ok && (mine.st_uid != like->st_uid || mine.st_gid != like->st_gid) &&
            fchown(fd, mine.st_uid == like->st_uid ? static_cast<uid_t>(-1) : like->st_uid,
                   mine.st_gid == like->st_gid ? static_cast<gid_t>(-1) : like->st_gid) != 0) {
            *why = "its owner cannot be kept";
            ok = 0;
        }
        // After the owner: a change of owner clears the set-id bits.
        if (ok && fchmod(fd, like->st_mode & 07777) != 0) ok = 0;
    }
    ok = ok && WriteAll(fd, name, data, size) && Sync(fd, name);
    int saved = errno;
    if (close(fd) != 0 && ok) {
        ok = 0;
        saved = errno;
    }
    if (ok) return name;
    unlinkat(dfd, name.c_str(), 0);
    errno = saved;
    return "";
}

// The whole of the regular file open as `fd`, which is closed. 0 with errno
// set (EINVAL: not a regular file).
int ReadOpen(int fd, Image* out) {
    struct stat st {};
    int error = 0;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = EINVAL;
    else if (static_cast<unsigned long long>(st.st_size) > kMaxImage)
        error = EFBIG;
    out->clear();
    unsigned char chunk[65536];
    while (!error) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        if (out->size() + static_cast<size_t>(n) > kMaxImage) error = EFBIG;
        out->insert(out->end(), chunk, chunk + n);
    }
    close(fd);
    errno = error;
    return !error;
}

// The whole of regular file `name` of the directory, not through a link.
int ReadAt(int dfd, const char* name, Image* out) {
    int fd = openat(dfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    return fd >= 0 && ReadOpen(fd, out);
}

int SyncDirectory(int dfd) { return Sync(dfd, "."); }

// ---- Names ---------------------------------------------------------------------

bool IsLetterOrDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A name a save writes: a file of the load table, in any case.
bool IsSavedFileName(const std::string& name) {
    for (const LoadStep& step : LoadSteps)
        if (EqualIgnoringCase(name.c_str(), step.File)) return true;
    return false;
}

// The file a temporary name belongs to (NAME of NAME.tmp-XXXXXX or
// NAME.bak.tmp-XXXXXX), or "" when it is no temporary file of a save.
std::string TemporaryOwner(const std::string& name) {
    const size_t mark = strlen(SaveTemporaryMark);
    if (name.size() <= mark + kTemporaryLetters) return "";
    const size_t at = name.size() - kTemporaryLetters - mark;
    if (name.compare(at, mark, SaveTemporaryMark) != 0) return "";
    for (size_t i = at + mark; i < name.size(); ++i)
        if (!IsLetterOrDigit(name[i])) return "";
    std::string owner = name.substr(0, at);
    if (owner == SaveIntentName) return owner;
    const size_t bak = strlen(SaveBackupSuffix);
    std::string file = owner;
    if (file.size() > bak && file.compare(file.size() - bak, bak, SaveBackupSuffix) == 0)
        file.resize(file.size() - bak);
    return IsSavedFileName(file) ? owner : "";
}

// Removes the temporary files a save cut short left in the directory.
void RemoveStaleTemporaries(int dfd) {
    int copy = dup(dfd);
    if (copy < 0) return;
    DIR* listing = fdopendir(copy);
    if (!listing) {
        close(copy);
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        struct stat st {};
        if (TemporaryOwner(name).empty()) continue;
        if (fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        stale.push_back(name);
    }
    closedir(listing);
    for (const std::string& name : stale) Unlink(dfd, name.c_str());
}

// ---- The intent record -------------------------------------------------------
// Text, one rename a line, "TEMP NAME OLD": the new file TEMP becomes NAME;
// OLD is a second name of the file NAME held before ("-": it held none), for
// undoing. The last line counts the renames, so a record cut short is never
// taken for a whole one.

struct RenameEntry {
    std::string Temp;
    std::string Name;
    std::string Old;  // "" for none
};

std::string IntentText(const std::vector<RenameEntry>& renames) {
    std::string text = std::string(kIntentHeading) + "\n";
    for (const RenameEntry& r : renames)
        text += r.Temp + " " + r.Name + " " + (r.Old.empty() ? "-" : r.Old) + "\n";
    text += "end " + std::to_string(renames.size()) + "\n";
    return text;
}

// 1 when `text` is a whole intent record with names a save writes.
int ParseIntent(const Image& image, std::vector<RenameEntry>* renames) {
    std::string text(image.begin(), image.end());
    renames->clear();
    size_t at = 0;
    auto nextLine = [&](std::string* line) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) return false;
        *line = text.substr(at, end - at);
        at = end + 1;
        return true;
    };
    std::string line;
    if (!nextLine(&line) || line != kIntentHeading) return 0;
    while (nextLine(&line)) {
        if (line.rfind("end ", 0) == 0) {
            return at == text.size() && line == "end " + std::to_string(renames->size());
        }
        RenameEntry r;
        size_t a = line.find(' ');
        size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
        if (b == std::string::npos || line.find(' ', b + 1) != std::string::npos) return 0;
        r.Temp = line.substr(0, a);
        r.Name = line.substr(a + 1, b - a - 1);
        r.Old = line.substr(b + 1);
        if (r.Old == "-") r.Old.clear();
        if (!IsSavedFileName(r.Name) || TemporaryOwner(r.Temp) != r.Name) return 0;
        if (!r.Old.empty() && TemporaryOwner(r.Old) != r.Name) return 0;
        renames->push_back(r);
    }
    return 0;
}

bool Exists(int dfd, const std::string& name) {
    struct stat st {};
    return fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The renames not yet done, done; the directory synced; the record removed;
// the old names dropped. 1 when all of it was done.
int CompleteRenames(int dfd, const std::vector<RenameEntry>& renames) {
    for (const RenameEntry& r : renames) {
        if (Exists(dfd, r.Temp) && !Rename(dfd, r.Temp.c_str(), r.Name.c_str())) return 0;
    }
    if (!SyncDirectory(dfd) || !Unlink(dfd, SaveIntentName)) return 0;
    for (const RenameEntry& r : renames)
        if (!r.Old.empty()) Unlink(dfd, r.Old.c_str());
    return 1;
}

std::string PathIn(const char* dir, const std::string& name) {
    return std::string(dir) + "/" + name;
}

}  // namespace

int FinishInterruptedSaveAt(int dirFd, const char* dir, int report) {
    Image image;
    if (!ReadAt(dirFd, SaveIntentName, &image)) {
        if (errno == ENOENT) return 1;
        if (report)
            ReportError("unable to complete the interrupted save of '%s': %s",
                        PathIn(dir, SaveIntentName).c_str(), strerror(errno));
        return 0;
    }
    std::vector<RenameEntry> renames;
    if (!ParseIntent(image, &renames)) {
        // A save puts its record in place whole, so this one is none of ours
        // to follow; its temporary files go with it.
        if (!report) return 0;
        ReportWarning("'%s' is no whole intent record of a save: removed",
                      PathIn(dir, SaveIntentName).c_str());
        if (!Unlink(dirFd, SaveIntentName)) {
            ReportError("unable to remove '%s': %s", PathIn(dir, SaveIntentName).c_str(),
                        strerror(errno));
            return 0;
        }
        return 1;
    }
    if (!CompleteRenames(dirFd, renames)) {
        if (report)
            ReportError("unable to complete the interrupted save of '%s': %s", dir,
                        strerror(errno));
        return 0;
    }
    return 1;
}

namespace {

// The directory open for *at calls, under its lock unless this process holds
// it already (then, and where there are no locks, LockFd stays -1).
struct DirectoryHold {
    int Fd = -1;
    int LockFd = -1;
    ~DirectoryHold() {
        if (Fd >= 0 && Fd != LockFd) close(Fd);
        if (LockFd >= 0) close(LockFd);
    }
};

int HoldDirectory(const char* dir, unsigned waitMilliseconds, DirectoryHold* hold) {
    if (!HoldsGameDirectoryLock(dir)) {
        int locked = LockDirectory(dir, waitMilliseconds, &hold->LockFd);
        if (locked == 0) return 0;
    }
    hold->Fd =
        hold->LockFd >= 0 ? hold->LockFd : open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (hold->Fd < 0) {
        ReportError("unable to save to '%s': %s", dir, strerror(errno));
        return 0;
    }
    return 1;
}

}  // namespace

int CompleteInterruptedSave(const char* gameDir) {
    if (!gameDir) KIT_ASSERT_FAIL();
    DirectoryHold hold;
    if (!HoldDirectory(gameDir, DefaultSaveOptions.WaitMilliseconds, &hold)) return 0;
    if (!FinishInterruptedSaveAt(hold.Fd, gameDir, 1)) return 0;
    RemoveStaleTemporaries(hold.Fd);
    return 1;
}

// ---- The edit ------------------------------------------------------------------

namespace {

struct EditFile {
    LoadStepRow Step;
    std::string Path;
    std::string Name;
    int InRoot = 0;
    Image Read;  // the file as read at BeginGameEdit (or as last saved in place)
    Image Text;  // pconfig.src as edited, when Edited
    int Edited = 0;
    Image Built;  // GameEditImage's answer
    std::string SavedPath;
};

struct KindCopy {
    const RecordKind* Kind;
    uint32_t Extent;  // bytes of the stored record that its fields cover
    Image Pristine;   // RecordCount x Extent
};

}  // namespace

struct GameEdit {
    std::string GameDir;
    std::vector<EditFile> Files;
    std::vector<KindCopy> Kinds;
};

namespace {

uint32_t MemberExtent(const RecordKind& kind) {
    uint32_t extent = 0;
    for (uint16_t i = 0; i < kind.FieldCount; ++i) {
        const FieldDecl& f = kind.Fields[i];
        uint32_t end = f.Position + FieldMemorySize(f);
        if (FieldMemorySize(f) && end > extent) extent = end;
    }
    return extent;
}

void CopyRecords(KindCopy* copy) {
    const RecordKind& kind = *copy->Kind;
    copy->Pristine.assign(size_t{RecordCount(kind)} * copy->Extent, 0);
    for (uint32_t i = 0; i < RecordCount(kind); ++i) {
        const void* record = kind.Record(static_cast<uint16_t>(kind.First + i));
        if (record) memcpy(copy->Pristine.data() + size_t{i} * copy->Extent, record, copy->Extent);
    }
}

// Elements of a field as the codec moves them: a byte field is one.
uint32_t CodecElements(const FieldDecl& f) { return f.Kind == FIELD_BYTES ? 1 : f.Count; }

bool MembersZero(const RecordKind& kind, const unsigned char* record) {
    for (uint16_t i = 0; i < kind.FieldCount; ++i) {
        const FieldDecl& f = kind.Fields[i];
        for (uint32_t b = 0; b < FieldMemorySize(f); ++b)
            if (record[f.Position + b]) return false;
    }
    return true;
}

// Encodes the record's fields into `out` at their file places: every field
// when `whole`, else those whose encoding differs from the pristine record's.
void EncodeRecord(const KindCopy& copy, uint16_t fieldCount, uint16_t number,
                  const unsigned char* current, const unsigned char* pristine, int whole,
                  Image* out, int* changed) {
    const RecordKind& kind = *copy.Kind;
    std::vector<unsigned char> now, before;
    for (uint16_t fi = 0; fi < fieldCount; ++fi) {
        const FieldDecl& f = kind.Fields[fi];
        if (!FieldMemorySize(f)) continue;
        for (uint32_t e = 0; e < CodecElements(f); ++e) {
            const FieldDescriptor d = FieldElementDescriptor(f, e);
            const uint32_t width = FieldFileWidth(d);
            now.resize(width);
            before.resize(width);
            EncodeField(d, current, now.data());
            EncodeField(d, pristine, before.data());
            if (!whole && now == before) continue;
            const uint32_t at = FieldFileOffset(&kind, fi, number, e);
            if (memcmp(out->data() + at, now.data(), width) != 0) *changed = 1;
            memcpy(out->data() + at, now.data(), width);
        }
    }
}

// The file's bytes with the edits of its records encoded: 1 with `*out`, or
// 0 after the message (`report`) when a record cannot be placed.
int BuildImage(GameEdit* edit, EditFile* file, int report, Image* out) {
    *out = file->Edited ? file->Text : file->Read;
    for (const KindCopy& copy : edit->Kinds) {
        const RecordKind& kind = *copy.Kind;
        if (kind.Step != file->Step) continue;
        const size_t readSize = out->size();
        for (uint32_t i = 0; i < RecordCount(kind); ++i) {
            const uint16_t number = static_cast<uint16_t>(kind.First + i);
            const auto* current = static_cast<const unsigned char*>(kind.Record(number));
            const unsigned char* pristine = copy.Pristine.data() + size_t{i} * copy.Extent;
            if (!current || memcmp(current, pristine, copy.Extent) == 0) continue;
            const int filled = MembersZero(kind, pristine) && !MembersZero(kind, current);
            const uint32_t start = RecordFileOffset(&kind, number);
            const uint32_t end = (kind.Flags & RECORDS_BY_COLUMN) ? RecordsFileEnd(&kind)
                                                                  : start + kind.FileRecordSize;
            if (end > out->size()) {
                // Past a short file: added when the file ends where a record
                // of the kind would begin, with the records up to it written
                // whole; else there is no place for it.
                const bool boundary = !(kind.Flags & (RECORDS_BY_COLUMN | RECORDS_NESTED)) &&
                                      readSize >= kind.FileOffset && kind.FileRecordSize &&
                                      (readSize - kind.FileOffset) % kind.FileRecordSize == 0 &&
                                      start >= readSize;
                if (!boundary) {
                    if (report)
                        ReportError(
                            "unable to save '%s': %s %u lies past its end, which is not where a "
                            "record ends",
                            file->Path.c_str(), kind.Name, number);
                    return 0;
                }
                const size_t oldEnd = out->size();
                out->resize(end, 0);
                // The records between the old end and this one, as stored.
                for (uint32_t j = 0; j < i; ++j) {
                    const uint16_t between = static_cast<uint16_t>(kind.First + j);
                    if (RecordFileOffset(&kind, between) < oldEnd) continue;
                    const auto* stored = static_cast<const unsigned char*>(kind.Record(between));
                    int ignored = 0;
                    if (stored)
                        EncodeRecord(copy, kind.FieldCount, between, stored,
                                     copy.Pristine.data() + size_t{j} * copy.Extent, 1, out,
                                     &ignored);
                }
                int ignored = 0;
                EncodeRecord(copy, kind.FieldCount, number, current, pristine, 1, out, &ignored);
                continue;
            }
            int ignored = 0;
            EncodeRecord(copy, kind.FieldCount, number, current, pristine, filled, out, &ignored);
        }
    }
    return 1;
}

EditFile* FindFile(GameEdit* edit, LoadStepRow step) {
    for (EditFile& f : edit->Files)
        if (f.Step == step) return &f;
    return nullptr;
}

// The directory part of a path the kit formed as dir + "/" + name.
std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool SameDirectory(const std::string& a, const char* b) {
    if (a == b) return true;
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The name a file gets in a directory it is copied to: the one the loader
// would find there first, else the name it was found under.
std::string NameInTarget(int dfd, const EditFile& file) {
    const char* lower = LoadSteps[file.Step].File;
    if (Exists(dfd, lower)) return lower;
    std::string upper = lower;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (Exists(dfd, upper)) return upper;
    return file.Name;
}

const char* KindRefusal(mode_t mode) {
    if (S_ISLNK(mode)) return "it is a symbolic link";
    if (S_ISDIR(mode)) return strerror(EISDIR);
    return "not a regular file";
}

// One file of a save.
struct Planned {
    EditFile* File = nullptr;
    Image Bytes;
    std::string Name;  // in the directory written
    std::string Path;
    int Existed = 0;
    struct stat Old {};
    std::string Temp;
    std::string OldLink;  // a second name of the replaced file, for undoing
};

bool LinksUnsupported(int error) {
    return error == EPERM || error == EMLINK || error == ENOTSUP || error == EXDEV;
}

// NAME.bak: the replaced file's bytes, by a second name, else as a copy.
int MakeBackup(int dfd, const Planned& p, const char** why) {
    const std::string backup = p.Name + SaveBackupSuffix;
    if (!Unlink(dfd, backup.c_str())) return 0;
    if (Link(dfd, p.Name.c_str(), backup.c_str())) return 1;
    if (!LinksUnsupported(errno)) return 0;
    Image old;
    if (!ReadAt(dfd, p.Name.c_str(), &old)) return 0;
    std::string temp = WriteTemporary(dfd, backup, old.data(), old.size(), &p.Old, why);
    if (temp.empty()) return 0;
    if (Rename(dfd, temp.c_str(), backup.c_str())) return 1;
    const int saved = errno;
    unlinkat(dfd, temp.c_str(), 0);
    errno = saved;
    return 0;
}

// A second name for the file being replaced; "" where the file system has
// no second names (the save then cannot be undone once it has begun).
int MakeOldLink(int dfd, Planned* p) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        char letters[kTemporaryLetters];
        RandomLetters(letters);
        std::string name = p->Name + SaveTemporaryMark + std::string(letters, kTemporaryLetters);
        if (Link(dfd, p->Name.c_str(), name.c_str())) {
            p->OldLink = name;
            return 1;
        }
        if (errno == EEXIST) continue;
        return LinksUnsupported(errno);
    }
    return 0;
}

// Drops what a save that did not happen made.
void RemoveMade(int dfd, const std::vector<Planned>& plan) {
    for (const Planned& p : plan) {
        if (!p.Temp.empty()) unlinkat(dfd, p.Temp.c_str(), 0);
        if (!p.OldLink.empty()) unlinkat(dfd, p.OldLink.c_str(), 0);
    }
}

// Puts the first `done` files back after a failure among the renames; 1 when
// the directory holds the old files and no intent record again. Each step
// leaves a state the intent record still completes, so a run cut short here
// ends with all new files.
int Undo(int dfd, std::vector<Planned>& plan, size_t done) {
    for (size_t j = done; j-- > 0;) {
        const Planned& p = plan[j];
        if (p.Existed && p.OldLink.empty()) return 0;
        if (!Rename(dfd, p.Name.c_str(), p.Temp.c_str())) return 0;
        if (p.Existed && !Rename(dfd, p.OldLink.c_str(), p.Name.c_str())) return 0;
        plan[j].OldLink.clear();
    }
    if (!SyncDirectory(dfd) || !Unlink(dfd, SaveIntentName)) return 0;
    RemoveMade(dfd, plan);
    return 1;
}

// A file-size limit shows as a failed write, not the end of the process;
// the caller's handler is put back afterwards.
struct FileSizeSignalIgnored {
    struct sigaction Old {};
    int Saved = 0;
    FileSizeSignalIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        Saved = sigaction(SIGXFSZ, &ignore, &Old) == 0;
    }
    ~FileSizeSignalIgnored() {
        if (Saved) sigaction(SIGXFSZ, &Old, nullptr);
    }
};

int Save(GameEdit* edit, const SaveOptions& options) {
    const FileSizeSignalIgnored noSignal;
    const bool inPlace = options.ToDirectory == nullptr;
    const char* target = inPlace ? edit->GameDir.c_str() : options.ToDirectory;
    std::vector<Planned> plan;
    for (EditFile& f : edit->Files) {
        Planned p;
        p.File = &f;
        if (!BuildImage(edit, &f, 1, &p.Bytes)) return 0;
        if (inPlace && p.Bytes == f.Read) continue;
        if (inPlace && f.InRoot) {
            ReportError(
                "unable to save '%s': it lies in the root directory, which other games share; "
                "save a copy of the game to a directory of its own instead",
                f.Path.c_str());
            return 0;
        }
        plan.push_back(std::move(p));
    }
    if (plan.empty()) return 1;

    DirectoryHold hold;
    if (!HoldDirectory(target, options.WaitMilliseconds, &hold)) return 0;
    const int dfd = hold.Fd;
    if (!FinishInterruptedSaveAt(dfd, target, 1)) return 0;
    RemoveStaleTemporaries(dfd);

    const bool intoGame = !inPlace && SameDirectory(target, edit->GameDir.c_str());
    auto refuse = [](const std::string& path, const char* why) {
        ReportError("unable to save '%s': %s", path.c_str(), why);
        return 0;
    };
    for (Planned& p : plan) {
        p.Name = inPlace ? p.File->Name : NameInTarget(dfd, *p.File);
        p.Path = PathIn(target, p.Name);
        if (fstatat(dfd, p.Name.c_str(), &p.Old, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISREG(p.Old.st_mode)) return refuse(p.Path, KindRefusal(p.Old.st_mode));
            p.Existed = 1;
        } else if (errno != ENOENT) {
            return refuse(p.Path, strerror(errno));
        }
        // Into the game's own directory a copy is checked as a save in place.
        if (inPlace || (intoGame && !p.File->InRoot && p.Name == p.File->Name)) {
            Image now;
            if (!p.Existed || !ReadAt(dfd, p.Name.c_str(), &now) || now != p.File->Read)
                return refuse(p.Path, "it changed since it was loaded");
        }
        if (options.Backup && p.Existed) {
            struct stat st {};
            const std::string backup = p.Name + SaveBackupSuffix;
            if (fstatat(dfd, backup.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
                return refuse(p.Path + SaveBackupSuffix, KindRefusal(st.st_mode));
        }
    }

    // Until the intent record is in place a failure only removes what was made.
    auto fail = [&](const std::string& path, const char* why) {
        ReportError("unable to save '%s': %s", path.c_str(), why);
        RemoveMade(dfd, plan);
        return 0;
    };
    for (Planned& p : plan) {
        const char* why = nullptr;
        p.Temp = WriteTemporary(dfd, p.Name, p.Bytes.data(), p.Bytes.size(),
                                p.Existed ? &p.Old : nullptr, &why);
        if (p.Temp.empty()) return fail(p.Path, why ? why : strerror(errno));
    }
    for (Planned& p : plan) {
        if (!p.Existed) continue;
        const char* why = nullptr;
        if (options.Backup && !MakeBackup(dfd, p, &why))
            return fail(p.Path + SaveBackupSuffix, why ? why : strerror(errno));
        if (!MakeOldLink(dfd, &p)) return fail(p.Path, strerror(errno));
    }
    std::vector<RenameEntry> renames;
    renames.reserve(plan.size());
    for (const Planned& p : plan) renames.push_back(RenameEntry{p.Temp, p.Name, p.OldLink});
    const std::string text = IntentText(renames);
    const std::string intentPath = PathIn(target, SaveIntentName);
    {
        const char* why = nullptr;
        std::string temp =
            WriteTemporary(dfd, SaveIntentName, reinterpret_cast<const unsigned char*>(text.data()),
                           text.size(), nullptr, &why);
        if (temp.empty()) return fail(intentPath, why ? why : strerror(errno));
        if (!Rename(dfd, temp.c_str(), SaveIntentName)) {
            const int saved = errno;
            unlinkat(dfd, temp.c_str(), 0);
            return fail(intentPath, strerror(saved));
        }
    }
    // From here the intent record decides: undone on a failure, else
    // completed by whoever comes next.
    auto failInRenames = [&](const std::string& path, int error, size_t done) {
        if (Undo(dfd, plan, done)) {
            ReportError("unable to save '%s': %s", path.c_str(), strerror(error));
        } else {
            ReportError(
                "unable to save '%s': %s; the files could not be put back (%s), the next save "
                "or load of the game completes the save",
                path.c_str(), strerror(error), strerror(errno));
        }
        return 0;
    };
    if (!SyncDirectory(dfd)) return failInRenames(target, errno, 0);
    for (size_t k = 0; k < plan.size(); ++k) {
        if (!Rename(dfd, plan[k].Temp.c_str(), plan[k].Name.c_str()))
            return failInRenames(plan[k].Path, errno, k);
    }
    if (!SyncDirectory(dfd)) return failInRenames(target, errno, plan.size());
    // Every file is new now; what is left is tidying.
    if (!Unlink(dfd, SaveIntentName)) {
        ReportWarning("unable to remove '%s': %s; the next save removes it", intentPath.c_str(),
                      strerror(errno));
    } else {
        for (const Planned& p : plan)
            if (!p.OldLink.empty()) Unlink(dfd, p.OldLink.c_str());
    }
    for (Planned& p : plan) {
        p.File->SavedPath = p.Path;
        if (!inPlace) continue;
        p.File->Read = std::move(p.Bytes);
        p.File->Text.clear();
        p.File->Edited = 0;
    }
    if (inPlace)
        for (KindCopy& copy : edit->Kinds) CopyRecords(&copy);
    return 1;
}

// Completes a save cut short before the load's files are taken; 0 when there
// was one (the load read a mix) or the game cannot be locked.
int NoSaveLeftUnfinished() {
    DirectoryHold hold;
    if (!HoldDirectory(GameDirectory, DefaultSaveOptions.WaitMilliseconds, &hold)) return 0;
    const bool interrupted = Exists(hold.Fd, SaveIntentName);
    if (!FinishInterruptedSaveAt(hold.Fd, GameDirectory, 1)) return 0;
    RemoveStaleTemporaries(hold.Fd);
    if (!interrupted) return 1;
    ReportError("'%s' held a save cut short, now completed: load the game again", GameDirectory);
    return 0;
}

GameEdit* Begin() {
    if (!NoSaveLeftUnfinished()) return nullptr;
    // Owned until whole: a failed allocation on the way must not leak it.
    auto owned = std::make_unique<GameEdit>();
    GameEdit* edit = owned.get();
    edit->GameDir = GameDirectory;
    for (const LoadStep& step : LoadSteps) {
        if (!LoadStepApplies(step) || FindLoadStepFile(step) != LOAD_FILE_PRESENT) continue;
        const FoundGameFile found = LastFoundGameFile(step.File);
        if (!found.Found) continue;
        EditFile file;
        file.Step = step.Row;
        file.Path = found.Path;
        size_t slash = file.Path.rfind('/');
        file.Name = slash == std::string::npos ? file.Path : file.Path.substr(slash + 1);
        file.InRoot = !SameDirectory(DirectoryOf(file.Path), GameDirectory);
        // Read as the loader read it, through a link too (a save in place
        // refuses one).
        int fd = open(file.Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0 || !ReadOpen(fd, &file.Read)) {
            ReportError("unable to read '%s': %s", file.Path.c_str(), strerror(errno));
            return nullptr;
        }
        edit->Files.push_back(std::move(file));
    }
    for (const RecordKind& kind : RecordKinds()) {
        if (!FindFile(edit, static_cast<LoadStepRow>(kind.Step))) continue;
        KindCopy copy{&kind, MemberExtent(kind), {}};
        CopyRecords(&copy);
        edit->Kinds.push_back(std::move(copy));
    }
    return owned.release();
}

void ReportOutOfMemory() { ReportError("unable to save: out of memory"); }

}  // namespace

GameEdit* BeginGameEdit() {
    try {
        return Begin();
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory();
        return nullptr;
    }
}

void EndGameEdit(GameEdit* edit) { delete edit; }

int SaveGameEdit(GameEdit* edit, const SaveOptions* options) {
    if (!edit) KIT_ASSERT_FAIL();
    try {
        return Save(edit, options ? *options : DefaultSaveOptions);
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory();
        return 0;
    }
}

int SetConfigParameterText(GameEdit* edit, const char* name, const char* value) {
    if (!edit || !name || !value) KIT_ASSERT_FAIL();
    EditFile* file = FindFile(edit, LOAD_STEP_PCONFIG);
    if (!file) {
        ReportError("unable to set '%s': the game has no %s", name,
                    LoadSteps[LOAD_STEP_PCONFIG].File);
        return 0;
    }
    const Image& base = file->Edited ? file->Text : file->Read;
    ConfigImageEdit made{};
    char why[512];
    if (!EditConfigImage(reinterpret_cast<const char*>(base.data()), base.size(), name, value,
                         &made, why, sizeof why)) {
        ReportError("unable to set '%s': %s", name, why);
        return 0;
    }
    try {
        file->Text.assign(made.Image, made.Image + made.Size);
        file->Edited = 1;
    } catch (const std::bad_alloc&) {
        FreeConfigImageEdit(&made);
        ReportOutOfMemory();
        return 0;
    }
    FreeConfigImageEdit(&made);
    return 1;
}

int GameEditFileCount(const GameEdit* edit) {
    return edit ? static_cast<int>(edit->Files.size()) : 0;
}

int GetGameEditFile(GameEdit* edit, int index, GameEditFile* file) {
    if (!edit || !file || index < 0 || index >= GameEditFileCount(edit)) return 0;
    EditFile& f = edit->Files[static_cast<size_t>(index)];
    int changed = 1;
    try {
        Image built;
        if (BuildImage(edit, &f, 0, &built)) changed = built != f.Read;
    } catch (const std::bad_alloc&) {}
    *file = GameEditFile{f.Step,        f.Path.c_str(), f.Name.c_str(),     f.InRoot,
                         f.Read.size(), changed,        f.SavedPath.c_str()};
    return 1;
}

const unsigned char* GameEditImage(GameEdit* edit, LoadStepRow step, size_t* size) {
    if (!edit || !size) KIT_ASSERT_FAIL();
    *size = 0;
    EditFile* f = FindFile(edit, step);
    if (!f) return nullptr;
    try {
        if (!BuildImage(edit, f, 1, &f->Built)) return nullptr;
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory();
        return nullptr;
    }
    *size = f->Built.size();
    // An empty file still has an answer that is not null.
    static const unsigned char kNothing = 0;
    return f->Built.empty() ? &kNothing : f->Built.data();
}

#ifdef HOSTKIT_TESTING
void SetSaveFaultForTesting(unsigned long step, SaveFault fault, int error) {
    FaultAt = step;
    FaultKind = fault;
    FaultError = error;
    StepsCounted = 0;
    Tracing = 1;
    Trace.clear();
}

unsigned long SaveStepsForTesting() { return StepsCounted; }

const char* SaveTraceForTesting() { return Trace.c_str(); }

void SetNoSecondNamesForTesting(int on) { NoSecondNames = on; }
#endif

}  // namespace hostkit
