// The line reader of pconfig.src: sections, comments, pieces of long lines,
// line numbers, the fatal messages, and the handler that assigns parameters.
#include "kit/config/cfgfile.h"

#include <string>
#include <vector>

#include "kit/config/pconfig.h"
#include "kit/core/textmode.h"
#include "tests/config/configtest.h"

using namespace hostkit;

namespace {

// Exercises the configuration reader at two levels. The ConfigReader tests call the line parser
// with a recording handler and compare what it was handed, while the ConfigTest tests write
// pconfig.src, load it and look at HostConfig or the console text. Defects end the process in the
// fatal mode, so those loads run in a child whose status and output are checked. One table of
// defective files serves both the fatal and the reporting mode, which ties their messages
// together.
struct Call {
    std::string name, value, line;
    bool passThrough;
    bool operator==(const Call&) const = default;
};

// Global because the line handler receives no context argument. Parse empties it before reading,
// so it holds the calls of the latest parse.
std::vector<Call> Calls;

// Two null pointers mark a line passed through without being an assignment. The texts are copied
// into strings, and returning 1 accepts the line.
int Record(const char* name, char* value, const char* line) {
    if (!name && !value) {
        Calls.push_back({"", "", line, true});
    } else {
        Calls.push_back({name, value, line, false});
    }
    return 1;
}

// Returning 0 rejects the assignment, which the reader turns into its "parameter error" message
// with the line number.
int Refuse(const char*, char*, const char*) { return 0; }

class ConfigReader : public ConfigTest {
protected:
    // A startInSection of 1 treats lines before any marker as belonging to the section; 0 ignores
    // them until the marker appears. The section is given as "Korvan" while the texts use other
    // capitals, so each matched marker also checks that case is ignored.
    void Parse(const std::string& text, int startInSection, ConfigLineHandler handler = Record) {
        game.WriteText("any.cfg", text);
        FILE* f = OpenStream(game.File("any.cfg").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        Calls.clear();
        ParseConfigFile(f, "any.cfg", "Korvan", startInSection, handler);
        fclose(f);
    }
};

TEST_F(ConfigReader, HandsAssignmentsOverTrimmedAndEverythingElseThrough) {
    Parse(
        "# note\n"
        "   \n"
        "  Name  =  some value = more \r\n"
        "%other host\n"
        "Skipped = 1\n"
        "no assignment here\n"
        "% KORVAN\n"
        "Last=x",
        1);
    // The line is split at its first '=', so the second one stays in the value. The third field
    // keeps the untouched line, including blanks and \r\n. "no assignment here" gets through only
    // because %other is in force; inside the section it would be a defect.
    const std::vector<Call> want = {
        {"", "", "# note\n", true},
        {"", "", "   \n", true},
        {"Name", "some value = more", "  Name  =  some value = more \r\n", false},
        {"", "", "%other host\n", true},
        {"", "", "Skipped = 1\n", true},
        {"", "", "no assignment here\n", true},
        {"", "", "% KORVAN\n", true},
        {"Last", "x", "Last=x", false},
    };
    EXPECT_EQ(Calls, want);
}

TEST_F(ConfigReader, StartingOutsideTheSectionIgnoresLinesBeforeItsMarker) {
    Parse("A = 1\n%korvan\nB = 2\n", 0);
    // Must hold before indexing: the calls are the ignored A, the marker itself, and B.
    ASSERT_EQ(Calls.size(), 3u);
    EXPECT_TRUE(Calls[0].passThrough);
    EXPECT_EQ(Calls[2], (Call{"B", "2", "B = 2\n", false}));
}

TEST_F(ConfigReader, MessagesNameTheGivenFile) {
    ChildResult r = RunIsolated([&] { Parse("ok = 1\nbad\n", 1); });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "Error: any.cfg: expected assignment at line 2\r\n");
    r = RunIsolated([&] { Parse("\n# c\nrefused = 1\n", 1, Refuse); });
    EXPECT_EQ(r.out, "Error: any.cfg: parameter error at line 3\r\n");
}

TEST_F(ConfigReader, ReadFailureIsFatalWithTheLineNumber) {
    ChildResult r = RunIsolated([&] {
        // Reading from a stream opened for writing fails with an error, which must not be mistaken
        // for the end of an empty file.
        FILE* f = OpenStream(game.File("out.cfg").c_str(), "wb");  // cannot be read
        ParseConfigFile(f, "pconfig.src", "korvan", 1, Record);
    });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "Error: pconfig.src: unable to read file at line 1\r\n");
}

// Sections and comments through pconfig.src: each file must end with
// RecycleRate holding `want`.
TEST_F(ConfigTest, SectionsDecideWhichAssignmentsCount) {
    struct Case {
        std::string file;
        long want;
    };
    // 75 is the default, left when no assignment counts. A file starts inside the section; another
    // marker leaves it, and junk there is not even checked. A bare % changes nothing: after %other
    // the junk stays ignored, after %korvan the 9 is taken. The name must match as a whole word,
    // so %korvanx is a different section.
    const Case cases[] = {
        {"", 75},
        {"RecycleRate = 5", 5},
        {"RecycleRate = 5\r\nScanRange = 7\r\n", 5},
        {"%korvan\nRecycleRate = 6\n", 6},
        {"%KORVAN\nRecycleRate = 6\n", 6},
        {"%   korvan with further words\nRecycleRate = 6\n", 6},
        {"%\tkorvan\r\nRecycleRate = 6\r\n", 6},
        {"%other\nRecycleRate = junk\nno equals\n=\n = 5\nBogus = 1\n%korvan\nRecycleRate = 7\n",
         7},
        {"%other\n%\nRecycleRate = junk\n%korvan\nRecycleRate = 8\n", 8},
        {"%korvan\n%\nRecycleRate = 9\n", 9},
        {"%korvanx\nRecycleRate = junk\n", 75},
        {"RecycleRate = 10\n%other\nRecycleRate = 11\n", 10},
        {"%other\n" + std::string(300, 'j') + "\n", 75},
        {"# RecycleRate = 1\n   # also a comment\n\n \t \nRecycleRate = 12\n", 12},
        {"recyclerate = 13 # a comment\n", 13},
        {"RecycleRate=14", 14},
    };
    for (const Case& c : cases) {
        Load(c.file);
        EXPECT_EQ(HostConfig->RecycleRate, c.want) << c.file;
    }
}

// The output is the complete console text. It may hold several lines, and the one that ends the
// run comes last.
struct DefectCase {
    std::string file;
    std::string out;
};

// One defect per file, and what the run says before it ends.
std::vector<DefectCase> DefectCases() {
    // 300 characters plus the newline: the first piece of 254 begins with '#', but the remaining
    // 46 and the newline look like a line of their own without '='.
    const std::string comment300 = "#" + std::string(299, 'c') + "\n";
    return {
        {"RecycleRate 5\n", ConfigError("expected assignment at line 1")},
        {"\n\nRecycleRate = 5\n=\n", ConfigError("expecting value to assign at line 4")},
        {"RecycleRate =  \t\r\n", ConfigError("expecting value to assign at line 1")},
        {" = 5\n", ConfigError("expecting parameter name to assign to at line 1")},
        {"\x1a\n", ConfigError("expected assignment at line 1")},
        {"RecycleRate = 5\n\x1a", ConfigError("expected assignment at line 2")},
        {std::string("RecycleRate\0= 6\n", 16), ConfigError("expected assignment at line 1")},
        // A long line is read in pieces of 254 characters, each one counted.
        {comment300, ConfigError("expected assignment at line 2")},
        {"\n\n" + comment300, ConfigError("expected assignment at line 4")},
        {"#" + std::string(252, 'c') + "\nbad\n", ConfigError("expected assignment at line 2")},
        {"#" + std::string(253, 'c') + "\nbad\n", ConfigError("expected assignment at line 3")},
        {std::string(400, 'x') + "= 1\n", ConfigError("expected assignment at line 1")},
        {"RecycleRate = " + std::string(500, '1') + "\n",
         ConfigError("illegal 16-bit unsigned quantity '2147483647'") + ParameterError(1)},
        {"GameName = " + std::string(400, 'g') + "\n",
         "Warning: pconfig.src: assignment to 'GameName' exceeds string length\r\n" +
             ConfigError("expected assignment at line 2")},
        {"Bogus = 5\n", ConfigError("Parameter 'Bogus' is not recognized") + ParameterError(1)},
        {"ScanRange = 1\nscanrange = 2\n",
         ConfigError("Parameter 'ScanRange' is being assigned twice") + ParameterError(2)},
        {"ScanRange = 1\n%korvan\nScanRange = 2\n",
         ConfigError("Parameter 'ScanRange' is being assigned twice") + ParameterError(3)},
        {"RaceTaxRate = 100\n",
         ConfigError("the 'RaceTaxRate' parameter is obsolete") + ParameterError(1)},
        {"racetaxrate = 100\n",
         ConfigError("the 'RaceTaxRate' parameter is obsolete") + ParameterError(1)},
        {"ColonialFighterSweepRate = 0\n",
         ConfigError("the 'ColonialFighterSweepRate' parameter is obsolete") + ParameterError(1)},
        {"ColonialFighterSweepRange = 0\n",
         ConfigError("the 'ColonialFighterSweepRange' parameter is obsolete") + ParameterError(1)},
    };
}

TEST_F(ConfigTest, DefectsEndTheRunWithTheirLine) {
    for (const DefectCase& c : DefectCases()) {
        ChildResult r = LoadInChild(c.file);
        EXPECT_EQ(r.status, 255) << c.file;
        EXPECT_EQ(r.out, c.out) << c.file;
    }
}

struct Defect {
    unsigned line;
    std::string message;
};

// The context is the caller's vector. The message is copied into the Defect, so the list does not
// depend on the reader's buffer.
void Collect(void* context, unsigned line, const char* message) {
    static_cast<std::vector<Defect>*>(context)->push_back({line, message});
}

// Flattens the returned count and the collected list into one text a child can print, such as "{2
// 1:first 4:second}", or "{0}" when there are none.
std::string Handed(unsigned count, const std::vector<Defect>& defects) {
    std::string out = "{" + std::to_string(count);
    for (const Defect& d : defects) out += " " + std::to_string(d.line) + ":" + d.message;
    return out + "}";
}

// Reporting and going on: the same messages as the run that ends, and that
// defect handed over first with its line (the rest of a long line may add
// more).
TEST_F(ConfigTest, TheReportingModeSaysWhatTheFatalModeSaysAndGoesOn) {
    for (const DefectCase& c : DefectCases()) {
        ChildResult r = RunIsolated([&] {
            game.WriteText("pconfig.src", c.file);
            std::vector<Defect> defects;
            unsigned count = LoadHostConfigReporting(Collect, &defects);
            fputs(Handed(count, defects).c_str(), stdout);
        });
        // The fatal message is the last line; its number ends it.
        const size_t start = c.out.rfind("Error: ") + 7;
        const std::string last = c.out.substr(start, c.out.size() - 2 - start);
        const std::string line = last.substr(last.rfind(' ') + 1);
        EXPECT_EQ(r.status, 0) << c.file;
        // Only the beginning is compared, since reading goes on and may print further defects.
        EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << c.file;
        const size_t handed = r.out.find('{', c.out.size());
        ASSERT_NE(handed, std::string::npos) << r.out;
        // The first space after the brace ends the count, so the text from there is the first
        // defect. The 2 added to the length covers that space and the colon.
        EXPECT_EQ(r.out.substr(r.out.find(' ', handed), line.size() + last.size() + 2),
                  " " + line + ":" + last)
            << r.out;
    }
}

TEST_F(ConfigTest, EveryDefectiveLineIsReportedAndTheOthersAreTaken) {
    std::vector<Defect> defects;
    game.WriteText(
        "pconfig.src",
        "Bogus = 1\nRecycleRate = 5\n=\nScanRange = 7\nscanrange = 8\nTerraformRate = 0\n"
        "GameName = Taken\n");
    EXPECT_EQ(LoadHostConfigReporting(Collect, &defects), 4u);
    EXPECT_EQ(Handed(4, defects),
              "{4 1:pconfig.src: parameter error at line 1 3:pconfig.src: expecting value to "
              "assign at line 3 5:pconfig.src: parameter error at line 5 6:pconfig.src: "
              "parameter error at line 6}");
    EXPECT_EQ(HostConfig->RecycleRate, 5);
    EXPECT_EQ(HostConfig->ScanRange[11], 7);
    EXPECT_STREQ(HostConfig->GameName, "Taken");
    // A read error is reported once and ends the reading, not the run.
    ChildResult r = RunIsolated([&] {
        FILE* f = OpenStream(game.File("out.cfg").c_str(), "wb");
        std::vector<Defect> none;
        unsigned count =
            ParseConfigFileReporting(f, "pconfig.src", "korvan", 1, Record, Collect, &none);
        fputs(Handed(count, none).c_str(), stdout);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "Error: pconfig.src: unable to read file at line 1\r\n"
              "{1 1:pconfig.src: unable to read file at line 1}");
}

TEST_F(ConfigTest, ConfigurationIsRequiredInTheGameDirectory) {
    // The file is placed in the root directory only, so a loader that fell back to it would
    // succeed and fail this test.
    root.WriteText("pconfig.src", "RecycleRate = 5\n");
    ChildResult r = RunIsolated([] { LoadHostConfig(); });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "Error: unable to open '" + game.path() + "/PCONFIG.SRC' for reading\r\n");
}

TEST_F(ConfigTest, RepeatedLoadsStartFromTheDefaults) {
    Load("RecycleRate = 5\nGameName = First\n");
    // GameName is missing from the second file and must return to its default. RecycleRate appears
    // in both, so the check for double assignment has to start afresh with each load.
    Load("RecycleRate = 6\n");
    EXPECT_EQ(HostConfig->RecycleRate, 6);
    EXPECT_STREQ(HostConfig->GameName, "KORVAN Game");
}

}  // namespace
