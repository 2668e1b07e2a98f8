// Saving what was loaded, on the sample game with one file changed as the
// input says (byte 0 picks the file; byte 1 removes it (0), cuts the
// original at the length in bytes 2 and 3 (1) or replaces it with the rest):
// a game that loads saves into another directory byte for byte; then an edit
// chosen from the input's last bytes (a kind, a record, a declared field, a
// value it accepts) saves, the copy holds the value's bytes in that field and
// differs from the game nowhere else, and when it loads it reads the value
// back; saved in place with nothing edited, nothing in the game changes. A
// fatal end after the load, a difference, a write to the game or a value that
// does not come back is a finding.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/harness.h"
#include "kit/core/fields.h"
#include "kit/core/gamefile.h"
#include "kit/data/loadseq.h"
#include "kit/data/records.h"
#include "kit/ext/save.h"

using namespace hostkit;

namespace {

std::string CopyDir;  // the game saved as loaded
std::string EditDir;  // the game saved with the edit

[[noreturn]] void Finding(const char* what, const char* detail = "") {
    fprintf(stderr, "==fuzz finding== %s %s\n", what, detail);
    fflush(stderr);
    abort();
}

void EmptyDir(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) Finding("cannot open", dir.c_str());
    while (dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        unlink((dir + "/" + e->d_name).c_str());
    }
    closedir(d);
}

// Every entry of the directory with its size, inode and time of change.
std::string Listing(const std::string& dir) {
    std::string list;
    DIR* d = opendir(dir.c_str());
    if (!d) Finding("cannot open", dir.c_str());
    while (dirent* e = readdir(d)) {
        struct stat st {};
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) continue;
        char line[512];
        snprintf(line, sizeof line, "%s %lld %llu %lld.%09ld\n", e->d_name,
                 static_cast<long long>(st.st_size), static_cast<unsigned long long>(st.st_ino),
                 static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
        list += line;
    }
    closedir(d);
    return list;
}

bool ReadFile(const std::string& path, std::string* bytes) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    bytes->clear();
    char block[8192];
    for (size_t n; (n = fread(block, 1, sizeof block, f)) > 0;) bytes->append(block, n);
    fclose(f);
    return true;
}

// The edit of this input, kept in fixed storage: a fatal end inside the kit
// leaves by longjmp, past any destructor.
struct Edit {
    const RecordKind* Kind;
    uint16_t Field;
    uint16_t Number;
    uint32_t Element;
    int64_t Value;
    char Text[64];
    int WasEmpty;  // every member 0 as loaded: a slot the save writes whole
    int Saved;     // 1: written; 0: refused
};
Edit TheEdit;

const char* Describe(const Edit& e) {
    static char text[256];
    snprintf(text, sizeof text, "%s %u %s[%u] = %lld '%s'", e.Kind->Name, e.Number,
             e.Kind->Fields[e.Field].Name, e.Element, static_cast<long long>(e.Value), e.Text);
    return text;
}

// Input bytes from the end: the edit's choices.
struct Choices {
    const uint8_t* Data;
    size_t Size;
    size_t Used = 0;
    uint32_t Next() {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            ++Used;
            v = v << 8 | (Used <= Size ? Data[Size - Used] : 0u);
        }
        return v;
    }
};

bool Editable(const FieldDecl& f) {
    return !(f.Flags & (FIELD_READ_ONLY | FIELD_NO_MEMBER)) && f.Meaning != MEANING_RECORDS;
}

// Picks and makes the edit in the kit's records; false when the input's
// choice has nothing to edit.
bool MakeEdit(GameEdit* edit, Choices& in) {
    const auto kinds = RecordKinds();
    const RecordKind& kind = kinds[in.Next() % kinds.size()];
    // Only a file the load read is saved.
    bool loaded = false;
    GameEditFile file{};
    for (int i = 0; i < GameEditFileCount(edit); ++i)
        loaded = loaded || (GetGameEditFile(edit, i, &file) && file.Step == kind.Step);
    if (!loaded) return false;
    uint16_t fields[256];
    uint16_t n = 0;
    for (uint16_t f = 0; f < kind.FieldCount && n < 256; ++f)
        if (Editable(kind.Fields[f])) fields[n++] = f;
    if (n == 0) return false;
    Edit& e = TheEdit;
    e = Edit{&kind,
             fields[in.Next() % n],
             static_cast<uint16_t>(kind.First + in.Next() % RecordCount(kind)),
             0,
             0,
             {},
             1,
             0};
    const FieldDecl& f = kind.Fields[e.Field];
    void* record = kind.Record(e.Number);
    if (!record) Finding("no stored record for", kind.Name);
    for (uint16_t k = 0; k < kind.FieldCount; ++k)
        for (uint32_t i = 0; i < FieldElements(kind.Fields[k]); ++i)
            e.WasEmpty = e.WasEmpty && FieldElement(kind.Fields[k], record, i) == 0;
    if (IsTextField(f)) {
        const uint32_t length = 1 + in.Next() % (f.Count < 63 ? f.Count : 63);
        for (uint32_t k = 0; k < length; ++k) e.Text[k] = static_cast<char>('A' + in.Next() % 26);
        char now[256];
        FieldTextUtf8(f, record, now, sizeof now);
        if (strcmp(now, e.Text) == 0) return false;  // no change: the copy's case
        char why[160];
        if (!StoreFieldTextUtf8(f, record, e.Text, why, sizeof why)) Finding("text refused:", why);
        return true;
    }
    e.Element = in.Next() % FieldElements(f);
    if (f.Meaning == MEANING_ENUM) {
        e.Value = f.Names[in.Next() % f.NameCount].Value;
    } else {
        const uint64_t span = static_cast<uint64_t>(f.High - f.Low) + 1;
        e.Value = f.Low + static_cast<int64_t>((uint64_t{in.Next()} << 32 | in.Next()) % span);
    }
    char why[160];
    if (!CheckFieldElement(f, e.Value, why, sizeof why)) Finding("declared value refused:", why);
    if (FieldElement(f, record, e.Element) == e.Value) return false;
    StoreFieldElement(f, record, e.Element, e.Value);
    return true;
}

// The file bytes the edit's element must hold: little-endian at the field's
// width, a text padded with blanks.
std::string EditBytes(const Edit& e) {
    const FieldDecl& f = e.Kind->Fields[e.Field];
    std::string bytes;
    if (IsTextField(f)) {
        bytes = e.Text;
        bytes.resize(f.Count, ' ');
        return bytes;
    }
    const auto v = static_cast<uint64_t>(e.Value);
    for (uint32_t k = 0; k < FieldElementFileWidth(f); ++k)
        bytes += static_cast<char>(v >> (8 * k));
    return bytes;
}

// Every file saved into `dir` is the game's file of that name; with the edit,
// its file holds the edit's bytes at its field and differs nowhere else (a
// slot empty as loaded is written whole: its other bytes 0).
void CompareWithGame(const std::string& dir, const Edit* edit) {
    const char* edited = edit ? LoadSteps[edit->Kind->Step].File : nullptr;
    const uint32_t from =
        edit ? FieldFileOffset(edit->Kind, edit->Field, edit->Number, edit->Element) : 0;
    const std::string want = edit ? EditBytes(*edit) : std::string();
    const bool whole = edit && edit->WasEmpty && !(edit->Kind->Flags & RECORDS_BY_COLUMN);
    const size_t low = whole ? RecordFileOffset(edit->Kind, edit->Number) : from;
    const size_t high = whole ? low + edit->Kind->FileRecordSize : from + want.size();
    DIR* d = opendir(dir.c_str());
    if (!d) Finding("cannot open", dir.c_str());
    std::string saved, original;
    int seen = 0;
    while (dirent* entry = readdir(d)) {
        if (entry->d_name[0] == '.') continue;
        if (!ReadFile(dir + "/" + entry->d_name, &saved)) Finding("cannot read", entry->d_name);
        if (!ReadFile(FuzzGameDir() + "/" + entry->d_name, &original))
            Finding("saved a file the game lacks:", entry->d_name);
        const bool isEdited = edited && strcmp(entry->d_name, edited) == 0;
        seen += isEdited;
        // A file too short for the edited record grows to hold it (the
        // records between written as stored).
        const bool grows = isEdited && original.size() < high && saved.size() >= high;
        if (saved.size() != original.size() && !grows)
            Finding("saved with another size:", entry->d_name);
        if (saved.size() < high && isEdited) Finding("no room for the edit:", Describe(*edit));
        for (size_t k = 0; k < original.size(); ++k) {
            if (saved[k] == original[k] || (isEdited && k >= low && k < high)) continue;
            Finding(edit ? Describe(*edit) : "no edit: a byte changed in", entry->d_name);
        }
        if (!isEdited) continue;
        if (saved.compare(from, want.size(), want) != 0)
            Finding("the edit's bytes are not its value:", Describe(*edit));
        for (size_t k = low; k < high; ++k)
            if ((k < from || k >= from + want.size()) && saved[k] != 0)
                Finding("a slot written whole kept a byte:", Describe(*edit));
    }
    closedir(d);
    if (edited && !seen) Finding("the edited file was not saved:", edited);
}

int Loaded() { return LoadGlobalData() == 1 && LoadGameData() == 1; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSetUp();
    for (std::string* dir : {&CopyDir, &EditDir}) {
        *dir = FuzzGameDir() + (dir == &CopyDir ? "-copy" : "-edit");
        if (mkdir(dir->c_str(), 0777) != 0) Finding("cannot make", dir->c_str());
    }
    atexit([] {
        for (const std::string* dir : {&CopyDir, &EditDir}) {
            EmptyDir(*dir);
            rmdir(dir->c_str());
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!ChangeGameFileFromInput(data, size)) return 0;
    EmptyDir(CopyDir);
    EmptyDir(EditDir);
    const std::string before = Listing(FuzzGameDir());
    static int stage;
    static int edited;
    stage = 0;
    edited = 0;
    Choices choices{data, size};
    const int returned = RunInKit([&choices] {
        if (!Loaded()) return;
        stage = 1;
        GameEdit* e = BeginGameEdit();
        if (!e) Finding("no edit after a load");
        const SaveOptions copy{CopyDir.c_str(), 0, 0};
        if (SaveGameEdit(e, &copy) != 1) Finding("a loaded game was not saved");
        // In place with nothing edited: nothing written, no backup.
        const SaveOptions inPlace{nullptr, 1, 0};
        if (SaveGameEdit(e, &inPlace) != 1) Finding("nothing edited, yet not saved in place");
        EndGameEdit(e);
        stage = 2;
        e = BeginGameEdit();
        if (!e) Finding("no second edit after a load");
        edited = MakeEdit(e, choices);
        const SaveOptions to{EditDir.c_str(), 0, 0};
        TheEdit.Saved = SaveGameEdit(e, &to);
        EndGameEdit(e);
        stage = 3;
    });
    if (stage > 0 && (!returned || stage != 3)) Finding("a fatal end after the load");
    if (Listing(FuzzGameDir()) != before) Finding("the game directory was written");
    if (stage == 3) {
        CompareWithGame(CopyDir, nullptr);
        if (edited && !TheEdit.Saved) {
            DIR* d = opendir(EditDir.c_str());
            int files = 0;
            while (dirent* entry = readdir(d)) files += entry->d_name[0] != '.';
            closedir(d);
            if (files) Finding("a refused save left files");
        }
        if (!edited && TheEdit.Saved) CompareWithGame(EditDir, nullptr);
        if (edited && TheEdit.Saved) {
            CompareWithGame(EditDir, &TheEdit);
            static int back;
            back = 0;
            RunInKit([] {
                GameDirectory = EditDir.c_str();
                RootDirectory = EditDir.c_str();
                if (!Loaded()) return;
                // The loader keeps nothing of a free slot.
                if (!TheEdit.Kind->InUse(TheEdit.Number)) return;
                const void* record = TheEdit.Kind->Record(TheEdit.Number);
                const FieldDecl& field = TheEdit.Kind->Fields[TheEdit.Field];
                if (IsTextField(field)) {
                    char text[256];
                    FieldTextUtf8(field, record, text, sizeof text);
                    back = strcmp(text, TheEdit.Text) == 0 ? 1 : 2;
                } else {
                    back = FieldElement(field, record, TheEdit.Element) == TheEdit.Value ? 1 : 2;
                }
            });
            // An edit may leave a game that no longer loads (a turn number
            // auxdata.hst no longer matches); one that loads reads it back.
            if (back == 2) Finding("the saved edit does not read back:", Describe(TheEdit));
        }
    }
    RestoreGameFiles();
    return 0;
}
