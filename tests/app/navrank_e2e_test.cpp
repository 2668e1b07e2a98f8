// navrank run as a program on game directories written by our own code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/isolate.h"
#include "tools/samplegame.h"

using namespace hostkit;

namespace {

// Goes to the screen only: the log texts expected below begin with kLoading.
const std::string kBanner =
    "\r\nArmadex Score 1.02, written by the navrank developers\r\n\r\n"
    "KORVAN Development Kit Version 3.2.3.2\r\n"
    "Written by the host kit developers; free for use by game tools.\r\n\r\n";
const std::string kLoading = "loading data...\r\n";
// Warnings about ships appear between these two lines, so a test that expects some has to spell
// the lines out.
const std::string kScoring = "generating scores...\r\nwriting scores...\r\n";

// The tables use code page 437: C4 is the horizontal bar, B3 the vertical one and C5 the crossing.
std::string Bars(int n) { return std::string(static_cast<size_t>(n), '\xC4'); }

// 12 columns for the race, 7 for the total, ten times 4 for tech levels 10 down to 1, and 7 for
// the score. With the 12 crossings between them that makes 78 characters.
std::string FullSeparator() {
    std::string s = Bars(12) + "\xC5" + Bars(7);
    for (int i = 0; i < 10; ++i) s += "\xC5" + Bars(4);
    return s + "\xC5" + Bars(7) + "\r\n";
}

// A hex escape takes in every hex digit that follows, so \xB3 must be followed by a blank or by
// the end of its literal, never directly by a digit or a letter from A to F. Strings in this file
// are also initialised from top to bottom, so a constant must stay below those it is built from.
const std::string kFullHeading =
    "race        \xB3 total \xB3 10 \xB3  9 \xB3  8 \xB3  7 \xB3  6 \xB3  5 \xB3  4 \xB3  3 \xB3  "
    "2 \xB3  1 \xB3  score\r\n" +
    FullSeparator();
const std::string kShortHeading = "race        \xB3 ships \xB3  score\r\n" + Bars(12) + "\xC5" +
                                  Bars(7) + "\xC5" + Bars(7) + "\r\n";
const std::string kShortSeparator = Bars(12) + "\xC5" + Bars(7) + "\xC5" + Bars(7) + "\r\n";

// Four ships: race 1 has hull tech 10 and 1, race 4 tech 7, race 11 tech 10.
SampleGame FourShipGame() {
    // Each entry is ship number, owner and hull number. Hull number and tech level are different
    // things: hull 20 has tech level 10.
    SampleGame g = MakeSmallGame();
    g.Ships = {{1, 1, 10}, {3, 1, 1}, {5, 4, 7}, {9, 11, 20}};
    return g;
}

// The score is the sum of the tech levels: 10 + 1 = 11 for race 1. Rows follow the race number and
// not the score, so 7 stands above 10, and races without ships get no row. The last row adds up
// the columns but has no score.
const std::string kFourShipFull = kFullHeading +
                                  "Aurelian    \xB3     2 \xB3  1 \xB3  0 \xB3  0 \xB3  0 \xB3  0 "
                                  "\xB3  0 \xB3  0 \xB3  0 \xB3  0 \xB3  1 \xB3     11\r\n"
                                  "Dorathi     \xB3     1 \xB3  0 \xB3  0 \xB3  0 \xB3  1 \xB3  0 "
                                  "\xB3  0 \xB3  0 \xB3  0 \xB3  0 \xB3  0 \xB3      7\r\n"
                                  "Kethran     \xB3     1 \xB3  1 \xB3  0 \xB3  0 \xB3  0 \xB3  0 "
                                  "\xB3  0 \xB3  0 \xB3  0 \xB3  0 \xB3  0 \xB3     10\r\n" +
                                  FullSeparator() +
                                  "total       \xB3     4 \xB3  2 \xB3  0 \xB3  0 \xB3  1 \xB3  0 "
                                  "\xB3  0 \xB3  0 \xB3  0 \xB3  0 \xB3  1 \xB3\r\n";

// The alternative formula adds the squares: 10 * 10 + 1 * 1 = 101, 7 * 7 = 49 and 10 * 10 = 100.
const std::string kFourShipShortSquared = kShortHeading +
                                          "Aurelian    \xB3     2 \xB3    101\r\n"
                                          "Dorathi     \xB3     1 \xB3     49\r\n"
                                          "Kethran     \xB3     1 \xB3    100\r\n" +
                                          kShortSeparator + "total       \xB3     4 \xB3\r\n";

// Puts the program's path in front of `args`. A test that passes just a game directory therefore
// also shows that the specification files are found there when the root has none.
ChildResult Navrank(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {NavrankBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    GameDir cwd;  // an empty working directory: the default root "." holds nothing
    return RunProgram(argv, cwd.path());
}

TEST(NavrankRun, FullTableOnScreenAndInLog) {
    GameDir dir;
    ASSERT_TRUE(WriteSampleGame(dir.path(), FourShipGame()));
    ChildResult r = Navrank({dir.path()});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, kBanner + kLoading + kScoring + kFourShipFull);
    EXPECT_EQ(r.err, "");
    // The log gets the messages and the table but not the banner.
    EXPECT_EQ(dir.ReadText("NAVRANK.LOG"), kLoading + kScoring + kFourShipFull);
    EXPECT_FALSE(dir.Exists("NAVRANK.TXT"));
}

TEST(NavrankRun, ShortSquaredTableToReportFile) {
    GameDir dir;
    ASSERT_TRUE(WriteSampleGame(dir.path(), FourShipGame()));
    // -abc counts as -a: only the second character of an option matters.
    ChildResult r = Navrank({"-t", "-abc", "-f", dir.path()});
    EXPECT_EQ(r.status, 0) << r.out;
    // With -f the table goes to the report file instead of the screen; the log still receives it.
    EXPECT_EQ(r.out, kBanner + kLoading + kScoring);
    EXPECT_EQ(dir.ReadText("NAVRANK.TXT"), kFourShipShortSquared);
    EXPECT_EQ(dir.ReadText("NAVRANK.LOG"), kLoading + kScoring + kFourShipShortSquared);
}

TEST(NavrankRun, GameWithoutShipsWritesOnlyTheTotals) {
    GameDir dir;
    ASSERT_TRUE(WriteSampleGame(dir.path(), MakeSmallGame()));
    ChildResult r = Navrank({"-t", dir.path()});
    EXPECT_EQ(r.status, 0) << r.out;
    // Heading, separator and a zero total are still written when there are no rows.
    EXPECT_EQ(r.out, kBanner + kLoading + kScoring + kShortHeading + kShortSeparator +
                         "total       \xB3     0 \xB3\r\n");
}

TEST(NavrankRun, TwelveCharacterAdjectiveMeetsTheBarAndEqualScoresKeepRaceOrder) {
    GameDir dir;
    SampleGame g = MakeSmallGame();
    // Adjectives count from 1, so this renames race 2. Twelve characters fill the column, leaving
    // no blank before the bar.
    g.Adjectives[2] = "Twelve-chars";
    // All three races reach 5, race 5 with three ships of 2 + 1 + 2. Race 3 owns the lower ship
    // number, so rows in ship order would put it above race 2 and fail the test.
    g.Ships = {{7, 3, 5}, {8, 2, 5}, {9, 5, 2}, {10, 5, 1}, {11, 5, 2}};
    ASSERT_TRUE(WriteSampleGame(dir.path(), g));
    ChildResult r = Navrank({"-t", dir.path()});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, kBanner + kLoading + kScoring + kShortHeading +
                         "Twelve-chars\xB3     1 \xB3      5\r\n"
                         "Calvessan   \xB3     1 \xB3      5\r\n"
                         "Eskari      \xB3     3 \xB3      5\r\n" +
                         kShortSeparator + "total       \xB3     5 \xB3\r\n");
}

TEST(NavrankRun, ShipsWithoutAPlaceInTheTableAreLeftOutWithWarnings) {
    GameDir dir;
    SampleGame g = MakeSmallGame();
    // Tech levels 12 and 0 lie just outside the ten columns of the table. Ships 1 to 6 each break
    // one rule, two each for owner, hull number and tech level; ship 7 is valid and must be the
    // only one counted. Owner 65535 also shows that owners are printed unsigned.
    g.HullTech[33] = 12;
    g.HullTech[34] = 0;
    g.Ships = {{1, 12, 10}, {2, 65535, 10}, {3, 2, 0}, {4, 2, 300},
               {5, 2, 33},  {6, 2, 34},     {7, 2, 10}};
    ASSERT_TRUE(WriteSampleGame(dir.path(), g));
    ChildResult r = Navrank({"-t", dir.path()});
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string warnings =
        "Warning: ship 1 left out of the scores: owner 12\r\n"
        "Warning: ship 2 left out of the scores: owner 65535\r\n"
        "Warning: ship 3 left out of the scores: hull 0\r\n"
        "Warning: ship 4 left out of the scores: hull 300\r\n"
        "Warning: ship 5 left out of the scores: hull tech level 12\r\n"
        "Warning: ship 6 left out of the scores: hull tech level 0\r\n";
    EXPECT_EQ(r.out, kBanner + kLoading + "generating scores...\r\n" + warnings +
                         "writing scores...\r\n" + kShortHeading +
                         "Bryndic     \xB3     1 \xB3     10\r\n" + kShortSeparator +
                         "total       \xB3     1 \xB3\r\n");
}

TEST(NavrankRun, ManyLeftOutShipsAreSummarised) {
    GameDir dir;
    SampleGame g = MakeSmallGame();
    // Owner 99 has no place in the table, so all 25 ships are left out. The first ten get a
    // warning each and the other 25 - 10 = 15 share one line.
    for (uint16_t s = 1; s <= 25; ++s) g.Ships.push_back({s, 99, 1});
    ASSERT_TRUE(WriteSampleGame(dir.path(), g));
    ChildResult r = Navrank({"-t", dir.path()});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("ship 10 left out"), std::string::npos);
    EXPECT_EQ(r.out.find("ship 11 left out"), std::string::npos);
    EXPECT_NE(r.out.find("Warning: 15 more ships left out of the scores\r\n"), std::string::npos)
        << r.out;
}

TEST(NavrankRun, SpecificationFilesFromTheRootDirectoryAndCapitalNames) {
    GameDir game, root;
    SampleGame g = FourShipGame();
    g.UpperCaseNames = 1;
    // The two kinds of file are kept apart: specifications only in the root, host files only in
    // the game directory. The result must match the run with everything in one place.
    ASSERT_TRUE(WriteSpecFiles(root.path(), g));
    ASSERT_TRUE(WriteHostFiles(game.path(), g));
    ChildResult r = Navrank({game.path(), root.path()});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, kBanner + kLoading + kScoring + kFourShipFull);
}

TEST(NavrankRun, SampleGameLoadsWithEveryOptionalFile) {
    GameDir dir;
    ASSERT_TRUE(WriteSampleGame(dir.path(), MakeSampleGame()));
    ChildResult r = Navrank({dir.path()});
    EXPECT_EQ(r.status, 0) << r.out;
    // Checks the number of ships and the absence of errors instead of the whole table, which
    // depends on the generated sample.
    EXPECT_NE(r.out.find("total       \xB3   300 \xB3"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Error"), std::string::npos);
}

struct CommandLineCase {
    // Replaced only where the whole argument is GAME.
    std::vector<std::string> args;  // "GAME" stands for the game directory
    int status;
    std::string after;  // what follows the banners on standard output
};

TEST(NavrankCommandLine, Cases) {
    const std::string usage =
        "Usage: navrank [options] [GameDirectory [RootDirectory]]\r\n\r\n"
        "Valid options are:\r\n"
        "   -h    print help screen\r\n"
        "   -v    print version and exit\r\n"
        "   -f    write scores to navrank.txt\r\n"
        "   -a    use alternative formula\r\n"
        "   -t    write total score only\r\n";
    const std::string noParam = "Error: command-line error: parameter expected\r\n";
    // "parameter expected" covers too few directories as well as too many. Options are handled
    // from left to right and the first one that ends the run decides: -x before -h is an error, -h
    // before -x prints the help. Capital H is accepted but capital V is not.
    const std::vector<CommandLineCase> cases = {
        {{}, 255, noParam},
        {{"-a"}, 255, noParam},
        {{"GAME", "root", "third"}, 255, noParam},
        {{"-x", "GAME"}, 255, "Error: command-line error: unknown option -x\r\n"},
        {{"-V", "GAME"}, 255, "Error: command-line error: unknown option -V\r\n"},
        {{"-", "GAME"}, 255, "Error: command-line error: unknown option -\r\n"},
        {{"-x", "-h"}, 255, "Error: command-line error: unknown option -x\r\n"},
        {{"-h", "-x"}, 0, usage},
        {{"-help"}, 0, usage},
        {{"-H"}, 0, usage},
        {{"-?", "GAME"}, 0, usage},
        {{"-v"}, 0, "Version 1.02.002 (Jan 19 2000)\r\n\r\n"},
    };
    for (const CommandLineCase& c : cases) {
        // A new directory for each case, so a log left by one cannot affect the check of another.
        GameDir dir;
        std::vector<std::string> args;
        for (const std::string& a : c.args) args.push_back(a == "GAME" ? dir.path() : a);
        ChildResult r = Navrank(args);
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        EXPECT_EQ(r.status, c.status) << shown;
        EXPECT_EQ(r.out, kBanner + c.after) << shown;
        // These runs end while the command line is read, before a log is opened.
        EXPECT_FALSE(dir.Exists("NAVRANK.LOG")) << shown;
    }
}

TEST(NavrankCommandLine, PositionalArgumentMayBeginWithADash) {
    GameDir dir;
    ASSERT_TRUE(WriteSampleGame(dir.path(), FourShipGame()));
    // "-a" after the game directory is the root directory, not an option.
    ChildResult r = Navrank({dir.path(), "-a"});
    EXPECT_EQ(r.status, 0) << r.out;
    // The plain scores show that -a was not taken as an option, since the alternative formula
    // would give 101 for race 1 and not 11. The root named "-a" does not exist, which does no harm
    // because the game directory holds all the files.
    EXPECT_EQ(r.out, kBanner + kLoading + kScoring + kFourShipFull);
}

TEST(NavrankCommandLine, ReportFileIsCreatedBeforeTheLog) {
    GameDir dir;
    // The game is empty, so the run stops at the first specification file;
    // both files exist by then, and the log holds the messages.
    ChildResult r = Navrank({"-f", dir.path()});
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(dir.Exists("NAVRANK.TXT"));
    EXPECT_EQ(dir.ReadText("NAVRANK.TXT"), "");
    // The message names the default root ".", not the game directory, although the file is missing
    // from both.
    EXPECT_EQ(dir.ReadText("NAVRANK.LOG"),
              kLoading + "Error: unable to open './BEAMSPEC.DAT' for reading\r\n");
}

TEST(NavrankCommandLine, UnwritableGameDirectoryIsFatal) {
    GameDir dir;
    std::string missing = dir.path() + "/none";
    ChildResult r = Navrank({missing});
    EXPECT_EQ(r.status, 255);
    // Opening the log fails before "loading data..." is written, so that line is missing here. The
    // end of the message is the system's own error text.
    EXPECT_EQ(r.out, kBanner + "Error: unable to open '" + missing +
                         "/NAVRANK.LOG' for writing: No such file or directory\r\n");
}

// One damaged or missing file and the exact messages it must lead to.
struct LoaderFailure {
    std::string file;
    long cut;              // -1: the file is missing; else its size is cut by this many bytes
    std::string messages;  // after "loading data..."; GAME stands for the directory
};

TEST(NavrankLoading, EveryLoaderFailsTheRun) {
    const std::string global = "Error: Unable to read global game data\r\n";
    const std::string game = "Error: Unable to read game data files\r\n";
    auto cant = [](const std::string& f) { return "Error: Can't read file '" + f + "'\r\n"; };
    // A shortened file gives two messages: one for the file and one for the load stage, global
    // data or game data. A missing file ends the run at once, so the stage message does not
    // follow. The texts must match exactly, including the different wording for hullspec.dat and
    // auxdata.hst.
    const std::vector<LoaderFailure> cases = {
        {"beamspec.dat", 1, cant("beamspec.dat") + global},
        {"torpspec.dat", 1, cant("torpspec.dat") + global},
        {"race.nm", 1, cant("race.nm") + global},
        {"hullspec.dat", 1, "Error: Can't read HULLSPEC.DAT file\r\n" + global},
        {"engspec.dat", 1, cant("engspec.dat") + global},
        {"truehull.dat", 1, cant("truehull.dat") + global},
        {"xyplan.dat", 1, cant("xyplan.dat") + global},
        {"planet.nm", 1, cant("planet.nm") + global},
        {"pdata.hst", 1, cant("pdata.hst") + game},
        {"ship.hst", 1, cant("ship.hst") + game},
        {"bdata.hst", 3, cant("bdata.hst") + game},
        {"mines.hst", 1, cant("mines.hst") + game},
        {"gen.hst", 1, cant("gen.hst") + game},
        {"auxdata.hst", 1, "Error: Unable to read from file 'auxdata.hst'\r\n" + game},
        {"race.nm", -1, "Error: unable to open './RACE.NM' for reading\r\n"},
        {"pconfig.src", -1, "Error: unable to open 'GAME/PCONFIG.SRC' for reading\r\n"},
        {"ship.hst", -1, "Error: unable to open 'GAME/SHIP.HST' for reading\r\n"},
        {"gen.hst", -1, "Error: unable to open 'GAME/GEN.HST' for reading\r\n"},
    };
    for (const LoaderFailure& c : cases) {
        GameDir dir;
        SampleGame g = FourShipGame();
        // The auxiliary file is read only when there is a turn header, so its case needs both.
        g.WithTurnHeader = g.WithAuxData = 1;
        ASSERT_TRUE(WriteSampleGame(dir.path(), g));
        if (c.cut < 0) {
            std::remove(dir.File(c.file).c_str());
        } else {
            // The file must be at least `cut` bytes long, or the unsigned subtraction wraps
            // around.
            dir.Resize(c.file, dir.ReadBytes(c.file).size() - static_cast<size_t>(c.cut));
        }
        std::string expected = c.messages;
        // Each search starts again from the front, so the directory's own path must not contain
        // GAME, or the loop would not end.
        for (size_t at; (at = expected.find("GAME")) != std::string::npos;)
            expected.replace(at, 4, dir.path());
        ChildResult r = Navrank({dir.path()});
        EXPECT_EQ(r.status, 255) << c.file;
        EXPECT_EQ(r.out, kBanner + kLoading + expected) << c.file;
        // Failures must reach the log as well as the screen.
        EXPECT_EQ(dir.ReadText("NAVRANK.LOG"), kLoading + expected) << c.file;
    }
}

TEST(NavrankLoading, MissingOptionalFilesPassSilently) {
    GameDir dir;
    SampleGame g = FourShipGame();
    g.WithTurnHeader = 0;  // no nextturn.hst: auxdata.hst is not even looked for
    g.Wormholes.clear();
    g.HullFunctions.clear();
    // Wormholes are switched on so that the absence of their file is really put to the test.
    g.Pconfig = "AllowWormholes = Yes\r\n";
    ASSERT_TRUE(WriteSampleGame(dir.path(), g));
    // This text would fail the load if it were read, so a normal result proves that the file is
    // skipped.
    dir.WriteText("auxdata.hst", "not a valid file");
    ChildResult r = Navrank({dir.path()});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, kBanner + kLoading + kScoring + kFourShipFull);
}

TEST(NavrankLoading, BadWormholeLineFailsTheLoad) {
    GameDir dir;
    SampleGame g = FourShipGame();
    g.Pconfig = "AllowWormholes = Yes\r\n";
    g.Wormholes = "# comment\r\n1000 1000 2000 2000 50\r\n";
    ASSERT_TRUE(WriteSampleGame(dir.path(), g));
    ChildResult r = Navrank({dir.path()});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, kBanner + kLoading +
                         "Error: Format error in wormhole file at line 2 -- wormhole ignored\r\n" +
                         "Error: Unable to read game data files\r\n");
}

TEST(NavrankLoading, MalformedConfigurationLineEndsTheRun) {
    GameDir dir;
    SampleGame g = FourShipGame();
    g.Pconfig = "# settings\r\nRecycleRate = 70000\r\n";
    ASSERT_TRUE(WriteSampleGame(dir.path(), g));
    ChildResult r = Navrank({dir.path()});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, kBanner + kLoading +
                         "Error: pconfig.src: illegal 16-bit unsigned quantity '70000'\r\n" +
                         "Error: pconfig.src: parameter error at line 2\r\n");
}

}  // namespace
