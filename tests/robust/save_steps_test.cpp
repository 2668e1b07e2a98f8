// A save of several files is all or nothing: killed or failing at any of its
// file operations, the game afterwards holds every old file or every new one
// and no temporary file; saves of one game wait for each other's lock.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kit/core/fields.h"
#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/message.h"
#include "kit/core/testhook.h"
#include "kit/data/loadseq.h"
#include "kit/data/records.h"
#include "kit/ext/save.h"
#include "tests/support/fixture.h"
#include "tests/support/isolate.h"
#include "tools/samplegame.h"

using namespace hostkit;

namespace {

// Puts exactly `files` into `dir`, removing everything else.
void Restore(const std::string& dir, const DirectoryListing& files) {
    for (const auto& [name, bytes] : ListDirectory(dir))
        if (!files.count(name)) std::remove((dir + "/" + name).c_str());
    for (const auto& [name, bytes] : files) {
        FILE* f = fopen((dir + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        fclose(f);
    }
}

bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string Captured(MessageCapture& capture) {
    size_t n = 0;
    const char* t = capture.Text(&n);
    return std::string(t, n);
}

int Load(const std::string& dir) {
    KitShutdown();
    KitStartup();
    GameDirectory = dir.c_str();
    RootDirectory = dir.c_str();
    return LoadGlobalData() == 1 && LoadGameData() == 1;
}

// One field of one record of every kind of the game directory's files
// changed, and pconfig.src: a save of several files.
void EditEveryGameFile(GameEdit* edit) {
    for (const RecordKind& kind : RecordKinds()) {
        if (LoadSteps[kind.Step].Directory != FO_GAMEDIR) continue;
        uint16_t n = kind.First;
        while (n < kind.Last && !kind.InUse(n)) ++n;
        void* record = kind.Record(n);
        for (uint16_t fi = 0; fi < kind.FieldCount; ++fi) {
            const FieldDecl& f = kind.Fields[fi];
            if (!FieldMemorySize(f)) continue;
            StoreFieldElement(f, record, 0, FieldElement(f, record, 0) ^ 1);
            break;
        }
    }
    SetConfigParameterText(edit, "GameName", "Saved Game");
}

// What one save does to a game: its files before and after.
struct Outcome {
    DirectoryListing Old;
    DirectoryListing New;
    std::vector<std::string> Changed;
};

// The game in `dir`, and what a save of EditEveryGameFile makes of it (in a
// copy, so `dir` keeps the old files).
Outcome Prepare(const GameDir& dir) {
    Outcome o;
    EXPECT_EQ(WriteSampleGame(dir.path(), MakeSampleGame(120, 11)), 1);
    o.Old = ListDirectory(dir.path());
    GameDir copy;
    Restore(copy.path(), o.Old);
    EXPECT_TRUE(Load(copy.path()));
    GameEdit* edit = BeginGameEdit();
    EditEveryGameFile(edit);
    const SaveOptions noBackup = {nullptr, 0, 0};
    EXPECT_EQ(SaveGameEdit(edit, &noBackup), 1);
    EndGameEdit(edit);
    KitShutdown();
    o.New = ListDirectory(copy.path());
    EXPECT_EQ(o.New.size(), o.Old.size());
    for (const auto& [name, bytes] : o.Old)
        if (o.New[name] != bytes) o.Changed.push_back(name);
    return o;
}

// "old", "new", or what is wrong with the directory; `temporariesAllowed`:
// what a save leaves for the next one to tidy may be there.
std::string StateOf(const std::string& dir, const Outcome& o, bool temporariesAllowed) {
    const DirectoryListing now = ListDirectory(dir);
    for (const auto& [name, bytes] : now) {
        if (o.Old.count(name)) continue;
        if (EndsWith(name, SaveBackupSuffix) && o.Old.count(name.substr(0, name.size() - 4)))
            continue;
        if (temporariesAllowed &&
            (name.find(SaveTemporaryMark) != std::string::npos || name == SaveIntentName))
            continue;
        return "stray " + name;
    }
    int olds = 0, news = 0;
    for (const std::string& name : o.Changed) {
        if (!now.count(name)) return "missing " + name;
        olds += now.at(name) == o.Old.at(name);
        news += now.at(name) == o.New.at(name);
    }
    for (const auto& [name, bytes] : o.Old)
        if (now.count(name) && now.at(name) != bytes && now.at(name) != o.New.at(name))
            return "garbled " + name;
    const int all = static_cast<int>(o.Changed.size());
    if (olds == all) return "old";
    if (news == all) return "new";
    return "mixed: " + std::to_string(olds) + " old, " + std::to_string(news) + " new";
}

// The kit's directories point into the test's games: put back afterwards.
class SaveSteps : public ::testing::Test {
protected:
    void TearDown() override {
        SetSaveFaultForTesting(0, SAVE_FAULT_NONE, 0);
        SetNoSecondNamesForTesting(0);
        UnlockGameDirectory();
        KitShutdown();
        GameDirectory = ".";
        RootDirectory = ".";
    }
};

TEST_F(SaveSteps, AKilledSaveLeavesAllOldOrAllNewFiles) {
    GameDir game;
    const Outcome o = Prepare(game);
    ASSERT_GE(o.Changed.size(), 5u);
    int olds = 0, news = 0;
    bool finished = false;
    for (unsigned long k = 1; k < 400 && !finished; ++k) {
        SCOPED_TRACE("killed at step " + std::to_string(k));
        Restore(game.path(), o.Old);
        pid_t pid = fork();
        if (pid == 0) {
            MessageCapture quiet;
            if (!Load(game.path())) _exit(3);
            GameEdit* edit = BeginGameEdit();
            if (!edit) _exit(4);
            EditEveryGameFile(edit);
            SetSaveFaultForTesting(k, SAVE_FAULT_KILL, 0);
            _exit(SaveGameEdit(edit, nullptr) == 1 ? 0 : 5);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (WIFEXITED(status)) {
            // The save ran to its end before step k.
            ASSERT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(StateOf(game.path(), o, false), "new");
            finished = true;
            break;
        }
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        // navrank's lock completes a save whose intent record is in place,
        // and does nothing else.
        KitStartup();
        GameDirectory = game.c_str();
        const bool intent = DirectoryListing(ListDirectory(game.path())).count(SaveIntentName) > 0;
        {
            MessageCapture silent;
            ASSERT_EQ(LockGameDirectory(0), 1);
            UnlockGameDirectory();
            EXPECT_EQ(Captured(silent), "");
        }
        const std::string afterLock = StateOf(game.path(), o, true);
        // One step commits the save: old files before it, new ones after.
        EXPECT_EQ(afterLock, intent || news ? "new" : "old");
        // The next save's completion also takes the temporary files away.
        ASSERT_EQ(CompleteInterruptedSave(game.c_str()), 1);
        const std::string state = StateOf(game.path(), o, false);
        EXPECT_EQ(state, afterLock);
        olds += state == "old";
        news += state == "new";
        KitShutdown();
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(olds, 10);
    EXPECT_GT(news, 3);
}

TEST_F(SaveSteps, AFailedStepLeavesTheOldFilesAndSaysWhy) {
    GameDir game;
    const Outcome o = Prepare(game);
    bool finished = false;
    int failures = 0;
    for (unsigned long k = 1; k < 400 && !finished; ++k) {
        SCOPED_TRACE("failed at step " + std::to_string(k));
        Restore(game.path(), o.Old);
        ASSERT_TRUE(Load(game.path()));
        GameEdit* edit = BeginGameEdit();
        ASSERT_NE(edit, nullptr);
        EditEveryGameFile(edit);
        int saved = 0;
        std::string said;
        {
            MessageCapture capture;
            SetSaveFaultForTesting(k, SAVE_FAULT_FAIL, EIO);
            saved = SaveGameEdit(edit, nullptr);
            finished = SaveStepsForTesting() < k;
            SetSaveFaultForTesting(0, SAVE_FAULT_NONE, 0);
            said = Captured(capture);
        }
        EndGameEdit(edit);
        if (saved) {
            // Only tidying after the renames can fail and still save.
            EXPECT_EQ(StateOf(game.path(), o, true), "new");
            EXPECT_EQ(said.find("Error: "), std::string::npos) << said;
        } else {
            ++failures;
            EXPECT_EQ(StateOf(game.path(), o, false), "old");
            EXPECT_EQ(said.rfind("Error: unable to save '", 0), 0u) << said;
            EXPECT_NE(said.find("Input/output error"), std::string::npos) << said;
        }
        ASSERT_EQ(CompleteInterruptedSave(game.c_str()), 1);
        EXPECT_EQ(StateOf(game.path(), o, false), saved ? "new" : "old");
        KitShutdown();
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(failures, 10);
}

// Each new file reaches the disk before the intent record names it, the
// intent record before the first rename, the renames before the record goes.
TEST_F(SaveSteps, TheStepsOfASaveComeInTheirOrder) {
    GameDir game;
    const Outcome o = Prepare(game);
    ASSERT_TRUE(Load(game.path()));
    GameEdit* edit = BeginGameEdit();
    ASSERT_NE(edit, nullptr);
    EditEveryGameFile(edit);
    SetSaveFaultForTesting(0, SAVE_FAULT_NONE, 0);
    ASSERT_EQ(SaveGameEdit(edit, nullptr), 1);
    EndGameEdit(edit);
    KitShutdown();
    // Temporary names as NAME.tmp, so the lines can be looked for.
    std::vector<std::string> steps;
    const std::string trace = SaveTraceForTesting();
    for (size_t at = 0, end; (end = trace.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = trace.substr(at, end - at);
        for (size_t t; (t = line.find(SaveTemporaryMark)) != std::string::npos;)
            line.replace(t, strlen(SaveTemporaryMark) + 6, ".tmp");
        steps.push_back(line);
    }
    auto index = [&](const std::string& step) {
        for (size_t i = 0; i < steps.size(); ++i)
            if (steps[i] == step) return static_cast<long>(i);
        ADD_FAILURE() << "no step '" << step << "' in\n" << trace;
        return -1L;
    };
    const std::string intent = SaveIntentName;
    const long intentInPlace = index("rename " + intent + ".tmp " + intent);
    EXPECT_LT(index("sync " + intent + ".tmp"), intentInPlace);
    const long intentSynced = index("sync .");
    EXPECT_GT(intentSynced, intentInPlace);
    long lastRename = -1;
    for (const std::string& name : o.Changed) {
        SCOPED_TRACE(name);
        const long create = index("create " + name + ".tmp");
        const long write = index("write " + name + ".tmp");
        const long sync = index("sync " + name + ".tmp");
        const long rename = index("rename " + name + ".tmp " + name);
        EXPECT_LT(create, write);
        EXPECT_LT(write, sync);
        EXPECT_LT(sync, intentInPlace);
        EXPECT_LT(index("link " + name + " " + name + SaveBackupSuffix), intentInPlace);
        EXPECT_LT(index("link " + name + " " + name + ".tmp"), intentInPlace);
        EXPECT_GT(rename, intentSynced);
        lastRename = std::max(lastRename, rename);
    }
    ASSERT_LT(lastRename + 2, static_cast<long>(steps.size()));
    EXPECT_EQ(steps[static_cast<size_t>(lastRename + 1)], "sync .");
    EXPECT_EQ(steps[static_cast<size_t>(lastRename + 2)], "unlink " + intent);
}

// Where the file system has no second names the old files cannot be kept
// aside: backups are copies, and a save that fails among its renames is
// completed by the next run instead of undone.
TEST_F(SaveSteps, WithoutSecondNamesAFailedSaveIsCompletedNotUndone) {
    GameDir game;
    const Outcome o = Prepare(game);
    SetNoSecondNamesForTesting(1);
    ASSERT_TRUE(Load(game.path()));
    GameEdit* edit = BeginGameEdit();
    ASSERT_NE(edit, nullptr);
    EditEveryGameFile(edit);
    SetSaveFaultForTesting(0, SAVE_FAULT_NONE, 0);
    EXPECT_EQ(SaveGameEdit(edit, nullptr), 1);
    EndGameEdit(edit);
    EXPECT_EQ(StateOf(game.path(), o, false), "new");
    for (const std::string& name : o.Changed) {
        struct stat st {};
        ASSERT_EQ(stat(game.File(name + SaveBackupSuffix).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_nlink, 1u) << name;
        EXPECT_EQ(DirectoryListing(ListDirectory(game.path())).at(name + SaveBackupSuffix),
                  o.Old.at(name));
    }
    // The step of the second file's rename, after the intent record's.
    const std::string trace = SaveTraceForTesting();
    unsigned long step = 0, line = 0;
    int renames = 0;
    bool intentInPlace = false;
    for (size_t at = 0, end; (end = trace.find('\n', at)) != std::string::npos; at = end + 1) {
        ++line;
        const std::string l = trace.substr(at, end - at);
        if (l.rfind("rename ", 0) != 0) continue;
        if (l.find(SaveIntentName) != std::string::npos)
            intentInPlace = true;
        else if (intentInPlace && ++renames == 2)
            step = line;
    }
    ASSERT_NE(step, 0u) << trace;

    Restore(game.path(), o.Old);
    ASSERT_TRUE(Load(game.path()));
    edit = BeginGameEdit();
    ASSERT_NE(edit, nullptr);
    EditEveryGameFile(edit);
    std::string said;
    {
        MessageCapture capture;
        SetSaveFaultForTesting(step, SAVE_FAULT_FAIL, EIO);
        EXPECT_EQ(SaveGameEdit(edit, nullptr), 0);
        said = Captured(capture);
    }
    SetSaveFaultForTesting(0, SAVE_FAULT_NONE, 0);
    EndGameEdit(edit);
    EXPECT_NE(said.find("Input/output error; the files could not be put back"), std::string::npos)
        << said;
    EXPECT_NE(said.find("the next save or load of the game completes the save"), std::string::npos)
        << said;
    ASSERT_EQ(CompleteInterruptedSave(game.c_str()), 1);
    EXPECT_EQ(StateOf(game.path(), o, false), "new");
    SetNoSecondNamesForTesting(0);
}

// Two runs that loaded the same game save at once: one writes, the other
// finds the file changed under it.
TEST_F(SaveSteps, TwoSavesAtOnceNeverMix) {
    GameDir game;
    const Outcome o = Prepare(game);
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t pids[2];
    for (int c = 0; c < 2; ++c) {
        pids[c] = fork();
        if (pids[c] == 0) {
            MessageCapture quiet;
            if (!Load(game.path())) _exit(3);
            GameEdit* edit = BeginGameEdit();
            if (!edit) _exit(4);
            EditEveryGameFile(edit);
            if (c == 1) SetConfigParameterText(edit, "GameName", "Other Game");
            char b = 'r';
            if (write(ready[1], &b, 1) != 1 || read(go[0], &b, 1) != 1) _exit(6);
            const int saved = SaveGameEdit(edit, nullptr);
            const std::string said = Captured(quiet);
            if (saved) _exit(c == 0 ? 10 : 11);
            _exit(said.find("it changed since it was loaded") != std::string::npos ? 20 : 21);
        }
    }
    char b;
    for (int c = 0; c < 2; ++c) ASSERT_EQ(read(ready[0], &b, 1), 1);
    ASSERT_EQ(write(go[1], "gg", 2), 2);
    int codes[2];
    for (int c = 0; c < 2; ++c) {
        int status = 0;
        ASSERT_EQ(waitpid(pids[c], &status, 0), pids[c]);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        codes[c] = WEXITSTATUS(status);
    }
    for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
    const int winner = codes[0] == 10 ? 0 : 1;
    EXPECT_EQ(codes[winner], 10 + winner);
    EXPECT_EQ(codes[1 - winner], 20);
    const Bytes config = DirectoryListing(ListDirectory(game.path()))["pconfig.src"];
    const std::string text(config.begin(), config.end());
    EXPECT_NE(text.find(winner == 0 ? "Saved Game" : "Other Game"), std::string::npos) << text;
}

// Holds the game directory's lock in a child until a byte comes, then lets
// it go after `releaseAfterMs`.
struct LockHolder {
    pid_t Pid = -1;
    int Tell = -1;
    LockHolder(const std::string& dir, int releaseAfterMs) {
        int ready[2], tell[2];
        if (pipe(ready) != 0 || pipe(tell) != 0) return;
        Pid = fork();
        if (Pid == 0) {
            close(ready[0]);
            close(tell[1]);
            int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
            char b = 'l';
            if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(ready[1], &b, 1) != 1) _exit(1);
            if (read(tell[0], &b, 1) != 1) _exit(0);
            usleep(static_cast<useconds_t>(releaseAfterMs) * 1000);
            _exit(0);
        }
        char b;
        if (read(ready[0], &b, 1) != 1) ADD_FAILURE() << "no lock holder";
        close(ready[0]);
        close(ready[1]);
        close(tell[0]);
        Tell = tell[1];
    }
    void Release() {
        if (write(Tell, "x", 1) != 1) ADD_FAILURE() << "lock holder gone";
    }
    ~LockHolder() {
        close(Tell);
        int status;
        waitpid(Pid, &status, 0);
    }
};

TEST_F(SaveSteps, ASaveWaitsForTheGamesLockAndGivesUpAfterTheWait) {
    GameDir game;
    const Outcome o = Prepare(game);
    ASSERT_TRUE(Load(game.path()));
    GameEdit* edit = BeginGameEdit();
    ASSERT_NE(edit, nullptr);
    EditEveryGameFile(edit);
    {
        LockHolder holder(game.path(), 0);
        MessageCapture capture;
        const SaveOptions shortWait = {nullptr, 1, 50};
        EXPECT_EQ(SaveGameEdit(edit, &shortWait), 0);
        EXPECT_EQ(Captured(capture),
                  "Error: unable to lock '" + game.path() + "': in use by another run\n");
        EXPECT_EQ(StateOf(game.path(), o, false), "old");
    }
    {
        LockHolder holder(game.path(), 150);
        holder.Release();
        const SaveOptions longWait = {nullptr, 1, 20000};
        EXPECT_EQ(SaveGameEdit(edit, &longWait), 1);
        EXPECT_EQ(StateOf(game.path(), o, false), "new");
    }
    EndGameEdit(edit);
    KitShutdown();
}

// A tool that took the lock itself (as navrank does) saves without waiting
// on its own lock, in place and to another directory.
TEST_F(SaveSteps, ALockThisProcessHoldsIsNotTakenAgain) {
    GameDir game, copy;
    const Outcome o = Prepare(game);
    ASSERT_TRUE(Load(game.path()));
    ASSERT_EQ(LockGameDirectory(0), 1);
    GameEdit* edit = BeginGameEdit();
    ASSERT_NE(edit, nullptr);
    EditEveryGameFile(edit);
    const SaveOptions noWait = {nullptr, 1, 0};
    EXPECT_EQ(SaveGameEdit(edit, &noWait), 1);
    EXPECT_EQ(StateOf(game.path(), o, false), "new");
    const SaveOptions to = {copy.c_str(), 1, 0};
    EXPECT_EQ(SaveGameEdit(edit, &to), 1);
    EXPECT_EQ(ListDirectory(copy.path()).at("ship.hst"), o.New.at("ship.hst"));
    // Still held: another process cannot have it.
    ChildResult r = RunIsolated([&] { _exit(LockGameDirectory(0) == 0 ? 0 : 1); });
    EXPECT_EQ(r.status, 0);
    EndGameEdit(edit);
    UnlockGameDirectory();
    KitShutdown();
}

// ---- Completion by the next run ----------------------------------------------

void WriteFile(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

// navrank itself completes a save left with its intent record in place.
TEST_F(SaveSteps, NavrankCompletesASaveCutShort) {
    GameDir game;
    const Outcome o = Prepare(game);
    Restore(game.path(), o.Old);
    const Bytes& ship = o.New.at("ship.hst");
    WriteFile(game.File("ship.hst.tmp-Ab12Cd"), std::string(ship.begin(), ship.end()));
    WriteFile(game.File("ship.hst.tmp-Old000"), "old");
    WriteFile(game.File(SaveIntentName),
              "hostkit save intent\nship.hst.tmp-Ab12Cd ship.hst ship.hst.tmp-Old000\nend 1\n");
    ChildResult r = RunProgram({NavrankBinary(), game.path()});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("intent"), std::string::npos) << r.out;
    const DirectoryListing now = ListDirectory(game.path());
    EXPECT_EQ(now.at("ship.hst"), ship);
    EXPECT_FALSE(now.count(SaveIntentName));
    EXPECT_FALSE(now.count("ship.hst.tmp-Ab12Cd"));
    EXPECT_FALSE(now.count("ship.hst.tmp-Old000"));
}

// Intent records no save writes are never followed: the lock leaves them,
// the next save removes them; only a save's own temporary names go.
TEST_F(SaveSteps, OnlyAWholeIntentRecordOfOwnNamesIsFollowed) {
    const char* intents[] = {
        "hostkit save intent\nship.hst.tmp-Ab12Cd ship.hst -\n",
        "hostkit save intent\nship.hst.tmp-Ab12Cd ship.hst -\nend 2\n",
        "hostkit save intent\n../ship.hst.tmp-Ab12Cd ship.hst -\nend 1\n",
        "hostkit save intent\nship.hst.tmp-Ab12Cd navrank.log -\nend 1\n",
        "hostkit save intent\nnotes.txt.tmp-Ab12Cd notes.txt -\nend 1\n",
        "hostkit save intent\npdata.hst.tmp-Ab12Cd ship.hst -\nend 1\n",
        "other text\nend 0\n",
    };
    for (const char* text : intents) {
        SCOPED_TRACE(text);
        GameDir game;
        ASSERT_EQ(WriteSampleGame(game.path(), MakeSmallGame()), 1);
        WriteFile(game.File("ship.hst.tmp-Ab12Cd"), "new");
        WriteFile(game.File("pdata.hst.tmp-Ab12Cd"), "new");
        WriteFile(game.File(SaveIntentName), text);
        const DirectoryListing before = ListDirectory(game.path());
        KitStartup();
        GameDirectory = game.c_str();
        {
            MessageCapture capture;
            ASSERT_EQ(LockGameDirectory(0), 1);
            UnlockGameDirectory();
            EXPECT_EQ(Captured(capture), "");
        }
        EXPECT_EQ(ListDirectory(game.path()), before);
        {
            MessageCapture capture;
            EXPECT_EQ(CompleteInterruptedSave(game.c_str()), 1);
            EXPECT_EQ(Captured(capture).rfind("Warning: '" + game.File(SaveIntentName) +
                                                  "' is no whole intent record of a save",
                                              0),
                      0u)
                << Captured(capture);
        }
        DirectoryListing expected = before;
        expected.erase(SaveIntentName);
        expected.erase("ship.hst.tmp-Ab12Cd");
        expected.erase("pdata.hst.tmp-Ab12Cd");
        EXPECT_EQ(ListDirectory(game.path()), expected);
        KitShutdown();
    }
}

TEST_F(SaveSteps, StaleTemporaryFilesOfOtherNamesStay) {
    GameDir game;
    ASSERT_EQ(WriteSampleGame(game.path(), MakeSmallGame()), 1);
    const DirectoryListing game0 = ListDirectory(game.path());
    for (const char* name : {"ship.hst.tmp-Ab12Cd", "SHIP.HST.tmp-Ab12Cd",
                             "ship.hst.bak.tmp-Q1w2E3", "hostkit-save.intent.tmp-zzzzzz"})
        WriteFile(game.File(name), "stale");
    const char* kept[] = {"ship.hst.tmp-Ab12", "ship.hst.tmp-Ab12Cd7", "notes.txt.tmp-Ab12Cd",
                          "ship.hst.tmp-Ab_2Cd"};
    for (const char* name : kept) WriteFile(game.File(name), "keep");
    game.Subdir("pdata.hst.tmp-Qwerty");
    ASSERT_EQ(symlink("ship.hst", game.File("gen.hst.tmp-Link00").c_str()), 0);
    // navrank's lock does not list the directory: without an intent record
    // it leaves everything.
    const DirectoryListing planted = ListDirectory(game.path());
    KitStartup();
    GameDirectory = game.c_str();
    ASSERT_EQ(LockGameDirectory(0), 1);
    UnlockGameDirectory();
    EXPECT_EQ(ListDirectory(game.path()), planted);
    EXPECT_EQ(CompleteInterruptedSave(game.c_str()), 1);
    KitShutdown();
    GameDirectory = ".";
    DirectoryListing expected = game0;
    for (const char* name : kept) expected[name] = {'k', 'e', 'e', 'p'};
    expected["pdata.hst.tmp-Qwerty"] = {'<', 'o', 't', 'h', 'e', 'r', '>'};
    expected["gen.hst.tmp-Link00"] = {'<', 'o', 't', 'h', 'e', 'r', '>'};
    EXPECT_EQ(ListDirectory(game.path()), expected);
}

}  // namespace
