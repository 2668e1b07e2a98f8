// The load table against the loaders it names: where each file is looked
// for, whether it must be there, which results stop a sequence, when a step
// runs at all, what a file needs, and the reporting mode of the text files.
#include "kit/data/loadseq.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kit/config/pconfig.h"
#include "kit/data/hostio.h"
#include "kit/ext/auxdata.h"
#include "kit/ext/hullfunc.h"
#include "kit/ext/worm.h"
#include "tests/support/isolate.h"
#include "tests/support/kittest.h"
#include "tools/samplegame.h"

using namespace hostkit;

namespace {

// Uses EXPECT_GE because gtest's ASSERT macros can't be used in a function that returns a value.
int Row(const char* file) {
    int index = FindLoadStep(file);
    EXPECT_GE(index, 0) << file;
    return index;
}

// Runs the rows a row needs, then the row itself.
int LoadWithNeeds(int index) {
    // Bit i of the mask stands for row i. Rows are loaded in table order and without recursion,
    // which works because the mask also holds indirect needs and names only earlier rows;
    // NeedsComeEarlierAndCountThroughOtherRows checks that. The results of the needed rows are not
    // looked at.
    uint32_t needs = LoadStepNeeds(index);
    for (int i = 0; i < index; ++i)
        if (needs & (1u << i)) LoadSteps[i].Load();
    return LoadSteps[index].Load();
}

using LoadSeqTest = KitTest;

// The file only in the root directory: a row that looks there finds it, a
// row of the game directory does not (fatal when required, absent else).
TEST_F(LoadSeqTest, EachRowLooksWhereItsLoaderLooks) {
    // Whether an optional file's data was read.
    const std::map<std::string, std::function<int()>> found = {
        {"nextturn.hst", [] { return TurnHeaderMissing ? 0 : 1; }},
        {"wormhole.txt", [] { return WormholeCount() > 0 ? 1 : 0; }},
        {"auxdata.hst", [] { return AuxDataAbsent ? 0 : 1; }},
        {"hullfunc.txt", [] { return HullFunctionMask(12, HF_CLOAK) == 0x88 ? 1 : 0; }},
    };
    // The root directory holds a complete game throughout, so in the first half of the loop the
    // tested file is missing from the game directory alone.
    ASSERT_TRUE(WriteSampleGame(root.path(), MakeSampleGame(20)));
    for (int i = 0; i < LoadStepCount; ++i) {
        const LoadStep& step = LoadSteps[i];
        SCOPED_TRACE(step.File);
        GameDir onlyElsewhere;
        ASSERT_TRUE(WriteSampleGame(onlyElsewhere.path(), MakeSampleGame(20)));
        std::remove(onlyElsewhere.File(step.File).c_str());
        const std::string dir = onlyElsewhere.path();
        ChildResult r = RunIsolated([&] {
            GameDirectory = dir.c_str();
            // Once set, the flag survives later loads, so it is cleared here to let the probe see
            // what this load did.
            TurnHeaderMissing = 0;
            LoadWithNeeds(i);
            auto probe = found.find(step.File);
            // A row without a probe prints 1 as soon as its load returns; for a required file,
            // getting this far is the proof that it was found.
            printf("[%d]", probe == found.end() ? 1 : probe->second());
        });
        const bool inRoot = step.Directory == FO_EITHERDIR;
        // The loader ends the child before it can print, and its message must name the game
        // directory. The rest of the loop is skipped, as a file looked for only there has already
        // been tested as missing.
        if (step.Required && !inRoot) {
            EXPECT_EQ(r.status, 255) << r.out;
            EXPECT_NE(r.out.find("unable to open '" + dir + "/"), std::string::npos) << r.out;
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find(inRoot ? "[1]" : "[0]"), std::string::npos) << r.out;
        // Found nowhere: only the rows that do without it live on.
        GameDir nowhere;
        ASSERT_TRUE(WriteSampleGame(nowhere.path(), MakeSampleGame(20)));
        std::remove(nowhere.File(step.File).c_str());
        const std::string bare = nowhere.path();
        ChildResult gone = RunIsolated([&] {
            // Both directories now point to the same place, which lacks the file, so the root can
            // no longer supply it.
            GameDirectory = bare.c_str();
            RootDirectory = bare.c_str();
            LoadWithNeeds(i);
        });
        EXPECT_EQ(gone.status, step.Required ? 255 : 0) << gone.out;
    }
}

// A failing step stops its sequence with the sequence's message: the files
// after it are never opened (they are gone, which would be fatal).
TEST_F(LoadSeqTest, TheFirstFailingStepEndsItsSequence) {
    struct Case {
        const char* file;
        const char* text;  // replaces the file; null: cut to 1 byte
        const char* summary;
    };
    // One byte is too short for any of the binary files. The wormhole file is text, so it gets a
    // line with three numbers, too few to be accepted.
    const Case cases[] = {
        {"beamspec.dat", nullptr, "Unable to read global game data"},
        {"hullspec.dat", nullptr, "Unable to read global game data"},
        {"planet.nm", nullptr, "Unable to read global game data"},
        {"pdata.hst", nullptr, "Unable to read game data files"},
        {"mines.hst", nullptr, "Unable to read game data files"},
        {"gen.hst", nullptr, "Unable to read game data files"},
        {"wormhole.txt", "1 2 3\n", "Unable to read game data files"},
        {"auxdata.hst", nullptr, "Unable to read game data files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        GameDir g;
        ASSERT_TRUE(WriteSampleGame(g.path(), MakeSampleGame(20)));
        if (c.text)
            g.WriteText(c.file, c.text);
        else
            g.Resize(c.file, 1);
        const int failing = Row(c.file);
        // Removes only later files of the same sequence. For a row of the game sequence the global
        // files must stay complete, since LoadGlobalData runs first. If the sequence went on past
        // the failure, a missing required file would end the child with status 255 instead of 0.
        for (int i = failing + 1; i < LoadStepCount; ++i)
            if (LoadSteps[i].Sequence == LoadSteps[failing].Sequence)
                std::remove(g.File(LoadSteps[i].File).c_str());
        const std::string dir = g.path();
        ChildResult r = RunIsolated([&] {
            GameDirectory = RootDirectory = dir.c_str();
            TurnHeaderMissing = 0;
            int global = LoadGlobalData();
            // A failure in the global sequence is judged by that sequence's own result, and the
            // game data is not loaded after it.
            int result = LoadSteps[failing].Sequence == LOAD_GLOBAL ? global : LoadGameData();
            printf("[%d]", result);
        });
        EXPECT_EQ(r.status, 0) << r.out;
        // The summary must be directly followed by the printed [0], so it is the last message and
        // the sequence returned 0.
        EXPECT_NE(r.out.find("Error: " + std::string(c.summary) + "\r\n[0]"), std::string::npos)
            << r.out;
    }
}

TEST_F(LoadSeqTest, StepsWithAConditionRunOnlyWhenItHolds) {
    struct Case {
        const char* what;
        const char* pconfig;
        bool turnHeader;
        const char* broken;
        int result;
    };
    // Cases come in pairs with the same broken file, and only the condition differs. A result of 0
    // means the step ran and met the bad file; 1 means it was skipped and the file never mattered.
    const Case cases[] = {
        {"wormholes on", "AllowWormholes = Yes\n", true, "wormhole.txt", 0},
        {"wormholes off", "AllowWormholes = No\n", true, "wormhole.txt", 1},
        {"with a turn header", "", true, "auxdata.hst", 0},
        {"without a turn header", "", false, "auxdata.hst", 1},
    };
    for (const Case& c : cases) {
        GameDir g;
        SampleGame sample = MakeSampleGame(20);
        sample.Pconfig = c.pconfig;
        ASSERT_TRUE(WriteSampleGame(g.path(), sample));
        if (!c.turnHeader) std::remove(g.File("nextturn.hst").c_str());
        g.WriteText(c.broken, "1 2 3\n");
        const std::string dir = g.path();
        ChildResult r = RunIsolated([&] {
            GameDirectory = RootDirectory = dir.c_str();
            TurnHeaderMissing = 0;
            printf("[%d %d]", LoadGlobalData(), LoadGameData());
        });
        EXPECT_NE(r.out.find("[1 " + std::to_string(c.result) + "]"), std::string::npos)
            << c.what << ": " << r.out;
    }
    // The conditions as the kit stands.
    const LoadStep& wormholes = LoadSteps[Row("wormhole.txt")];
    const LoadStep& aux = LoadSteps[Row("auxdata.hst")];
    const LoadStep& ships = LoadSteps[Row("ship.hst")];
    // These checks load nothing: LoadStepApplies answers from the current settings, so changing
    // the setting or the flag changes the answer at once. The ship row has no such condition and
    // applies even without a turn header.
    HostConfig->AllowWormholes = 0;
    EXPECT_EQ(LoadStepApplies(wormholes), 0);
    HostConfig->AllowWormholes = 1;
    EXPECT_EQ(LoadStepApplies(wormholes), 1);
    TurnHeaderMissing = 1;
    EXPECT_EQ(LoadStepApplies(aux), 0);
    EXPECT_EQ(LoadStepApplies(ships), 1);
    TurnHeaderMissing = 0;
    EXPECT_EQ(LoadStepApplies(aux), 1);
}

TEST_F(LoadSeqTest, WhichResultsLetASequenceGoOn) {
    struct Case {
        const char* file;
        std::vector<int> results;
        std::vector<int> succeeded;
    };
    // Shows three rules. For ship.hst only 1 is a success, so 2 and -1 stop the sequence; for
    // wormhole.txt anything but 0 will do; for pconfig.src and hullfunc.txt even 0 lets it go on.
    const Case cases[] = {
        {"ship.hst", {0, 1, 2, -1}, {0, 1, 0, 0}},
        {"wormhole.txt", {0, 1, 2, -1}, {0, 1, 1, 1}},
        {"pconfig.src", {0, 1, 2, -1}, {1, 1, 1, 1}},
        {"hullfunc.txt", {0, 1}, {1, 1}},
    };
    for (const Case& c : cases) {
        const LoadStep& step = LoadSteps[Row(c.file)];
        for (size_t i = 0; i < c.results.size(); ++i)
            EXPECT_EQ(LoadStepSucceeded(step, c.results[i]), c.succeeded[i])
                << c.file << " " << c.results[i];
    }
}

TEST_F(LoadSeqTest, NeedsComeEarlierAndCountThroughOtherRows) {
    for (int i = 0; i < LoadStepCount; ++i) {
        uint32_t needs = LoadStepNeeds(i);
        // Shifting out the i lower bits leaves only row i and those after it, which must be clear.
        // For row 3, a mask of 0101 gives 0 and passes, while 1000 gives 1 and fails.
        EXPECT_EQ(needs >> i, 0u) << LoadSteps[i].File << " needs itself or a later row";
    }
    EXPECT_EQ(LoadStepNeeds(Row("hullfunc.txt")),
              (1u << Row("hullspec.dat")) | (1u << Row("pconfig.src")));
    EXPECT_EQ(LoadStepNeeds(Row("auxdata.hst")), 1u << Row("nextturn.hst"));
    EXPECT_EQ(LoadStepNeeds(Row("pdata.hst")),
              (1u << Row("xyplan.dat")) | (1u << Row("pconfig.src")));
    EXPECT_EQ(LoadStepNeeds(Row("ship.hst")), 0u);
    // An index outside the table has no needs, at either end, so callers get 0 and not an error.
    EXPECT_EQ(LoadStepNeeds(-1), 0u);
    EXPECT_EQ(LoadStepNeeds(LoadStepCount), 0u);
    // File names match without regard to case but only as a whole; a shortened name or a null
    // pointer gives -1.
    EXPECT_EQ(FindLoadStep("HULLFUNC.TXT"), Row("hullfunc.txt"));
    EXPECT_EQ(FindLoadStep("hullfunc.tx"), -1);
    EXPECT_EQ(FindLoadStep(nullptr), -1);
}

// Programs name a file by its row: each name must be the row of its file,
// and every row has a name.
TEST_F(LoadSeqTest, EachNamedRowIsItsFile) {
    const std::pair<LoadStepRow, const char*> named[] = {
        {LOAD_STEP_BEAMSPEC, "beamspec.dat"}, {LOAD_STEP_TORPSPEC, "torpspec.dat"},
        {LOAD_STEP_RACENM, "race.nm"},        {LOAD_STEP_HULLSPEC, "hullspec.dat"},
        {LOAD_STEP_ENGSPEC, "engspec.dat"},   {LOAD_STEP_TRUEHULL, "truehull.dat"},
        {LOAD_STEP_XYPLAN, "xyplan.dat"},     {LOAD_STEP_PLANETNM, "planet.nm"},
        {LOAD_STEP_PCONFIG, "pconfig.src"},   {LOAD_STEP_NEXTTURN, "nextturn.hst"},
        {LOAD_STEP_PDATA, "pdata.hst"},       {LOAD_STEP_SHIP, "ship.hst"},
        {LOAD_STEP_BDATA, "bdata.hst"},       {LOAD_STEP_MINES, "mines.hst"},
        {LOAD_STEP_GEN, "gen.hst"},           {LOAD_STEP_WORMHOLE, "wormhole.txt"},
        {LOAD_STEP_AUXDATA, "auxdata.hst"},   {LOAD_STEP_HULLFUNC, "hullfunc.txt"},
    };
    ASSERT_EQ(std::size(named), static_cast<size_t>(LoadStepCount));
    for (const auto& [row, file] : named) {
        EXPECT_STREQ(LoadSteps[row].File, file);
        EXPECT_EQ(LoadSteps[row].Row, row) << file;
        EXPECT_EQ(FindLoadStep(file), row) << file;
    }
    // Needs written by name are the rows of those files.
    EXPECT_EQ(LoadStepRows(LOAD_STEP_XYPLAN, LOAD_STEP_PCONFIG),
              (1u << Row("xyplan.dat")) | (1u << Row("pconfig.src")));
}

// Every row has a loader, and exactly the binary files (no line-by-line
// reporting loader) have the sizes their records need.
TEST_F(LoadSeqTest, EveryRowHasALoaderAndEachBinaryFileItsSizes) {
    for (int i = 0; i < LoadStepCount; ++i) {
        const LoadStep& step = LoadSteps[i];
        EXPECT_NE(step.Load, nullptr) << step.File;
        LoadStepSize size{};
        EXPECT_EQ(GetLoadStepSize(i, &size), step.LoadReporting ? 0 : 1) << step.File;
        if (!step.LoadReporting) {
            EXPECT_GT(size.Needed, 0u) << step.File;
        }
    }
}

// The one wording of why a file is not read, for every program that says it.
TEST_F(LoadSeqTest, EachConditionSaysWhyItsFileIsNotRead) {
    EXPECT_STREQ(NotReadReason(LoadSteps[LOAD_STEP_WORMHOLE].Condition),
                 "wormholes are off (AllowWormholes)");
    EXPECT_STREQ(NotReadReason(LoadSteps[LOAD_STEP_AUXDATA].Condition),
                 "there is no turn header (nextturn.hst) to match it");
    for (int i = 0; i < LoadStepCount; ++i)
        EXPECT_EQ(*NotReadReason(LoadSteps[i].Condition) == '\0',
                  LoadSteps[i].Condition == LOAD_ALWAYS)
            << LoadSteps[i].File;
}

// A process that loads a game without a turn header and then one with it
// reads the second one's auxiliary data.
TEST_F(LoadSeqTest, EachLoadReadsTheTurnHeaderAnew) {
    GameDir a;
    SampleGame without = MakeSampleGame(20);
    // The first game has no turn header, so its load leaves TurnHeaderMissing at 1, the state that
    // must not carry over to the second.
    without.WithTurnHeader = 0;
    ASSERT_TRUE(WriteSampleGame(a.path(), without));
    ASSERT_TRUE(WriteSampleGame(game.path(), MakeSampleGame(20)));
    const std::string first = a.path();
    const std::string second = game.path();
    ChildResult r = RunIsolated([&] {
        GameDirectory = RootDirectory = first.c_str();
        LoadGlobalData();
        LoadGameData();
        printf("[%d]", TurnHeaderMissing);
        // The restart lies between the two games. Both directories are set again after it, before
        // the second load.
        KitShutdown();
        KitStartup();
        GameDirectory = RootDirectory = second.c_str();
        // The && makes sure that the game data is loaded after the global data, and only if that
        // succeeded.
        int loaded = LoadGlobalData() && LoadGameData();
        uint16_t major = 0, minor = 0;
        // The auxiliary step is skipped while the flag is 1, so a known version with major number
        // 3 shows that the second game's file was really read.
        int known = AuxDataVersion(&major, &minor);
        printf("[%d %d %d %u]", loaded, TurnHeaderMissing, known, major);
    });
    EXPECT_EQ(r.out, "[1][1 0 1 3]");
}

// One refused line as handed to the callback. The message is copied into a string, so it doesn't
// matter how long the loader keeps its text.
struct Defect {
    unsigned line;
    std::string message;
};

// The context is the vector whose address was given to LoadReporting; it comes back unchanged with
// each refused line.
void Collect(void* context, unsigned line, const char* message) {
    static_cast<std::vector<Defect>*>(context)->push_back({line, message});
}

// In the reporting mode a text file's every refused line is reported and
// handed over, and reading goes on.
TEST_F(LoadSeqTest, TheTextFilesReportEveryRefusedLine) {
    struct Case {
        const char* file;
        std::string text;
        std::vector<unsigned> lines;
        std::string firstMessage;
    };
    const Case cases[] = {
        {"pconfig.src",
         "ScanRange = 1\nNope = 2\n# fine\nScanRange = 3\nRecycleRate = 9\nx\n",
         {2, 4, 6},
         "pconfig.src: parameter error at line 2"},
        {"hullfunc.txt",
         "Hull = 0\nHull = 1\nFunction = 1\nPlayersAllowed = 99\nHull = 2\n",
         {1, 4},
         "Malformed assignment in HULLFUNC.TXT line 1"},
        {"wormhole.txt",
         "1 1 1 1 1\n1 1 1 1 1 1\n1 1 1 1 0 1\n",
         {1, 3},
         "Format error in wormhole file at line 1 -- wormhole ignored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(WriteSampleGame(game.path(), MakeSampleGame(20)));
        game.WriteText(c.file, c.text);
        const int index = Row(c.file);
        // Checked before the child calls through this pointer; a row without a reporting loader
        // would have null here.
        ASSERT_NE(LoadSteps[index].LoadReporting, nullptr);
        ChildResult r = RunIsolated([&] {
            // The needed rows are loaded in the normal mode, so only defects of the file under
            // test are collected.
            uint32_t needs = LoadStepNeeds(index);
            for (int i = 0; i < index; ++i)
                if (needs & (1u << i)) LoadSteps[i].Load();
            std::vector<Defect> defects;
            // The result is 0 as soon as lines were refused, even though reading went on to the
            // end of the file.
            int result = LoadSteps[index].LoadReporting(Collect, &defects);
            printf("[result %d, lines", result);
            for (const Defect& d : defects) printf(" %u", d.line);
            printf(", first %s]", defects.empty() ? "" : defects[0].message.c_str());
        });
        EXPECT_EQ(r.status, 0) << r.out;
        std::string want = "[result 0, lines";
        for (unsigned line : c.lines) want += " " + std::to_string(line);
        want += ", first " + c.firstMessage + "]";
        EXPECT_NE(r.out.find(want), std::string::npos) << r.out;
        // Each was reported as an error first, as the fatal mode would word it.
        EXPECT_NE(r.out.find("Error: " + c.firstMessage + "\r\n"), std::string::npos) << r.out;
    }
}

}  // namespace

namespace {

// What a tool is told about a file its load does not read: the loader's own
// search, in the loader's directories, under both names.
TEST_F(LoadSeqTest, FindLoadStepFileSeesWhatTheLoaderWouldOpen) {
    const LoadStep& worm = LoadSteps[LOAD_STEP_WORMHOLE];  // game directory only
    const LoadStep& race = LoadSteps[LOAD_STEP_RACENM];    // game, then root
    EXPECT_EQ(FindLoadStepFile(worm), LOAD_FILE_ABSENT);
    root.WriteText("wormhole.txt", "");
    EXPECT_EQ(FindLoadStepFile(worm), LOAD_FILE_ABSENT);
    game.WriteText("WORMHOLE.TXT", "");
    EXPECT_EQ(FindLoadStepFile(worm), LOAD_FILE_PRESENT);
    EXPECT_EQ(FindLoadStepFile(race), LOAD_FILE_ABSENT);
    root.WriteText("race.nm", "");
    EXPECT_EQ(FindLoadStepFile(race), LOAD_FILE_PRESENT);
    game.Subdir("race.nm");
    EXPECT_EQ(FindLoadStepFile(race), LOAD_FILE_NOT_REGULAR);
}

}  // namespace
