// Load and save again: every file of every game the tests make comes back
// byte for byte, a save with nothing edited writes nothing, and an edit of a
// declared field changes that field's bytes and no others.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kit/core/fields.h"
#include "kit/core/lifecycle.h"
#include "kit/data/loadseq.h"
#include "kit/data/records.h"
#include "kit/ext/run.h"
#include "kit/ext/save.h"
#include "tests/support/auxfile.h"
#include "tests/support/damage.h"
#include "tests/support/fixture.h"
#include "tests/support/season.h"
#include "tools/samplegame.h"

using namespace hostkit;

namespace {

// ---- Directories as they stand -------------------------------------------------

struct FileState {
    Bytes Content;
    ino_t Inode = 0;
    int64_t ModifiedNs = 0;
    bool operator==(const FileState&) const = default;
};
using DirState = std::map<std::string, FileState>;

DirState StateOf(const std::string& dir) {
    DirState state;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        struct stat st {};
        if (lstat(entry.path().c_str(), &st) != 0) continue;
        FileState& f = state[name];
        f.Inode = st.st_ino;
        f.ModifiedNs = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
        if (!S_ISREG(st.st_mode)) continue;
        FILE* fp = fopen(entry.path().c_str(), "rb");
        if (!fp) continue;
        unsigned char block[65536];
        for (size_t n; (n = fread(block, 1, sizeof block, fp)) > 0;)
            f.Content.insert(f.Content.end(), block, block + n);
        fclose(fp);
    }
    return state;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The binary files a save writes back.
constexpr LoadStepRow kSavedRows[] = {LOAD_STEP_BEAMSPEC, LOAD_STEP_TORPSPEC, LOAD_STEP_RACENM,
                                      LOAD_STEP_HULLSPEC, LOAD_STEP_ENGSPEC,  LOAD_STEP_XYPLAN,
                                      LOAD_STEP_PLANETNM, LOAD_STEP_NEXTTURN, LOAD_STEP_PDATA,
                                      LOAD_STEP_SHIP,     LOAD_STEP_BDATA,    LOAD_STEP_MINES,
                                      LOAD_STEP_GEN,      LOAD_STEP_AUXDATA};

// ---- The kit's work ----------------------------------------------------------

std::string Messages;
void Append(void* context, const char* text, size_t length) {
    static_cast<std::string*>(context)->append(text, length);
}

// Runs `work` on the game in a freshly started kit after both load
// sequences; 1 when the load succeeded and the work answered 1. A load that
// fails (a damaged game) answers -1.
int OnLoadedGame(const std::string& game, const std::string& root,
                 const std::function<int()>& work) {
    Messages.clear();
    KitRun run{Append, &Messages, RUN_DONE};
    const int answer = RunOnGame(
        game.c_str(), root.c_str(),
        [&work] {
            if (LoadGlobalData() != 1 || LoadGameData() != 1) return -1;
            return work();
        },
        &run);
    if (run.End != RUN_DONE) return -2;
    return answer;
}

// Loads, begins an edit, changes it through `edit` (may be empty) and saves
// with `options`; the save's answer, -1 for a game that does not load.
int LoadAndSave(const std::string& game, const std::string& root, const SaveOptions& options,
                const std::function<void()>& edit = {}, std::set<int>* read = nullptr) {
    return OnLoadedGame(game, root, [&] {
        // The files the load read, as the kit's table says.
        for (int row = 0; read && row < LoadStepCount; ++row)
            if (LoadStepApplies(LoadSteps[row]) &&
                FindLoadStepFile(LoadSteps[row]) == LOAD_FILE_PRESENT)
                read->insert(row);
        GameEdit* e = BeginGameEdit();
        if (!e) return 0;
        if (edit) edit();
        const int saved = SaveGameEdit(e, &options);
        EndGameEdit(e);
        return saved;
    });
}

SaveOptions CopyTo(const std::string& dir) {
    SaveOptions o{};
    o.ToDirectory = dir.c_str();
    o.Backup = 1;
    return o;
}

SaveOptions InPlace(int backup) {
    SaveOptions o{};
    o.Backup = backup;
    return o;
}

// A directory for the many copies the edit tests save: on a memory file
// system where there is one, as a save's flushes cost a disk most of its time.
class ScratchDir {
public:
    ScratchDir() {
        std::string base = access("/dev/shm", W_OK) == 0
                               ? std::string("/dev/shm")
                               : std::filesystem::temp_directory_path().string();
        std::string pattern = base + "/roundtrip-XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// ---- The games -------------------------------------------------------------

// A game on disk: the host files in `game`, the shared files in `root` (or
// in `game` too).
struct Made {
    GameDir game;
    GameDir root;
    bool sharedRoot = false;
    std::string RootPath() const { return sharedRoot ? root.path() : game.path(); }
};

void Poke16(Bytes& b, size_t at, uint16_t v) {
    if (at + 2 > b.size()) return;
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Offsets of the files as the host writes them, written out here so that a
// fault in the kit's own tables does not hide in the games made from them.
constexpr size_t kShipSize = 107;
constexpr size_t kShipOwnerAt = 2;

struct GameCase {
    const char* Name;
    std::function<void(Made&)> Make;
};

void Write(Made& m, const SampleGame& g) { ASSERT_TRUE(WriteSampleGame(m.game.path(), g)); }

void AppendBytes(const GameDir& dir, const std::string& name, size_t n, uint8_t seed) {
    Bytes b = dir.ReadBytes(name);
    for (size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(seed + 7 * i));
    dir.WriteBytes(name, b);
}

const std::vector<GameCase>& GameCases() {
    static const std::vector<GameCase> cases = {
        {"full game", [](Made& m) { Write(m, MakeFullGame()); }},
        {"sample game", [](Made& m) { Write(m, MakeSampleGame()); }},
        {"small game", [](Made& m) { Write(m, MakeSmallGame()); }},
        {"every slot of a small game used",
         [](Made& m) {
             SampleGame g = MakeSmallGame();
             g.EverySlotUsed = 1;
             g.WithTurnHeader = 1;
             g.Turn = 65535;
             Write(m, g);
         }},
        {"file names in capitals",
         [](Made& m) {
             SampleGame g = MakeSampleGame(120, 5);
             g.UpperCaseNames = 1;
             Write(m, g);
         }},
        {"odd owners, no auxdata.hst",
         [](Made& m) {
             SampleGame g = MakeSampleGame(40, 3);
             g.WithAuxData = 0;
             g.Ships.push_back({3, 12, 105});
             g.Ships.push_back({4, 0xFFFF, 1});
             Write(m, g);
         }},
        {"season, turn 1", [](Made& m) { Write(m, SeasonTurn(1)); }},
        {"season, turn 60", [](Made& m) { Write(m, SeasonTurn(60, 11)); }},
        {"generated game with a shared root",
         [](Made& m) {
             // As bench/mkgames.cpp makes its games.
             m.sharedRoot = true;
             ASSERT_TRUE(WriteSpecFiles(m.root.path(), MakeSampleGame(0)));
             SampleGame g = MakeSampleGame(300, 1007);
             g.Turn = 7;
             ASSERT_TRUE(WriteHostFiles(m.game.path(), g));
         }},
        {"a race.nm of the game's own over the root's",
         [](Made& m) {
             m.sharedRoot = true;
             ASSERT_TRUE(WriteSpecFiles(m.root.path(), MakeSampleGame(0)));
             SampleGame g = MakeSampleGame(90, 16);
             g.LongNames[2] = "The Game's Own Race";
             ASSERT_TRUE(WriteHostFiles(m.game.path(), g));
             GameDir own;
             ASSERT_TRUE(WriteSpecFiles(own.path(), g));
             m.game.WriteBytes("race.nm", own.ReadBytes("race.nm"));
         }},
        {"bytes after the last record",
         [](Made& m) {
             Write(m, MakeSampleGame(80, 9));
             uint8_t seed = 1;
             for (LoadStepRow row : kSavedRows) {
                 AppendBytes(m.game, LoadSteps[row].File, 1 + size_t{seed} % 5 * 13, seed);
                 ++seed;
             }
         }},
        {"an empty nextturn.hst",
         [](Made& m) {
             Write(m, MakeSampleGame(30, 15));
             m.game.WriteBytes("nextturn.hst", {});
         }},
        {"leading and trailing words set",
         [](Made& m) {
             Write(m, MakeSampleGame(80, 10));
             for (const char* name : {"pdata.hst", "ship.hst", "bdata.hst"}) {
                 Bytes b = m.game.ReadBytes(name);
                 Poke16(b, 0, 0xA55A);
                 if (std::string(name) == "bdata.hst") Poke16(b, b.size() - 2, 0x1234);
                 m.game.WriteBytes(name, b);
             }
         }},
        {"free ship slots holding bytes",
         [](Made& m) {
             Write(m, MakeSampleGame(100, 12));
             Bytes b = m.game.ReadBytes("ship.hst");
             for (size_t slot = 0; slot < 500; ++slot) {
                 const size_t at = 2 + slot * kShipSize;
                 if (b[at + kShipOwnerAt] || b[at + kShipOwnerAt + 1]) continue;
                 for (size_t k = 0; k < kShipSize; ++k)
                     if (k != kShipOwnerAt && k != kShipOwnerAt + 1)
                         b[at + k] = static_cast<uint8_t>(slot * 31 + k);
             }
             m.game.WriteBytes("ship.hst", b);
         }},
        {"reserved fields not zero",
         [](Made& m) {
             Write(m, MakeSampleGame(60, 13));
             // Every field the declarations keep without meaning gets bytes.
             for (const RecordKind& kind : RecordKinds()) {
                 const char* file = LoadSteps[kind.Step].File;
                 if (!m.game.Exists(file) || (kind.Flags & RECORDS_NESTED)) continue;
                 Bytes b = m.game.ReadBytes(file);
                 for (uint16_t f = 0; f < kind.FieldCount; ++f) {
                     if (kind.Fields[f].Meaning != MEANING_RESERVED) continue;
                     for (uint32_t n = kind.First; n <= kind.Last; ++n) {
                         const uint32_t at = FieldFileOffset(&kind, f, static_cast<uint16_t>(n));
                         for (uint32_t k = 0; k < FieldFileSize(kind.Fields[f]); ++k)
                             if (at + k < b.size()) b[at + k] = static_cast<uint8_t>(0x5A + n + k);
                     }
                 }
                 m.game.WriteBytes(file, b);
             }
         }},
        {"auxdata.hst with alliances, a build queue and remote control",
         [](Made& m) {
             SampleGame g = MakeSampleGame(200, 14);
             Write(m, g);
             auxfile::AuxImage aux;
             const Bytes turn = m.game.ReadBytes("nextturn.hst");
             std::copy(turn.begin(), turn.end(), aux.bytes.begin() + auxfile::kTurnAt);
             aux.Alliance(1, 2, 0x0121);
             aux.Alliance(2, 1, 0x0021);
             aux.Entry(0, 3, 900);
             aux.Entry(1, 7, 40);
             aux.Status(17, 0x8000);
             aux.Remote(20, 2, 1);
             for (size_t i = 0; i < 16; ++i)
                 aux.bytes[auxfile::kHeaderExtraAt + i] = static_cast<uint8_t>(i + 1);
             m.game.WriteBytes("auxdata.hst", aux.bytes);
         }},
    };
    return cases;
}

class RoundTrip : public ::testing::Test {
protected:
    void TearDown() override {
        RestartKitForGame(".", ".");
        KitShutdown();
    }
};

// Every file of `to` is the file of that name in the game or its root, and
// every binary file the load read (`read`: rows) is there.
void ExpectSavedCopy(const Made& m, const std::string& to, const std::set<int>& read,
                     const std::string& label) {
    const DirState game = StateOf(m.game.path());
    const DirState root = StateOf(m.RootPath());
    const DirState saved = StateOf(to);
    std::map<std::string, const FileState*> source;
    for (const auto* dir : {&root, &game})
        for (const auto& [name, state] : *dir) source[Lower(name)] = &state;
    for (LoadStepRow row : kSavedRows) {
        bool there = false;
        for (const auto& [name, state] : saved) there = there || Lower(name) == LoadSteps[row].File;
        const bool loaded = read.count(row) != 0;
        EXPECT_EQ(there, loaded) << label << ": " << LoadSteps[row].File;
    }
    for (const auto& [name, state] : saved) {
        auto it = source.find(Lower(name));
        if (it == source.end()) {
            ADD_FAILURE() << label << ": " << name << " is no file of the game";
            continue;
        }
        const Bytes& want = it->second->Content;
        if (state.Content == want) continue;
        size_t at = 0;
        while (at < want.size() && at < state.Content.size() && want[at] == state.Content[at]) ++at;
        ADD_FAILURE() << label << ": " << name << " differs from byte " << at << " (sizes "
                      << want.size() << " and " << state.Content.size() << ")";
    }
}

// Saved to another directory, every file comes back; saved in place with
// nothing edited, nothing is written, with or without backups.
void ExpectRoundTrip(const Made& m, const std::string& label) {
    GameDir to;
    std::set<int> read;
    ASSERT_EQ(LoadAndSave(m.game.path(), m.RootPath(), CopyTo(to.path()), {}, &read), 1)
        << label << ": " << Messages;
    ExpectSavedCopy(m, to.path(), read, label);

    const DirState game = StateOf(m.game.path());
    const DirState root = StateOf(m.RootPath());
    for (int backup : {1, 0}) {
        EXPECT_EQ(LoadAndSave(m.game.path(), m.RootPath(), InPlace(backup)), 1)
            << label << ": " << Messages;
        EXPECT_TRUE(StateOf(m.game.path()) == game) << label << ": the game was written";
        EXPECT_TRUE(StateOf(m.RootPath()) == root) << label << ": the root was written";
    }
}

TEST_F(RoundTrip, EveryGameTheTestsMakeSavesBackByteForByte) {
    for (const GameCase& c : GameCases()) {
        Made m;
        c.Make(m);
        ExpectRoundTrip(m, c.Name);
    }
}

TEST_F(RoundTrip, DamagedGamesThatStillLoadSaveBackByteForByte) {
    Random rnd{20270103};
    int loaded = 0;
    for (uint32_t run = 0; run < 3 * std::size(kSavedRows); ++run) {
        Made m;
        Write(m, MakeSampleGame(150, run));
        const char* file = LoadSteps[kSavedRows[run % std::size(kSavedRows)]].File;
        m.game.WriteBytes(file, Damage(m.game.ReadBytes(file), rnd));
        GameDir to;
        std::set<int> read;
        const int saved = LoadAndSave(m.game.path(), m.game.path(), CopyTo(to.path()), {}, &read);
        if (saved == -1) continue;  // the damage stopped the load
        ++loaded;
        const std::string label = std::string(file) + " damaged, run " + std::to_string(run);
        ASSERT_EQ(saved, 1) << label << ": " << Messages;
        ExpectSavedCopy(m, to.path(), read, label);
    }
    EXPECT_GE(loaded, 14) << "too few damaged games loaded to say anything";
}

// The sample game `make run` scores is the same bytes whatever writes it:
// each file's size and FNV-1a hash as the sample was first written.
TEST(SampleGame, IsTheBytesItAlwaysWas) {
    struct Known {
        const char* Name;
        size_t Size;
        uint64_t Hash;
    };
    const Known known[] = {
        {"auxdata.hst", 16935, 0x74ca4366f8ecfb85ull}, {"bdata.hst", 78004, 0x8fac5cae4897b2f1ull},
        {"beamspec.dat", 360, 0x57ac74d4626cbfb7ull},  {"engspec.dat", 594, 0x14b16cc7c5001660ull},
        {"gen.hst", 288, 0xc21df0bf309e411full},       {"hullfunc.txt", 122, 0x9ff23c8856e7c196ull},
        {"hullspec.dat", 6300, 0x7e3bf9ac93118c07ull}, {"mines.hst", 6000, 0xc53fb1ec3f47bc1dull},
        {"nextturn.hst", 20, 0xde691d3d3a229264ull},   {"pconfig.src", 248, 0xcfa30e1caa3858caull},
        {"pdata.hst", 42502, 0xb2bc26ce73d82b4dull},   {"planet.nm", 10000, 0xbf34624c8d0633f8ull},
        {"race.nm", 682, 0xfda731fadd8e307bull},       {"ship.hst", 53502, 0x90cb934fd171d9b8ull},
        {"torpspec.dat", 380, 0x80b71bb8de71b12eull},  {"truehull.dat", 440, 0xa6d65c0caae39760ull},
        {"wormhole.txt", 111, 0x65af0eeb0291d39bull},  {"xyplan.dat", 3000, 0x6094abaec606ef3eull},
    };
    GameDir dir;
    ASSERT_TRUE(WriteSampleGame(dir.path(), MakeSampleGame()));
    const DirState files = StateOf(dir.path());
    EXPECT_EQ(files.size(), std::size(known));
    for (const Known& k : known) {
        auto it = files.find(k.Name);
        ASSERT_NE(it, files.end()) << k.Name;
        uint64_t hash = 0xcbf29ce484222325ull;
        for (uint8_t b : it->second.Content) hash = (hash ^ b) * 0x100000001b3ull;
        EXPECT_EQ(it->second.Content.size(), k.Size) << k.Name;
        EXPECT_EQ(hash, k.Hash) << k.Name;
    }
}

// ---- Edits -------------------------------------------------------------------

// Fields an edit may change.
bool Editable(const FieldDecl& f) {
    return !(f.Flags & (FIELD_READ_ONLY | FIELD_NO_MEMBER)) && f.Meaning != MEANING_RECORDS;
}

// One edit: a record of a kind, a field, an element, a value (or a text).
struct Edit {
    const RecordKind* Kind;
    uint16_t Field;
    uint16_t Number;
    uint32_t Element;
    int64_t Value;
    std::string Text;
    int WasEmpty;  // every member 0 as loaded: a slot the save writes whole
    std::string Label() const {
        return std::string(Kind->Name) + " " + std::to_string(Number) + " " +
               Kind->Fields[Field].Name + "[" + std::to_string(Element) + "] = " +
               (IsTextField(Kind->Fields[Field]) ? "'" + Text + "'" : std::to_string(Value));
    }
};

// A valid value other than the one stored (the kit holds the game).
bool PickEdit(const RecordKind& kind, Random& rnd, Edit* edit) {
    std::vector<uint16_t> fields;
    for (uint16_t f = 0; f < kind.FieldCount; ++f)
        if (Editable(kind.Fields[f])) fields.push_back(f);
    if (fields.empty()) return false;
    // Half of the edits go to a record in use, the others anywhere.
    std::vector<uint16_t> used;
    for (uint32_t n = kind.First; n <= kind.Last; ++n)
        if (kind.InUse(static_cast<uint16_t>(n))) used.push_back(static_cast<uint16_t>(n));
    const uint32_t field = rnd.Next(static_cast<uint32_t>(fields.size()));
    const uint16_t number = !used.empty() && rnd.Next(2)
                                ? used[rnd.Next(static_cast<uint32_t>(used.size()))]
                                : static_cast<uint16_t>(kind.First + rnd.Next(RecordCount(kind)));
    Edit e{&kind, fields[field], number, 0, 0, "", 1};
    const FieldDecl& f = kind.Fields[e.Field];
    const void* record = kind.Record(e.Number);
    if (!record) return false;
    for (uint16_t k = 0; k < kind.FieldCount; ++k)
        for (uint32_t i = 0; i < FieldElements(kind.Fields[k]); ++i)
            e.WasEmpty = e.WasEmpty && FieldElement(kind.Fields[k], record, i) == 0;
    if (IsTextField(f)) {
        char now[256] = {};
        FieldTextUtf8(f, record, now, sizeof now);
        do {
            e.Text.clear();
            for (uint32_t k = 1 + rnd.Next(f.Count); k > 0; --k)
                e.Text += static_cast<char>('A' + rnd.Next(26));
        } while (e.Text == now);
    } else {
        e.Element = rnd.Next(FieldElements(f));
        const int64_t now = FieldElement(f, record, e.Element);
        if (f.Low == f.High && now == f.Low) return false;
        do {
            if (f.Meaning == MEANING_ENUM)
                e.Value = f.Names[rnd.Next(f.NameCount)].Value;
            else
                e.Value = f.Low + static_cast<int64_t>(rnd.Next(static_cast<uint32_t>(
                                      std::min<int64_t>(f.High - f.Low, 0x7FFFFFFE) + 1)));
        } while (e.Value == now);
        char why[160];
        if (!CheckFieldElement(f, e.Value, why, sizeof why)) {
            ADD_FAILURE() << e.Label() << ": a value inside the declaration is refused: " << why;
            return false;
        }
    }
    *edit = e;
    return true;
}

void Apply(const Edit& e) {
    const FieldDecl& f = e.Kind->Fields[e.Field];
    void* record = e.Kind->Record(e.Number);
    if (IsTextField(f)) {
        char why[160];
        EXPECT_TRUE(StoreFieldTextUtf8(f, record, e.Text.c_str(), why, sizeof why)) << why;
    } else {
        StoreFieldElement(f, record, e.Element, e.Value);
    }
}

// The value the kit reads back for the edit's field, as the edit states it.
std::string ReadBack(const Edit& e) {
    const FieldDecl& f = e.Kind->Fields[e.Field];
    const void* record = e.Kind->Record(e.Number);
    if (!record) return "no record";
    if (IsTextField(f)) {
        char text[256] = {};
        FieldTextUtf8(f, record, text, sizeof text);
        return text;
    }
    return std::to_string(FieldElement(f, record, e.Element));
}

// The file bytes the edit's element must hold: little-endian at the field's
// width, a text padded with blanks.
Bytes EditBytes(const Edit& e) {
    const FieldDecl& f = e.Kind->Fields[e.Field];
    if (IsTextField(f)) {
        Bytes b(e.Text.begin(), e.Text.end());
        b.resize(f.Count, ' ');
        return b;
    }
    Bytes b;
    for (uint32_t k = 0; k < FieldElementFileWidth(f); ++k)
        b.push_back(static_cast<uint8_t>(static_cast<uint64_t>(e.Value) >> (8 * k)));
    return b;
}

std::string file(const Edit& e) { return LoadSteps[e.Kind->Step].File; }

// The saved game `after` against the game `before`: the edit's file holds
// the edit's bytes at its element and no file differs anywhere else; a slot
// that was empty as loaded is written whole, its other bytes 0.
void ExpectOnlyTheEdit(const DirState& before, const DirState& after, const Edit& e,
                       const std::string& label) {
    const std::string file = LoadSteps[e.Kind->Step].File;
    const uint32_t from = FieldFileOffset(e.Kind, e.Field, e.Number, e.Element);
    const Bytes want = EditBytes(e);
    const bool whole = e.WasEmpty && !(e.Kind->Flags & RECORDS_BY_COLUMN);
    const size_t low = whole ? RecordFileOffset(e.Kind, e.Number) : from;
    const size_t high = whole ? low + e.Kind->FileRecordSize : from + want.size();
    ASSERT_EQ(after.count(file), 1u) << label << ": not saved";
    for (const auto& [name, state] : after) {
        auto it = before.find(name);
        ASSERT_NE(it, before.end()) << label << ": " << name;
        const Bytes& old = it->second.Content;
        const Bytes& now = state.Content;
        ASSERT_EQ(now.size(), old.size()) << label << ": " << name;
        for (size_t k = 0; k < old.size(); ++k) {
            if (old[k] == now[k] || (name == file && k >= low && k < high)) continue;
            ADD_FAILURE() << label << ": byte " << k << " of " << name << " changed";
            break;
        }
    }
    const Bytes& now = after.at(file).Content;
    ASSERT_LE(high, now.size()) << label;
    EXPECT_EQ(Bytes(now.begin() + from, now.begin() + from + static_cast<long>(want.size())), want)
        << label << ": the field does not hold the value";
    for (size_t k = low; k < high; ++k) {
        if (k >= from && k < from + want.size()) continue;
        EXPECT_EQ(now[k], 0) << label << ": byte " << k << " of the slot filled";
    }
}

void ExpectEditsOfEveryKind(const Made& m, Random& rnd, const std::string& game) {
    const DirState before = StateOf(m.game.path());
    for (const RecordKind& kind : RecordKinds()) {
        int saved = 0, readBack = 0;
        for (int attempt = 0; attempt < 32 && (readBack < 3 || attempt < 10); ++attempt) {
            ScratchDir to;
            Edit e{};
            bool picked = false;
            const int answer = LoadAndSave(m.game.path(), m.RootPath(), CopyTo(to.path()), [&] {
                picked = PickEdit(kind, rnd, &e);
                if (picked) Apply(e);
            });
            if (!picked) continue;
            const std::string label = game + ": " + e.Label();
            ASSERT_EQ(answer, 1) << label << ": " << Messages;
            ++saved;
            ExpectOnlyTheEdit(before, StateOf(to.path()), e, label);
            // The kit reads the value back, unless the slot is free (then the
            // loader keeps nothing of it). An edit of the turn leaves an
            // auxdata.hst of another turn, which stops the load: without it
            // the game loads.
            std::string back;
            int inUse = 0;
            const auto read = [&] {
                back = ReadBack(e);
                inUse = kind.InUse(e.Number);
                return 1;
            };
            const std::string aux = LoadSteps[LOAD_STEP_AUXDATA].File;
            if (OnLoadedGame(to.path(), to.path(), read) != 1 &&
                (file(e) == aux || std::remove(to.File(aux).c_str()) != 0 ||
                 OnLoadedGame(to.path(), to.path(), read) != 1))
                continue;
            if (!inUse) continue;
            ++readBack;
            EXPECT_EQ(back, IsTextField(kind.Fields[e.Field]) ? e.Text : std::to_string(e.Value))
                << label;
        }
        bool anyUsed = false;
        OnLoadedGame(m.game.path(), m.RootPath(), [&] {
            for (uint32_t n = kind.First; n <= kind.Last; ++n)
                anyUsed = anyUsed || kind.InUse(static_cast<uint16_t>(n));
            return 1;
        });
        if (saved == 0 || !anyUsed) continue;  // nothing to edit, or nothing to read back
        EXPECT_GE(readBack, 1) << game << ": " << kind.Name << ": no edited game loaded again";
    }
}

// Edits of every kind on the full game and on games holding bytes the kit
// does not name, which an edit beside them must keep.
TEST_F(RoundTrip, AnEditChangesExactlyItsFieldsBytesAndReadsBack) {
    Random rnd{4711};
    for (const char* game :
         {"full game", "free ship slots holding bytes", "reserved fields not zero",
          "bytes after the last record", "leading and trailing words set",
          "auxdata.hst with alliances, a build queue and remote control"}) {
        const GameCase* c = nullptr;
        for (const GameCase& k : GameCases()) c = std::string(k.Name) == game ? &k : c;
        ASSERT_NE(c, nullptr) << game;
        Made m;
        c->Make(m);
        ExpectEditsOfEveryKind(m, rnd, game);
    }
}

// A free slot loads empty whatever bytes the file holds there; filled by an
// edit, it is saved as the kit holds it, not over the bytes nobody saw.
TEST_F(RoundTrip, AFreeSlotFilledByAnEditIsSavedWhole) {
    Made m;
    Write(m, MakeSampleGame(100, 12));
    Bytes ship = m.game.ReadBytes("ship.hst");
    size_t slot = 0;
    while (ship[2 + slot * kShipSize + kShipOwnerAt] != 0) ++slot;
    const size_t at = 2 + slot * kShipSize;
    for (size_t k = 0; k < kShipSize; ++k)
        if (k < kShipOwnerAt || k > kShipOwnerAt + 1) ship[at + k] = static_cast<uint8_t>(0x40 + k);
    m.game.WriteBytes("ship.hst", ship);

    const RecordKind* ships = FindRecordKind("ship");
    ASSERT_NE(ships, nullptr);
    const FieldDecl* owner = FindField(ships, "owner");
    ASSERT_NE(owner, nullptr);
    GameDir to;
    ASSERT_EQ(LoadAndSave(m.game.path(), m.game.path(), CopyTo(to.path()),
                          [&] {
                              StoreFieldElement(
                                  *owner, ships->Record(static_cast<uint16_t>(slot + 1)), 0, 7);
                          }),
              1)
        << Messages;
    Bytes want = ship;
    std::fill(want.begin() + static_cast<long>(at),
              want.begin() + static_cast<long>(at + kShipSize), 0);
    want[at + kShipOwnerAt] = 7;
    EXPECT_EQ(to.ReadBytes("ship.hst"), want);
}

TEST_F(RoundTrip, AnEditSavedInPlaceKeepsTheOldFileAsItsBackup) {
    Made m;
    Write(m, MakeSampleGame(50, 21));
    const DirState before = StateOf(m.game.path());
    const RecordKind* ships = FindRecordKind("ship");
    ASSERT_NE(ships, nullptr);
    const FieldDecl* warp = FindField(ships, "warp");
    ASSERT_NE(warp, nullptr);
    Edit e{ships, static_cast<uint16_t>(FieldIndex(ships, warp)), 0, 0, 0, "", 0};
    ASSERT_EQ(LoadAndSave(m.game.path(), m.game.path(), InPlace(1),
                          [&] {
                              for (uint16_t s = 1; s <= ships->Last && !e.Number; ++s)
                                  if (ships->InUse(s)) e.Number = s;
                              e.Value = (FieldElement(*warp, ships->Record(e.Number), 0) + 1) % 10;
                              Apply(e);
                          }),
              1)
        << Messages;
    const DirState after = StateOf(m.game.path());
    for (const auto& [name, state] : before) {
        auto it = after.find(name);
        ASSERT_NE(it, after.end()) << name;
        if (name == "ship.hst") {
            EXPECT_NE(it->second.Content, state.Content);
            ASSERT_EQ(after.count("ship.hst.bak"), 1u);
            EXPECT_EQ(after.at("ship.hst.bak").Content, state.Content);
        } else {
            EXPECT_TRUE(it->second == state) << name << " was written";
        }
    }
    EXPECT_EQ(after.size(), before.size() + 1) << "more than the backup was left";
}

}  // namespace
