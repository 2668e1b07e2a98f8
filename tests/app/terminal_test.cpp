// navrank on a terminal: UTF-8 on a UTF-8 screen, the host's own bytes
// everywhere else (pipes, NAVRANK.LOG, NAVRANK.TXT).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/navrank.h"
#include "kit/core/cp437.h"
#include "tests/support/fixture.h"
#include "tests/support/hostkitrun.h"
#include "tests/support/isolate.h"
#include "tests/support/terminal.h"
#include "tools/samplegame.h"

using namespace hostkit;

namespace {

// Runs navrank, and once hostkit's scores listing, on a pseudo screen and through a pipe under
// controlled locale settings, then compares the bytes that come out. A piped run comes first in
// each comparison and supplies the expected output; its log or report must be read before the next
// run, because the runs share one game directory. The expected screen text is that output
// converted to UTF-8, with control bytes turned into glyphs where the sample game contains them.
// The last test calls the encoding decision directly, without starting a program.
struct Environment {
    const char* LcAll;    // null: unset
    const char* Lang;     // null: unset
    const char* Charset;  // NAVRANK_CHARSET; null: unset
};

void ApplyEnvironment(const Environment& env) {
    // Every name is cleared before the wanted ones are set, since an inherited LC_ALL or LC_CTYPE
    // takes precedence over LANG and would decide the "LANG only" case in its place.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG", "LANGUAGE", "NAVRANK_CHARSET"})
        unsetenv(name);
    if (env.LcAll) setenv("LC_ALL", env.LcAll, 1);
    if (env.Lang) setenv("LANG", env.Lang, 1);
    if (env.Charset) setenv("NAVRANK_CHARSET", env.Charset, 1);
}

ChildResult NavrankOnTerminal(const std::vector<std::string>& args, const std::string& cwd,
                              const Environment& env) {
    std::vector<std::string> full = {NavrankBinary()};
    full.insert(full.end(), args.begin(), args.end());
    // The hook captures the environment by value, so it keeps its own copy of the three pointers;
    // they point at string literals here and stay valid.
    return RunOnTerminal(full, cwd, [env] { ApplyEnvironment(env); });
}

ChildResult RunThroughPipe(const std::vector<std::string>& args, const std::string& cwd,
                           const Environment& env) {
    std::vector<std::string> full = {NavrankBinary()};
    full.insert(full.end(), args.begin(), args.end());
    ProgramOptions options;
    // The same environment is applied through the options' beforeExec hook, so a piped run and a
    // terminal run differ in where the output goes, not in the locale they see.
    options.beforeExec = [env] { ApplyEnvironment(env); };
    return RunProgramWith(full, cwd, options);
}

// Race 1's adjective has a code page 437 letter (0x84, a umlaut) besides
// the table's bars.
SampleGame UmlautGame() {
    // The letter after \x84 must not be a hex digit, or the compiler would read it as part of the
    // escape; 'l' ends it.
    SampleGame g = MakeSmallGame();
    g.Adjectives[1] = "Aur\x84lian";
    g.Ships = {{1, 1, 10}, {3, 1, 1}, {5, 4, 7}};
    return g;
}

// Env is filled in the order LC_ALL, LANG, NAVRANK_CHARSET. ExpectUtf8 selects which of two
// complete outputs the run must equal.
struct TerminalCase {
    const char* Name;
    bool OnTerminal;
    Environment Env;
    bool ExpectUtf8;
};

// The rows encode a precedence: a recognized NAVRANK_CHARSET wins on both terminal and pipe;
// without one, UTF-8 needs a terminal and a UTF-8 locale together. "latin1" is not recognized, so
// that row falls back to the C.UTF-8 locale and still expects UTF-8.
const TerminalCase kCases[] = {
    {"terminal, C.UTF-8", true, {"C.UTF-8", nullptr, nullptr}, true},
    {"terminal, LANG only", true, {nullptr, "C.UTF-8", nullptr}, true},
    {"terminal, C", true, {"C", nullptr, nullptr}, false},
    {"terminal, POSIX", true, {"POSIX", nullptr, nullptr}, false},
    {"terminal, no locale at all", true, {nullptr, nullptr, nullptr}, false},
    {"terminal, UTF-8 but forced cp437", true, {"C.UTF-8", nullptr, "cp437"}, false},
    {"terminal, C but forced utf8", true, {"C", nullptr, "utf8"}, true},
    {"terminal, unknown setting", true, {"C.UTF-8", nullptr, "latin1"}, true},
    {"pipe, C.UTF-8", false, {"C.UTF-8", nullptr, nullptr}, false},
    {"pipe, forced utf8", false, {"C", nullptr, "utf8"}, true},
};

TEST(NavrankTerminal, ScreenIsUtf8OnlyOnAUtf8TerminalOrWhenForced) {
    GameDir game;
    ASSERT_TRUE(WriteSampleGame(game.path(), UmlautGame()));
    GameDir cwd;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{game.path()},
          std::vector<std::string>{"-t", "-a", game.path()}}) {
        // The reference: a pipe in the C locale gets the host's own bytes.
        ChildResult plain = RunThroughPipe(args, cwd.path(), {"C", nullptr, nullptr});
        ASSERT_EQ(plain.status, 0);
        // Read before the loop below, whose runs use the same game directory. Each of them must
        // leave a log equal to this one, whatever the screen encoding.
        std::string log = game.ReadText("NAVRANK.LOG");
        // Without bytes above 0x7F the converted and the plain output would be identical, and the
        // cases below could not tell the two encodings apart.
        ASSERT_NE(plain.out.find("Aur\x84lian    \xB3"), std::string::npos);
        const std::string utf8 = Utf8Of(plain.out);
        // Checks the converter against literal bytes, as it also produces the expected text: 0x84
        // becomes C3 A4 and the bar 0xB3 becomes E2 94 82.
        ASSERT_NE(utf8.find("Aur\xC3\xA4lian    \xE2\x94\x82"), std::string::npos);
        ASSERT_NE(utf8.find("\xE2\x94\x80\xE2\x94\xBC"),
                  std::string::npos);  // the separator's bar and cross

        for (const TerminalCase& c : kCases) {
            SCOPED_TRACE(c.Name);
            ChildResult r = c.OnTerminal ? NavrankOnTerminal(args, cwd.path(), c.Env)
                                         : RunThroughPipe(args, cwd.path(), c.Env);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, c.ExpectUtf8 ? utf8 : plain.out);
            EXPECT_EQ(game.ReadText("NAVRANK.LOG"), log);
        }
    }
}

TEST(NavrankTerminal, ReportFileKeepsItsBytesOnAUtf8Terminal) {
    GameDir game;
    ASSERT_TRUE(WriteSampleGame(game.path(), UmlautGame()));
    GameDir cwd;
    ChildResult plain = RunThroughPipe({"-f", game.path()}, cwd.path(), {"C", nullptr, nullptr});
    ASSERT_EQ(plain.status, 0);
    std::string report = game.ReadText("NAVRANK.TXT");
    std::string log = game.ReadText("NAVRANK.LOG");
    // Proves that the report holds a code page byte, so the equality check after the terminal run
    // really shows that no conversion reached the file.
    ASSERT_NE(report.find('\xB3'), std::string::npos);

    ChildResult r =
        NavrankOnTerminal({"-f", game.path()}, cwd.path(), {"C.UTF-8", nullptr, nullptr});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, plain.out);  // banner and messages only: plain ASCII either way
    EXPECT_EQ(game.ReadText("NAVRANK.TXT"), report);
    EXPECT_EQ(game.ReadText("NAVRANK.LOG"), log);
}

// Race names that would drive a terminal: clear it, ring it, and send the
// cursor back over a line with a lone carriage return.
SampleGame ControlByteGame() {
    // Building on UmlautGame keeps the 0x84 letter in the output, so code page conversion and
    // control byte replacement are exercised in the same run.
    SampleGame g = UmlautGame();
    g.Adjectives[2] = "Ev\x1b[2J\x07\x01l";
    g.Adjectives[3] = "Spo\rof";
    g.Ships.push_back({7, 2, 5});
    g.Ships.push_back({8, 3, 5});
    return g;
}

// What a terminal is sent for the host's bytes `plain`: UTF-8, with the
// control bytes of ControlByteGame as the code page's glyphs.
std::string ShownOnTerminal(const std::string& plain) {
    std::string shown = plain;
    auto replace = [&shown](const std::string& from, const std::string& to) {
        // Moving on by the length of the replacement steps over the inserted glyph: one byte 0x1b
        // becomes three bytes, and the search resumes three further on.
        for (size_t at = 0; (at = shown.find(from, at)) != std::string::npos; at += to.size())
            shown.replace(at, from.size(), to);
    };
    replace("\x1b", "\xE2\x86\x90");          // left arrow
    replace("\x07", "\xE2\x80\xA2");          // bullet
    replace("\x01", "\xE2\x98\xBA");          // smiling face
    // Matched with its surrounding letters because a bare carriage return is also half of each
    // \r\n line end, which has to survive. The glyph bytes are all 0x80 or above, so no
    // replacement can create a match for a later one.
    replace("Spo\rof", "Spo\xE2\x99\xAAof");  // eighth note
    return shown;
}

// Accepts \n and the pair \r\n; a carriage return followed by anything else, or ending the text,
// counts as a control byte, and so do tab and 0x7F.
bool HasControlBytes(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, UTF-8 bytes would be negative and pass the test for being below
        // 0x20; the cast prevents that.
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool lineEnd = c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
        if ((c < 0x20 && !lineEnd) || c == 0x7F) return true;
    }
    return false;
}

TEST(NavrankTerminal, ControlBytesReachOnlyFilesAndPipes) {
    GameDir game;
    ASSERT_TRUE(WriteSampleGame(game.path(), ControlByteGame()));
    GameDir cwd;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{game.path()}, std::vector<std::string>{"-t", game.path()}}) {
        // The locale is UTF-8 here, yet the pipe must still carry the raw control bytes, so it is
        // the destination that decides.
        ChildResult plain = RunThroughPipe(args, cwd.path(), {"C.UTF-8", nullptr, nullptr});
        ASSERT_EQ(plain.status, 0);
        ASSERT_NE(plain.out.find("Ev\x1b[2J\x07\x01l"), std::string::npos) << plain.out;
        ASSERT_NE(plain.out.find("Spo\rof"), std::string::npos);
        const std::string log = game.ReadText("NAVRANK.LOG");
        ASSERT_NE(log.find("Ev\x1b[2J\x07\x01l"), std::string::npos);

        ChildResult screen = NavrankOnTerminal(args, cwd.path(), {"C.UTF-8", nullptr, nullptr});
        EXPECT_EQ(screen.status, 0);
        // Independent of ShownOnTerminal, so a control byte which that helper forgets to replace
        // is still noticed.
        EXPECT_FALSE(HasControlBytes(screen.out)) << screen.out;
        EXPECT_EQ(screen.out, ShownOnTerminal(Utf8Of(plain.out)));
        EXPECT_EQ(game.ReadText("NAVRANK.LOG"), log);
        // Forced UTF-8 is the screen's rendering wherever it goes.
        ChildResult forced = RunThroughPipe(args, cwd.path(), {"C", nullptr, "utf8"});
        EXPECT_EQ(forced.out, screen.out);
    }
}

TEST(HostkitTerminal, ScoresShowControlBytesAsGlyphsOnlyOnATerminal) {
    GameDir game;
    ASSERT_TRUE(WriteSampleGame(game.path(), ControlByteGame()));
    GameDir cwd;
    const std::vector<std::string> args = {HostkitBinary(), "scores", game.path()};
    ChildResult piped = RunProgram(args, cwd.path());
    ASSERT_EQ(piped.status, 0) << piped.err;
    ASSERT_NE(piped.out.find("Ev\x1b[2J\x07\x01l"), std::string::npos) << piped.out;
    ChildResult screen = RunOnTerminal(args, cwd.path());
    EXPECT_EQ(screen.status, 0);
    EXPECT_FALSE(HasControlBytes(screen.out)) << screen.out;
    // Unlike navrank's output, the piped text is not passed through Utf8Of: screen and pipe may
    // differ in the control bytes alone.
    EXPECT_EQ(screen.out, ShownOnTerminal(piped.out));
    // Machine-readable output is never altered.
    for (const char* format : {"json", "csv"}) {
        std::vector<std::string> formatted = {HostkitBinary(), "scores", "--format", format,
                                              game.path()};
        EXPECT_EQ(RunOnTerminal(formatted, cwd.path()).out, RunProgram(formatted, cwd.path()).out)
            << format;
    }
}

TEST(NavrankTerminal, SettingOverridesTheTerminalCheck) {
    struct Case {
        const char* Setting;
        int IsTerminal;
        int Expected;
    };
    // The locale of this test process does not matter for forced settings.
    const Case cases[] = {
        {"utf8", 0, 1},  {"UTF-8", 0, 1}, {"Utf8", 1, 1}, {"cp437", 1, 0},
        {"CP437", 0, 0}, {nullptr, 0, 0}, {"", 0, 0},     {"koi8", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConsoleWantsUtf8(c.Setting, c.IsTerminal), c.Expected)
            << (c.Setting ? c.Setting : "(unset)");
    }
}

}  // namespace
