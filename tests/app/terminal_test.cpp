// navrank on a terminal: UTF-8 on a UTF-8 screen, the host's own bytes
// everywhere else (pipes, NAVRANK.LOG, NAVRANK.TXT).
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/navrank.h"
#include "kit/core/cp437.h"
#include "tests/support/fixture.h"
#include "tests/support/isolate.h"
#include "tools/samplegame.h"

using namespace hostkit;

namespace {

struct Environment {
    const char* LcAll;    // null: unset
    const char* Lang;     // null: unset
    const char* Charset;  // NAVRANK_CHARSET; null: unset
};

void ApplyEnvironment(const Environment& env) {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG", "LANGUAGE", "NAVRANK_CHARSET"})
        unsetenv(name);
    if (env.LcAll) setenv("LC_ALL", env.LcAll, 1);
    if (env.Lang) setenv("LANG", env.Lang, 1);
    if (env.Charset) setenv("NAVRANK_CHARSET", env.Charset, 1);
}

std::vector<char*> ArgvOf(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Runs navrank with standard output (and error) on a pseudo-terminal in raw
// mode, so the bytes read back are exactly the ones written.
ChildResult RunOnTerminal(const std::vector<std::string>& args, const std::string& cwd,
                          const Environment& env) {
    std::vector<std::string> full = {NavrankBinary()};
    full.insert(full.end(), args.begin(), args.end());
    termios raw{};
    cfmakeraw(&raw);
    winsize size{};
    size.ws_row = 50;
    size.ws_col = 132;
    fflush(nullptr);
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, &raw, &size);
    if (pid < 0) {
        ADD_FAILURE() << "forkpty failed";
        return {};
    }
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(98);
        ApplyEnvironment(env);
        std::vector<char*> argv = ArgvOf(full);
        execv(argv[0], argv.data());
        _exit(97);
    }
    ChildResult r;
    char buf[4096];
    for (;;) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0)
            r.out.append(buf, static_cast<size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;  // EIO once the child has closed its side
    }
    close(master);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return r;
}

ChildResult RunThroughPipe(const std::vector<std::string>& args, const std::string& cwd,
                           const Environment& env) {
    std::vector<std::string> full = {NavrankBinary()};
    full.insert(full.end(), args.begin(), args.end());
    ProgramOptions options;
    options.beforeExec = [env] { ApplyEnvironment(env); };
    return RunProgramWith(full, cwd, options);
}

// Race 1's adjective has a code page 437 letter (0x84, a umlaut) besides
// the table's bars.
SampleGame UmlautGame() {
    SampleGame g = MakeSmallGame();
    g.Adjectives[1] = "Aur\x84lian";
    g.Ships = {{1, 1, 10}, {3, 1, 1}, {5, 4, 7}};
    return g;
}

struct TerminalCase {
    const char* Name;
    bool OnTerminal;
    Environment Env;
    bool ExpectUtf8;
};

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
        std::string log = game.ReadText("NAVRANK.LOG");
        ASSERT_NE(plain.out.find("Aur\x84lian    \xB3"), std::string::npos);
        const std::string utf8 = Utf8Of(plain.out);
        ASSERT_NE(utf8.find("Aur\xC3\xA4lian    \xE2\x94\x82"), std::string::npos);
        ASSERT_NE(utf8.find("\xE2\x94\x80\xE2\x94\xBC"),
                  std::string::npos);  // the separator's bar and cross

        for (const TerminalCase& c : kCases) {
            SCOPED_TRACE(c.Name);
            ChildResult r = c.OnTerminal ? RunOnTerminal(args, cwd.path(), c.Env)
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
    ASSERT_NE(report.find('\xB3'), std::string::npos);

    ChildResult r = RunOnTerminal({"-f", game.path()}, cwd.path(), {"C.UTF-8", nullptr, nullptr});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, plain.out);  // banner and messages only: plain ASCII either way
    EXPECT_EQ(game.ReadText("NAVRANK.TXT"), report);
    EXPECT_EQ(game.ReadText("NAVRANK.LOG"), log);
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
