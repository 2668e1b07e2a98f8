/// @file
/// Opening the game's files, and two text helpers for the line readers.
///
/// OpenGameFile searches the game directory and/or the root directory, each
/// first with the name as given and then with the name in capitals; a file
/// found nowhere is fatal unless FO_OPTIONAL is given. CreateGameFile opens
/// for writing in exactly one directory; failure is always fatal. The caller
/// owns the returned stream and closes it with fclose (or CloseGameFile).
///
/// Only regular files are opened: a FIFO, socket, device or directory in a
/// file's place is refused at once, never waited on (fatal for a required
/// file, a warning and no stream for an optional one). A created file is not
/// truncated when opened: it is written from the start and cut at the length
/// written when it is closed or when the process ends, however it ends.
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
};

// ---- File access -----------------------------------------------------------
/// An input stream, or null (only with FO_OPTIONAL).
FILE* OpenGameFile(const char* name, int flags);
/// An output stream; never null.
FILE* CreateGameFile(const char* name, int flags);
/// Flushes and closes a stream of either; 1 when everything written reached
/// the file, 0 after a failed write, flush, cut or close, reported as
/// "unable to write '%s': %s" (ReportOutputFailure). Closing LogFile unsets it.
int CloseGameFile(FILE* stream);
/// Part of the restart after a fatal end: closes every stream of OpenGameFile
/// still open (a loader's, cut short). Streams of CreateGameFile are left to
/// their owner.
void CloseGameFilesAfterFatalEnd();

// ---- Text helpers (white space: space and bytes 9 to 13) -------------------
/// First non-blank character of `text`, or null when it is empty or all blank.
char* SkipBlanks(char* text);
/// Removes trailing white space in place.
void TrimTrailingBlanks(char* text);

}  // namespace hostkit
