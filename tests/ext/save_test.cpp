// Saving a loaded game: byte-exact round trips, edits that change exactly
// their bytes, backups, and the refusals that leave every file as it was.
#include "kit/ext/save.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/config/pconfig.h"
#include "kit/core/fields.h"
#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/limits.h"
#include "kit/core/message.h"
#include "kit/core/testhook.h"
#include "kit/data/loadseq.h"
#include "kit/data/records.h"
#include "kit/data/ship.h"
#include "kit/ext/run.h"
#include "tests/support/damage.h"
#include "tests/support/fixture.h"
#include "tools/samplegame.h"

using namespace hostkit;

namespace {

std::string Names(const DirectoryListing& listing) {
    std::string s;
    for (const auto& [name, bytes] : listing) s += name + " ";
    return s;
}

// The kit's messages while it lives.
class Messages {
public:
    std::string Text() {
        size_t n = 0;
        const char* t = capture_.Text(&n);
        return std::string(t, n);
    }

private:
    MessageCapture capture_;
};

class SaveTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (edit) EndGameEdit(edit);
        KitShutdown();
        GameDirectory = ".";
        RootDirectory = ".";
    }
    // The game's host files in `game`, the specification files in `root`
    // (or in `game` too).
    void Write(const SampleGame& g, bool specsInRoot) {
        ASSERT_EQ(WriteHostFiles(game().path(), g), 1);
        ASSERT_EQ(WriteSpecFiles(specsInRoot ? root().path() : game().path(), g), 1);
    }
    // New, empty game and root directories.
    void Fresh() {
        KitShutdown();
        game_ = std::make_unique<GameDir>();
        root_ = std::make_unique<GameDir>();
    }
    const GameDir& game() const { return *game_; }
    const GameDir& root() const { return *root_; }
    int Load(const std::string& dir) {
        KitShutdown();
        KitStartup();
        GameDirectory = dir.c_str();
        RootDirectory = root().c_str();
        return LoadGlobalData() == 1 && LoadGameData() == 1;
    }
    int Load() { return Load(game().path()); }
    void Begin() {
        if (edit) EndGameEdit(edit);
        edit = BeginGameEdit();
        ASSERT_NE(edit, nullptr);
    }
    std::unique_ptr<GameDir> game_ = std::make_unique<GameDir>();
    std::unique_ptr<GameDir> root_ = std::make_unique<GameDir>();
    GameEdit* edit = nullptr;
};

ShipRecord* Ship(uint16_t n) { return &ShipTable()[n]; }

const RecordKind& ShipKind() { return *FindRecordKind("ship"); }

// A field element's file bytes worked out from its value, not through the
// codec: little-endian, cut to the file's width; a byte field as it is.
Bytes FileBytesOf(const FieldDecl& f, const void* record, uint32_t e) {
    const auto* base = static_cast<const unsigned char*>(record) + f.Position;
    if (f.Kind == FIELD_BYTES) return Bytes(base, base + f.Count);
    const auto value = static_cast<uint64_t>(FieldElement(f, record, e));
    Bytes b;
    for (uint32_t i = 0; i < FieldElementFileWidth(f); ++i)
        b.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return b;
}

Bytes ImageOf(GameEdit* edit, LoadStepRow step) {
    size_t size = 0;
    const unsigned char* data = GameEditImage(edit, step, &size);
    return data ? Bytes(data, data + size) : Bytes{};
}

// ---- Round trips ---------------------------------------------------------------

struct GameCase {
    const char* Name;
    std::function<SampleGame()> Make;
    bool SpecsInRoot;
};

const GameCase kGames[] = {
    {"small", [] { return MakeSmallGame(); }, false},
    {"sample", [] { return MakeSampleGame(); }, true},
    {"full", [] { return MakeFullGame(); }, false},
    {"capitals",
     [] {
         SampleGame g = MakeSampleGame(40, 5);
         g.UpperCaseNames = 1;
         return g;
     },
     true},
    {"no turn header",
     [] {
         SampleGame g = MakeSampleGame(20, 9);
         g.WithTurnHeader = 0;
         g.WithAuxData = 0;
         return g;
     },
     false},
};

TEST_F(SaveTest, WithoutAnEditASaveWritesNothingAndACopyHoldsTheSameBytes) {
    for (const GameCase& c : kGames) {
        SCOPED_TRACE(c.Name);
        Fresh();
        GameDir copy;
        Write(c.Make(), c.SpecsInRoot);
        const DirectoryListing gameBefore = ListDirectory(game().path());
        const DirectoryListing rootBefore = ListDirectory(root().path());
        ASSERT_TRUE(Load());
        Begin();
        // Every file the load read, each image as on disk.
        EXPECT_EQ(GameEditFileCount(edit), static_cast<int>(gameBefore.size() + rootBefore.size()))
            << Names(gameBefore) << "| " << Names(rootBefore);
        for (int i = 0; i < GameEditFileCount(edit); ++i) {
            GameEditFile f{};
            ASSERT_TRUE(GetGameEditFile(edit, i, &f));
            SCOPED_TRACE(f.Path);
            EXPECT_EQ(f.Changed, 0);
            EXPECT_EQ(f.InRoot, c.SpecsInRoot && rootBefore.count(f.Name) ? 1 : 0);
            const DirectoryListing& from = f.InRoot ? rootBefore : gameBefore;
            ASSERT_TRUE(from.count(f.Name));
            EXPECT_EQ(ImageOf(edit, f.Step), from.at(f.Name));
        }
        EXPECT_EQ(SaveGameEdit(edit, nullptr), 1);
        EXPECT_EQ(ListDirectory(game().path()), gameBefore);
        EXPECT_EQ(ListDirectory(root().path()), rootBefore);

        const SaveOptions to = {copy.c_str(), 1, 0};
        EXPECT_EQ(SaveGameEdit(edit, &to), 1);
        DirectoryListing expected = gameBefore;
        expected.insert(rootBefore.begin(), rootBefore.end());
        const bool same = ListDirectory(copy.path()) == expected;
        EXPECT_TRUE(same) << Names(ListDirectory(copy.path()));
        // The copy is a game of its own (a missing file would end the test).
        root_ = std::make_unique<GameDir>();
        if (same) {
            EXPECT_TRUE(Load(copy.path()));
        }
    }
}

// Damaged games that still load: a copy holds every byte as it was, the
// ones the kit does not read or takes apart included.
TEST(SaveDamaged, ACopyOfADamagedGameHoldsItsBytes) {
    const char* files[] = {"ship.hst",     "pdata.hst",   "bdata.hst",    "mines.hst", "gen.hst",
                           "nextturn.hst", "auxdata.hst", "hullspec.dat", "race.nm",   "xyplan.dat",
                           "planet.nm",    "engspec.dat", "truehull.dat"};
    int copied = 0;
    Random rnd{20270103u};
    for (int round = 0; round < 60; ++round) {
        GameDir game, copy;
        ASSERT_EQ(WriteSampleGame(game.path(), MakeSampleGame(50, 7)), 1);
        const char* file = files[rnd.Next(static_cast<uint32_t>(std::size(files)))];
        SCOPED_TRACE(std::string(file) + " round " + std::to_string(round));
        game.WriteBytes(file, Damage(game.ReadBytes(file), rnd));
        const DirectoryListing before = ListDirectory(game.path());
        KitRun run{};
        const int saved = RunOnGame(
            game.c_str(), game.c_str(),
            [&] {
                if (LoadGlobalData() != 1 || LoadGameData() != 1) return 0;
                GameEdit* edit = BeginGameEdit();
                if (!edit) return -2;
                const SaveOptions to = {copy.c_str(), 1, 0};
                const int ok = SaveGameEdit(edit, &to) && SaveGameEdit(edit, nullptr);
                EndGameEdit(edit);
                return ok ? 1 : -3;
            },
            &run);
        ASSERT_NE(saved, -2);
        ASSERT_NE(saved, -3);
        EXPECT_EQ(ListDirectory(game.path()), before);
        if (saved != 1) continue;
        ++copied;
        // What the load read is in the copy, byte for byte.
        for (const auto& [name, bytes] : ListDirectory(copy.path())) {
            ASSERT_TRUE(before.count(name)) << name;
            EXPECT_EQ(bytes, before.at(name)) << name;
        }
    }
    KitShutdown();
    GameDirectory = ".";
    RootDirectory = ".";
    EXPECT_GT(copied, 10);
}

// ---- Edits ---------------------------------------------------------------------

// Every element of every field of every kind, one at a time: the image
// changes exactly at that element's file bytes, which hold its encoding.
TEST_F(SaveTest, AnEditOfOneFieldChangesExactlyItsBytes) {
    Write(MakeFullGame(), true);
    ASSERT_TRUE(Load());
    Begin();
    int checked = 0;
    for (const RecordKind& kind : RecordKinds()) {
        SCOPED_TRACE(kind.Name);
        const LoadStepRow step = static_cast<LoadStepRow>(kind.Step);
        const Bytes original = ImageOf(edit, step);
        ASSERT_FALSE(original.empty());
        // An in-use record in the middle, so neighbours on both sides stay.
        uint16_t number = kind.First;
        for (uint16_t n = static_cast<uint16_t>(kind.First + RecordCount(kind) / 2);
             n >= kind.First && n <= kind.Last; ++n)
            if (kind.InUse(n)) {
                number = n;
                break;
            }
        void* record = kind.Record(number);
        for (uint16_t fi = 0; fi < kind.FieldCount; ++fi) {
            const FieldDecl& f = kind.Fields[fi];
            if (!FieldMemorySize(f)) continue;
            const uint32_t last = f.Kind == FIELD_BYTES ? 0 : f.Count - 1;
            for (uint32_t e : {0u, last}) {
                for (int64_t flip : {int64_t{0x41}, int64_t{0x80808080}}) {
                    SCOPED_TRACE(std::string(f.Name) + "[" + std::to_string(e) + "] ^ " +
                                 std::to_string(flip));
                    const int64_t was = FieldElement(f, record, e);
                    // A FIELD_BYTES field's element 0 is its first byte.
                    StoreFieldElement(f, record, e, was ^ flip);
                    Bytes expected = original;
                    const Bytes bytes = FileBytesOf(f, record, e);
                    const uint32_t at = FieldFileOffset(&kind, fi, number, e);
                    std::copy(bytes.begin(), bytes.end(), expected.begin() + at);
                    const Bytes image = ImageOf(edit, step);
                    EXPECT_NE(image, original);
                    EXPECT_EQ(image, expected);
                    StoreFieldElement(f, record, e, was);
                    ++checked;
                }
            }
        }
        EXPECT_EQ(ImageOf(edit, step), original);
    }
    EXPECT_GT(checked, 40);
}

TEST_F(SaveTest, AWideMemberKeepsItsLowBitsAndATextItsPadding) {
    Write(MakeSampleGame(), false);
    ASSERT_TRUE(Load());
    uint16_t n = 1;
    while (!IsShipInUse(n)) ++n;
    const Bytes before = game().ReadBytes("ship.hst");
    const uint32_t ownerAt = FieldFileOffset(&ShipKind(), 1, n);
    const FieldDecl* name = FindField(&ShipKind(), "name");
    const uint32_t nameAt =
        FieldFileOffset(&ShipKind(), static_cast<uint16_t>(FieldIndex(&ShipKind(), name)), n);
    Begin();
    // Only the high bits: the file's bytes are the same, nothing is written.
    Ship(n)->Owner += 0x10000;
    EXPECT_EQ(SaveGameEdit(edit, nullptr), 1);
    EXPECT_FALSE(game().Exists("ship.hst.bak"));
    // 70000 keeps its low 16 bits, 4464.
    Ship(n)->Owner = 70000;
    char why[128];
    ASSERT_EQ(StoreFieldTextUtf8(*name, Ship(n), "Star Wisp", why, sizeof why), 1) << why;
    EXPECT_EQ(SaveGameEdit(edit, nullptr), 1);
    Bytes expected = before;
    expected[ownerAt] = 0x70;
    expected[ownerAt + 1] = 0x11;
    const std::string padded = Padded("Star Wisp", 20);
    std::copy(padded.begin(), padded.end(), expected.begin() + nameAt);
    EXPECT_EQ(game().ReadBytes("ship.hst"), expected);
    EXPECT_EQ(game().ReadBytes("ship.hst.bak"), before);
}

// Bytes the load left in an empty slot (here planted after the load) give
// way to the whole new record, not only to the fields that differ.
TEST_F(SaveTest, ASlotLoadedEmptyIsWrittenWhole) {
    Write(MakeSampleGame(30, 3), false);
    ASSERT_TRUE(Load());
    uint16_t n = MaxShips;
    while (IsShipInUse(n)) --n;
    Bytes planted = game().ReadBytes("ship.hst");
    const uint32_t at = RecordFileOffset(&ShipKind(), n);
    for (uint32_t i = 0; i < ShipKind().FileRecordSize; ++i) ASSERT_EQ(planted[at + i], 0);
    planted[at + 10] = 0x5A;
    game().WriteBytes("ship.hst", planted);
    Begin();
    uint16_t m = 1;
    while (!IsShipInUse(m)) ++m;
    *Ship(n) = *Ship(m);
    Ship(n)->ShipNumber = n;
    Ship(n)->WaypointDy = 0;
    Bytes expected = planted;
    const Bytes whole = EncodeRecord(ShipRecordLayout, *Ship(n));
    std::copy(whole.begin(), whole.end(), expected.begin() + at);
    EXPECT_EQ(expected[at + 10], 0);
    EXPECT_EQ(ImageOf(edit, LOAD_STEP_SHIP), expected);
}

// The file read at BeginGameEdit is shorter than the load's: a record past
// its end is added when the file ends at a record, refused otherwise.
TEST_F(SaveTest, ARecordPastTheEndIsAddedOnlyAtARecordBoundary) {
    Write(MakeFullGame(), false);
    ASSERT_TRUE(Load());
    const Bytes full = game().ReadBytes("ship.hst");
    const RecordKind& kind = ShipKind();
    const size_t boundary = RecordFileOffset(&kind, 401);
    {
        game().Resize("ship.hst", boundary);
        Begin();
        const uint16_t n = 450;
        Ship(n)->Warp = static_cast<uint16_t>(Ship(n)->Warp ^ 1);
        Bytes expected(full.begin(), full.begin() + RecordFileOffset(&kind, n + 1));
        const Bytes ship = EncodeRecord(ShipRecordLayout, *Ship(n));
        std::copy(ship.begin(), ship.end(), expected.begin() + RecordFileOffset(&kind, n));
        EXPECT_EQ(ImageOf(edit, LOAD_STEP_SHIP), expected);
        EXPECT_EQ(SaveGameEdit(edit, nullptr), 1);
        EXPECT_EQ(game().ReadBytes("ship.hst"), expected);
    }
    {
        game().WriteBytes("ship.hst", full);
        ASSERT_TRUE(Load());
        game().Resize("ship.hst", boundary + 50);
        Begin();
        Ship(450)->Warp = static_cast<uint16_t>(Ship(450)->Warp ^ 1);
        Messages messages;
        size_t size = 1;
        EXPECT_EQ(GameEditImage(edit, LOAD_STEP_SHIP, &size), nullptr);
        EXPECT_EQ(SaveGameEdit(edit, nullptr), 0);
        EXPECT_NE(messages.Text().find("ship 450 lies past its end, which is not where a record "
                                       "ends"),
                  std::string::npos)
            << messages.Text();
        EXPECT_EQ(game().ReadBytes("ship.hst").size(), boundary + 50);
    }
}

TEST_F(SaveTest, ConfigurationEditsReplaceOneLine) {
    SampleGame g = MakeSmallGame();
    g.Pconfig = "% korvan\r\nGameName = Test Game\r\n# kept\r\nAllowWormholes = No\r\n";
    Write(g, false);
    ASSERT_TRUE(Load());
    Begin();
    {
        Messages messages;
        EXPECT_EQ(SetConfigParameterText(edit, "NoSuchParameter", "1"), 0);
        EXPECT_NE(messages.Text().find("Error: unable to set 'NoSuchParameter'"), std::string::npos)
            << messages.Text();
    }
    ASSERT_EQ(SetConfigParameterText(edit, "allowwormholes", "yes"), 1);
    ASSERT_EQ(SetConfigParameterText(edit, "GameName", "Other"), 1);
    EXPECT_EQ(SaveGameEdit(edit, nullptr), 1);
    EXPECT_EQ(game().ReadText("pconfig.src"),
              "% korvan\r\nGameName = Other\r\n# kept\r\nAllowWormholes = Yes\r\n");
    EXPECT_EQ(game().ReadText("pconfig.src.bak"), g.Pconfig);
    ASSERT_TRUE(Load());
    EXPECT_EQ(HostConfig->AllowWormholes, 1);
}

// ---- Backups, modes and owners -----------------------------------------------

TEST_F(SaveTest, BackupsHoldTheReplacedBytesAndModeAndOwnerStay) {
    Write(MakeSampleGame(), false);
    const std::string ship = game().File("ship.hst");
    ASSERT_EQ(chmod(ship.c_str(), 0640), 0);
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(chown(ship.c_str(), 4242, 4343), 0);
    }
    const Bytes first = game().ReadBytes("ship.hst");
    const DirectoryListing before = ListDirectory(game().path());
    ASSERT_TRUE(Load());
    Begin();
    uint16_t n = 1;
    while (!IsShipInUse(n)) ++n;
    const uint16_t loaded = Ship(n)->Damage;
    ASSERT_NE(loaded, 17);
    ASSERT_NE(loaded, 18);
    Ship(n)->Damage = 17;
    ASSERT_EQ(SaveGameEdit(edit, nullptr), 1);
    const Bytes second = game().ReadBytes("ship.hst");
    EXPECT_NE(second, first);
    EXPECT_EQ(game().ReadBytes("ship.hst.bak"), first);
    struct stat st {};
    ASSERT_EQ(stat(ship.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (asRoot) {
        EXPECT_EQ(st.st_uid, 4242u);
        EXPECT_EQ(st.st_gid, 4343u);
    }
    // The edit goes on from what was saved.
    Ship(n)->Damage = 18;
    ASSERT_EQ(SaveGameEdit(edit, nullptr), 1);
    EXPECT_EQ(game().ReadBytes("ship.hst.bak"), second);
    // Back to the loaded value, without a backup: the file is the first one
    // again, the old backup stays as it was.
    Ship(n)->Damage = loaded;
    const SaveOptions noBackup = {nullptr, 0, 0};
    ASSERT_EQ(SaveGameEdit(edit, &noBackup), 1);
    EXPECT_EQ(game().ReadBytes("ship.hst"), first);
    EXPECT_EQ(game().ReadBytes("ship.hst.bak"), second);
    // Only the edited file's backup is new.
    DirectoryListing now = ListDirectory(game().path());
    now.erase("ship.hst.bak");
    EXPECT_EQ(Names(now), Names(before));
}

// Where the file system gives no second names the backup is a copy.
TEST_F(SaveTest, WithoutSecondNamesTheBackupIsACopy) {
    Write(MakeSampleGame(), false);
    const DirectoryListing files = ListDirectory(game().path());
    auto editShip = [] {
        uint16_t n = 1;
        while (!IsShipInUse(n)) ++n;
        Ship(n)->Damage = static_cast<uint16_t>(Ship(n)->Damage + 1);
    };
    // The step that makes the backup, from a save of the same game.
    GameDir twin;
    for (const auto& [name, bytes] : files) twin.WriteBytes(name, bytes);
    ASSERT_TRUE(Load(twin.path()));
    Begin();
    editShip();
    SetSaveFaultForTesting(0, SAVE_FAULT_NONE, 0);
    ASSERT_EQ(SaveGameEdit(edit, nullptr), 1);
    const std::string trace = SaveTraceForTesting();
    const size_t at = trace.find("link ship.hst ship.hst.bak\n");
    ASSERT_NE(at, std::string::npos) << trace;
    const unsigned long step = static_cast<unsigned long>(std::count(
                                   trace.begin(), trace.begin() + static_cast<long>(at), '\n')) +
                               1;

    ASSERT_TRUE(Load());
    Begin();
    editShip();
    SetSaveFaultForTesting(step, SAVE_FAULT_FAIL, EPERM);
    EXPECT_EQ(SaveGameEdit(edit, nullptr), 1);
    SetSaveFaultForTesting(0, SAVE_FAULT_NONE, 0);
    EXPECT_EQ(game().ReadBytes("ship.hst"), twin.ReadBytes("ship.hst"));
    EXPECT_EQ(game().ReadBytes("ship.hst.bak"), files.at("ship.hst"));
    struct stat st {};
    ASSERT_EQ(stat(game().File("ship.hst.bak").c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
    DirectoryListing now = ListDirectory(game().path());
    now.erase("ship.hst.bak");
    EXPECT_EQ(Names(now), Names(files));
}

// ---- Refusals ------------------------------------------------------------------

struct Refusal {
    const char* Name;
    std::function<void(const GameDir&)> Plant;  // after BeginGameEdit
    const char* Says;                           // after "Error: unable to save 'GAME/"
};

TEST_F(SaveTest, RefusedSavesLeaveEveryFileAsItWas) {
    const Refusal cases[] = {
        {"link",
         [](const GameDir& g) {
             std::rename(g.File("ship.hst").c_str(), g.File("real.hst").c_str());
             ASSERT_EQ(symlink("real.hst", g.File("ship.hst").c_str()), 0);
         },
         "ship.hst': it is a symbolic link"},
        {"directory",
         [](const GameDir& g) {
             std::remove(g.File("ship.hst").c_str());
             g.Subdir("ship.hst");
         },
         "ship.hst': Is a directory"},
        {"fifo",
         [](const GameDir& g) {
             std::remove(g.File("ship.hst").c_str());
             ASSERT_EQ(mkfifo(g.File("ship.hst").c_str(), 0644), 0);
         },
         "ship.hst': not a regular file"},
        {"device",
         [](const GameDir& g) {
             std::remove(g.File("ship.hst").c_str());
             // A character device of its own where one may be made (root).
             if (mknod(g.File("ship.hst").c_str(), S_IFCHR | 0644, makedev(1, 3)) != 0) {
                 ASSERT_TRUE(PutOddFile(g.File("ship.hst"), ODD_FIFO));
             }
         },
         "ship.hst': not a regular file"},
        {"socket",
         [](const GameDir& g) { ASSERT_TRUE(PutOddFile(g.File("ship.hst"), ODD_SOCKET)); },
         "ship.hst': not a regular file"},
        {"changed",
         [](const GameDir& g) {
             Bytes b = g.ReadBytes("ship.hst");
             b[b.size() / 2] ^= 1;
             g.WriteBytes("ship.hst", b);
         },
         "ship.hst': it changed since it was loaded"},
        {"removed", [](const GameDir& g) { std::remove(g.File("ship.hst").c_str()); },
         "ship.hst': it changed since it was loaded"},
        {"longer",
         [](const GameDir& g) {
             Bytes b = g.ReadBytes("ship.hst");
             b.push_back(0);
             g.WriteBytes("ship.hst", b);
         },
         "ship.hst': it changed since it was loaded"},
        {"backup is a directory", [](const GameDir& g) { g.Subdir("ship.hst.bak"); },
         "ship.hst.bak': Is a directory"},
        {"backup is a link",
         [](const GameDir& g) {
             ASSERT_EQ(symlink("elsewhere", g.File("ship.hst.bak").c_str()), 0);
         },
         "ship.hst.bak': it is a symbolic link"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.Name);
        Fresh();
        Write(MakeSampleGame(), true);
        ASSERT_TRUE(Load());
        Begin();
        uint16_t n = 1;
        while (!IsShipInUse(n)) ++n;
        Ship(n)->Damage = static_cast<uint16_t>(Ship(n)->Damage + 1);
        ASSERT_EQ(SetConfigParameterText(edit, "GameName", "Changed"), 1);
        c.Plant(game());
        const DirectoryListing before = ListDirectory(game().path());
        Messages messages;
        EXPECT_EQ(SaveGameEdit(edit, nullptr), 0);
        EXPECT_NE(messages.Text().find("Error: unable to save '" + game().path() + "/" + c.Says),
                  std::string::npos)
            << messages.Text();
        EXPECT_EQ(ListDirectory(game().path()), before);
    }
}

TEST_F(SaveTest, AFileOfTheRootDirectoryIsWrittenOnlyToACopy) {
    Write(MakeSampleGame(), true);
    ASSERT_TRUE(Load());
    Begin();
    // A kind whose file was found in the root directory.
    const RecordKind* shared = nullptr;
    for (const RecordKind& kind : RecordKinds())
        if (LoadSteps[kind.Step].Directory == FO_EITHERDIR) shared = &kind;
    if (!shared) GTEST_SKIP() << "no record kind of a specification file yet";
    void* record = shared->Record(shared->First);
    const FieldDecl& f = shared->Fields[0];
    StoreFieldElement(f, record, 0, FieldElement(f, record, 0) ^ 1);
    const DirectoryListing gameBefore = ListDirectory(game().path());
    const DirectoryListing rootBefore = ListDirectory(root().path());
    {
        Messages messages;
        EXPECT_EQ(SaveGameEdit(edit, nullptr), 0);
        EXPECT_NE(messages.Text().find("it lies in the root directory, which other games share"),
                  std::string::npos)
            << messages.Text();
    }
    EXPECT_EQ(ListDirectory(game().path()), gameBefore);
    EXPECT_EQ(ListDirectory(root().path()), rootBefore);
    GameDir copy;
    const SaveOptions to = {copy.c_str(), 1, 0};
    EXPECT_EQ(SaveGameEdit(edit, &to), 1);
    const char* file = LoadSteps[shared->Step].File;
    EXPECT_NE(copy.ReadBytes(file), root().ReadBytes(file));
    EXPECT_EQ(ListDirectory(root().path()), rootBefore);
}

// A copy into the game's own directory (named another way) replaces its
// files only where they are still as loaded; the root's files come along.
TEST_F(SaveTest, ACopyIntoTheGamesOwnDirectoryIsCheckedAsASaveInPlace) {
    Write(MakeSampleGame(), true);
    ASSERT_TRUE(Load());
    Begin();
    uint16_t n = 1;
    while (!IsShipInUse(n)) ++n;
    Ship(n)->Damage = static_cast<uint16_t>(Ship(n)->Damage + 1);
    const std::string sameDir = game().path() + "/.";
    const SaveOptions to = {sameDir.c_str(), 0, 0};
    Bytes changed = game().ReadBytes("pdata.hst");
    changed[3] ^= 1;
    game().WriteBytes("pdata.hst", changed);
    const DirectoryListing before = ListDirectory(game().path());
    {
        Messages messages;
        EXPECT_EQ(SaveGameEdit(edit, &to), 0);
        EXPECT_NE(messages.Text().find("pdata.hst': it changed since it was loaded"),
                  std::string::npos)
            << messages.Text();
    }
    EXPECT_EQ(ListDirectory(game().path()), before);
    ASSERT_TRUE(Load());
    Begin();
    Ship(n)->Damage = static_cast<uint16_t>(Ship(n)->Damage + 1);
    EXPECT_EQ(SaveGameEdit(edit, &to), 1);
    EXPECT_EQ(game().ReadBytes("race.nm"), root().ReadBytes("race.nm"));
    EXPECT_NE(game().ReadBytes("ship.hst"), before.at("ship.hst"));
}

TEST_F(SaveTest, AFullDiskAndAReadOnlyDirectoryAreRefused) {
    Write(MakeSampleGame(), false);
    ASSERT_TRUE(Load());
    Begin();
    uint16_t n = 1;
    while (!IsShipInUse(n)) ++n;
    Ship(n)->Damage = 99;
    const DirectoryListing before = ListDirectory(game().path());
    {
        // The first write of the first file (its create is step 1).
        SetSaveFaultForTesting(2, SAVE_FAULT_FAIL, ENOSPC);
        Messages messages;
        EXPECT_EQ(SaveGameEdit(edit, nullptr), 0);
        SetSaveFaultForTesting(0, SAVE_FAULT_NONE, 0);
        EXPECT_NE(messages.Text().find("Error: unable to save '" + game().File("ship.hst") +
                                       "': No space left on device"),
                  std::string::npos)
            << messages.Text();
        EXPECT_EQ(ListDirectory(game().path()), before);
    }
    // Read-only for whoever saves: root is made another user for that.
    ASSERT_EQ(chmod(game().c_str(), 0555), 0);
    pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(4343) != 0 || setuid(4242) != 0)) _exit(90);
        Messages messages;
        if (SaveGameEdit(edit, nullptr) != 0) _exit(91);
        _exit(messages.Text().find("': Permission denied") != std::string::npos ? 0 : 92);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    chmod(game().c_str(), 0755);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ListDirectory(game().path()), before);
}

}  // namespace
