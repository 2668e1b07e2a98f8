/// @file
/// Saving a loaded game: every file the load read written back byte-exact,
/// with only the bytes of edited fields changed, all files or none.
///
/// After a load, BeginGameEdit takes each loaded file's bytes (its image) and
/// a copy of every stored record as loaded. A tool then changes the kit's
/// stored records (through the registry of record kinds, kit/data/records.h)
/// or pconfig.src (SetConfigParameterText), and SaveGameEdit writes: each
/// record is compared with its copy, the fields whose file bytes would change
/// are encoded into the image, and the files whose image changed are written.
/// A slot that was all zero when loaded and holds something now is written
/// whole. Bytes the kit does not name stay as read.
///
/// The GameEdit owns its memory and outlives kit restarts: a tool that keeps
/// the records elsewhere (the Python module) puts them back into the kit
/// before it saves.
///
/// A save in place replaces the game directory's files; with ToDirectory
/// every loaded file is written into that directory instead (a copy of the
/// game, byte-exact where nothing changed). Either way:
///   - it runs under the directory's lock (LockGameDirectory's, waiting as
///     navrank does; not taken again when this process holds it);
///   - a file is refused when a symbolic link, directory, FIFO, socket or
///     device stands at its name, and in place when its bytes are no longer
///     those read at BeginGameEdit ("changed since it was loaded");
///   - files found in the root directory are shared by other games and are
///     never written in place (use ToDirectory);
///   - each new file is written to NAME.tmp-XXXXXX in the same directory and
///     synced, with the old file's mode and owner; the old file is kept as
///     NAME.bak (a hard link, else a copy) unless Backup is 0; an intent
///     record (hostkit-save.intent) lists the renames; then the renames, the
///     directory synced, the intent record removed;
///   - a failure reports why (ReportError) and leaves every old file; a save
///     cut short (the process killed) is completed by the next save, the next
///     BeginGameEdit or the next LockGameDirectory of the game, so the game
///     holds all old or all new files.
/// Results are 1/0 with the reason in the kit's messages; nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../data/loadseq.h"

namespace hostkit {

/// How SaveGameEdit writes.
struct SaveOptions {
    /// Null: in place. Else the directory every loaded file is written into.
    const char* ToDirectory;
    /// 1: the replaced file is kept as NAME.bak beside it; 0: no backup.
    int Backup;
    /// How long to wait while another run holds the directory's lock.
    unsigned WaitMilliseconds;
};

/// In place, with backups, waiting as long as navrank does.
inline constexpr SaveOptions DefaultSaveOptions = {nullptr, 1, 3000};

/// The loaded game's files as read at BeginGameEdit, and its records as loaded.
struct GameEdit;

/// After a load (LoadGlobalData and LoadGameData): the files the load read,
/// from the directory it found each in, and a copy of every stored record.
/// Completes an interrupted save of the game first (then the kit's records
/// are older than the files: load again). Null after "unable to read '%s': %s"
/// or "'%s' was saved only in part before this load; load the game again".
GameEdit* BeginGameEdit();
/// Releases the edit; null is ignored.
void EndGameEdit(GameEdit* edit);

/// Writes the edited files (see the file comment); `options` null: the
/// defaults. 1 when written (or nothing changed in place); 0 after an error
/// message, with every old file left. After a save in place the edit's images
/// and record copies are the new files', so edits may go on and be saved again.
int SaveGameEdit(GameEdit* edit, const SaveOptions* options);

/// Sets pconfig.src's parameter `name` to `value` in the edit's image of the
/// file (one line replaced or added, every other byte kept); written by the
/// next SaveGameEdit. 1 when done; 0 after an error message (unknown
/// parameter, refused value, no pconfig.src in the edit).
int SetConfigParameterText(GameEdit* edit, const char* name, const char* value);

/// Completes the renames of a whole intent record left in `gameDir` by a save
/// that was cut short, or, when there is none, removes the temporary files a
/// save left; takes and releases the directory's lock (waiting as navrank
/// does) unless this process holds it. 1 when the directory holds no
/// unfinished save afterwards; 0 after an error message.
int CompleteInterruptedSave(const char* gameDir);

// ---- What an edit holds ----------------------------------------------------
/// One file of an edit.
struct GameEditFile {
    LoadStepRow Step;       ///< the load table row of the file
    const char* Path;       ///< where it was read: directory + "/" + name as found
    const char* Name;       ///< the name as found (pdata.hst or PDATA.HST)
    int InRoot;             ///< 1 when found in the root directory, not the game's
    size_t Size;            ///< bytes read at BeginGameEdit
    int Changed;            ///< 1 when the records or text differ from the file now
    const char* SavedPath;  ///< where the last SaveGameEdit wrote it, or ""
};
/// Files of the edit.
int GameEditFileCount(const GameEdit* edit);
/// File `index` (0 to count - 1) into `*file`; its texts live as long as the
/// edit. 0 for an index outside.
int GetGameEditFile(GameEdit* edit, int index, GameEditFile* file);
/// The bytes the file of `step` would be written with now (the image read at
/// BeginGameEdit with the edits encoded), `*size` bytes, valid until the next
/// call on the edit; null when the edit has no such file or an edit cannot be
/// encoded (after an error message).
const unsigned char* GameEditImage(GameEdit* edit, LoadStepRow step, size_t* size);

/// Name of the intent record in a directory being saved.
inline constexpr const char* SaveIntentName = "hostkit-save.intent";
/// What follows a file's name in the name of its temporary file, before six
/// letters or digits.
inline constexpr const char* SaveTemporaryMark = ".tmp-";
/// What follows a file's name in the name of its backup.
inline constexpr const char* SaveBackupSuffix = ".bak";

}  // namespace hostkit
