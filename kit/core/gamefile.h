/// @file
/// Opening the game's files, and two text helpers for the line readers.
///
/// OpenGameFile searches the game directory and/or the root directory, each
/// first with the name as given and then with the name in capitals; a file
/// found nowhere is fatal unless FO_OPTIONAL is given. CreateGameFile opens
/// for writing in exactly one directory; failure is always fatal. The caller
/// owns the returned stream and closes it with fclose (or CloseGameFile).
///
/// An input whose path is not a regular file (a directory, FIFO, socket or
/// device) is found like any file, as opening a directory for reading
/// succeeds, but is never opened itself: its stream is a stand-in whose every
/// read fails at once (errno EISDIR for a directory, EAGAIN for a FIFO or
/// socket, ENODEV for a device), so each loader takes its own read-error path
/// and nothing is waited on or consumed. The search stops there as at any
/// file. An output must be a regular file, and is never written through a
/// symbolic link unless FO_FOLLOWLINK asks for it. A created
/// file is cut to its first byte when opened (nothing of an older file
/// survives but that byte, which the first write replaces), written from the
/// start and cut at the length written when it is closed or when the process
/// ends, however it ends.
///
/// LockGameDirectory keeps two runs of a tool on one game apart.
#pragma once

#include <cstdio>

namespace hostkit {

///@{
/// Directories of the game's own files and of the shared specification files;
/// "." until the application sets them. Used as given: path = dir + "/" + name.
/// The kit keeps the pointer, not a copy.
extern const char* GameDirectory;
extern const char* RootDirectory;
///@}

/// When set, loaders of optional host files announce a missing file.
extern int WarnMissingOptionalFiles;

/// Open flags; the values are part of the interface.
enum : int {
    FO_GAMEDIR = 0x01,
    FO_ROOTDIR = 0x02,
    FO_EITHERDIR = 0x04,
    FO_APPEND = 0x20,
    FO_TEXT = 0x40,
    FO_OPTIONAL = 0x80,
    /// CreateGameFile: follow a symbolic link at the name (else refused).
    FO_FOLLOWLINK = 0x100,
};

// ---- File access -----------------------------------------------------------
/// An input stream, or null (only with FO_OPTIONAL).
FILE* OpenGameFile(const char* name, int flags);
/// An output stream; never null. A symbolic link at the name is fatal ("unable
/// to open '%s' for writing: it is a symbolic link") unless FO_FOLLOWLINK.
FILE* CreateGameFile(const char* name, int flags);
/// 1 when `stream`, from OpenGameFile, is the stand-in for something that is
/// not a regular file (every read of it fails), else 0.
int IsNonRegularGameFile(FILE* stream);
/// Flushes and closes a stream of either; 1 when everything written reached
/// the file, 0 after a failed write, flush, cut or close, reported as
/// "unable to write '%s': %s" (ReportOutputFailure). Closing LogFile unsets it.
int CloseGameFile(FILE* stream);
/// Why CreateGameFile would refuse the file at `path` (a full path), asked
/// without creating or changing anything: null when it would open, else the
/// reason its fatal message gives ("it is a symbolic link", "not a regular
/// file", or the system's text such as "Is a directory"). FO_FOLLOWLINK in
/// `flags` follows a link as CreateGameFile then does.
const char* GameFileWriteRefusal(const char* path, int flags);
/// Why `dir` cannot serve as a game or root directory, asked before a load so
/// that the message names the directory and not the first file looked for in
/// it: null when it is a directory that can be searched (files are opened by
/// name, so it need not be listable, as for a load), else the system's text ("No such file or
/// directory", "Not a directory", "Permission denied", "Too many levels of symbolic links", ...).
const char* DirectoryProblem(const char* dir);
/// What an OpenGameFile call found, for a tool that reports on the file a
/// loader read without opening it again.
struct FoundGameFile {
    int Found;       ///< 1 when that call returned a stream; 0 when it found nothing
    int Regular;     ///< 1 for a regular file, 0 for the stand-in for something else
    long long Size;  ///< a regular file's size when it was opened, else 0
    char Path[256];  ///< the path found, or ""
};
/// What the latest OpenGameFile call found when it asked for `name` (case
/// ignored); all 0 when it asked for another name, or before the first call.
FoundGameFile LastFoundGameFile(const char* name);
/// Part of the restart after a fatal end: closes every stream of OpenGameFile
/// still open (a loader's, cut short) and releases the game directory's lock.
/// Streams of CreateGameFile are left to their owner.
void CloseGameFilesAfterFatalEnd();

// ---- One run at a time -----------------------------------------------------
/// Takes the advisory lock (flock) of GameDirectory itself, waiting up to
/// `waitMilliseconds` while another process holds it. Take it before the
/// first CreateGameFile: the directory exists before any output does and
/// stays what it is however the outputs are cut. 1 when the lock is held, or
/// when the directory cannot be opened or its file system has no such locks
/// (the run goes on unlocked); 0 after "unable to lock '%s': in use by
/// another run" when the wait ran out. Held until UnlockGameDirectory, the
/// next LockGameDirectory, the restart after a fatal end or the process end.
int LockGameDirectory(unsigned waitMilliseconds);
/// Releases the lock of LockGameDirectory, if held.
void UnlockGameDirectory();
/// The same lock of any directory `dir`, for a tool that writes one, waiting
/// as LockGameDirectory does: 1 with the locked descriptor in `*descriptor`
/// (closing it releases the lock); -1 with `*descriptor` -1 when the
/// directory cannot be opened or has no such locks; 0 after "unable to lock
/// '%s': in use by another run".
int LockDirectory(const char* dir, unsigned waitMilliseconds, int* descriptor);
/// 1 when this process holds LockGameDirectory's lock of `dir` (a second
/// lock of it would wait on the first).
int HoldsGameDirectoryLock(const char* dir);
/// Completes a save of `dir`, open as `dirFd` and locked, that was cut short
/// (kit/ext/save.h); nothing but one failed open when none was. `report`: 1
/// to report a failure, 0 to stay silent. 1 when no unfinished save is left.
int FinishInterruptedSaveAt(int dirFd, const char* dir, int report);

// ---- Text helpers (white space: space and bytes 9 to 13) -------------------
/// First non-blank character of `text`, or null when it is empty or all blank.
char* SkipBlanks(char* text);
/// Removes trailing white space in place.
void TrimTrailingBlanks(char* text);

}  // namespace hostkit
