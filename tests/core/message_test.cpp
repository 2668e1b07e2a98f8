#include "kit/core/message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kit/core/testhook.h"
#include "kit/core/textmode.h"
#include "tests/support/fixture.h"
#include "tests/support/isolate.h"

using namespace hostkit;

namespace {

// Runs body in a child with a text-mode log file in dir; returns the result.
ChildResult WithLog(const GameDir& dir, const std::function<void()>& body) {
    return RunIsolated([&] {
        // LogFile is assigned inside the child, so the parent's own LogFile stays as it was. Text
        // mode matters too: the log is expected to hold the same CR LF line ends as the screen.
        LogFile = OpenStream(dir.File("test.log").c_str(), "wt");
        body();
    });
}

TEST(Messages, BeforeLogGoToScreenOnly) {
    ChildResult r = RunIsolated([] {
        ReportInfo("generating scores...");
        ReportWarning("low %s", "fuel");
        ReportError("%d broken", 3);
        ReportInfo("%s", "");
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "generating scores...\r\nWarning: low fuel\r\nError: 3 broken\r\n\r\n");
    EXPECT_EQ(r.err, "");
}

TEST(Messages, LogGetsTheSameLinesAsTheScreen) {
    GameDir dir;
    ChildResult r = WithLog(dir, [] {
        ReportInfo("loading data...");
        ReportError("Can't read file '%s'", "ship.hst");
    });
    const std::string expected = "loading data...\r\nError: Can't read file 'ship.hst'\r\n";
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(dir.ReadText("test.log"), expected);
}

TEST(Messages, CarriageReturnsSplitLinesWithOnePrefix) {
    GameDir dir;
    // Each carriage return becomes a full line end, but the "Warning: " prefix stands only before
    // the first piece.
    ChildResult r = WithLog(dir, [] { ReportWarning("one\rtwo\rthree"); });
    EXPECT_EQ(r.out, "Warning: one\r\ntwo\r\nthree\r\n");
    EXPECT_EQ(dir.ReadText("test.log"), r.out);
}

TEST(Messages, ACaptureKeepsWhatTheConsoleWouldShowAndNests) {
    GameDir dir;
    ChildResult r = WithLog(dir, [] {
        auto text = [](MessageCapture& c) {
            size_t length = 99;
            const char* t = c.Text(&length);
            EXPECT_EQ(strlen(t), length);
            return std::string(t, length);
        };
        ReportInfo("before");
        {
            MessageCapture outer;
            ASSERT_EQ(outer.Ok(), 1);
            EXPECT_EQ(text(outer), "");
            ReportError("one");
            {
                MessageCapture inner;
                ReportWarning("two");
                EXPECT_EQ(text(inner), "Warning: two\n");
            }
            ReportInfo("three");
            ReportWarning("a\rb");  // the outer capture takes over again
            EXPECT_EQ(text(outer), "Error: one\nthree\nWarning: a\\rb\n");
        }
        ReportInfo("after");
    });
    EXPECT_EQ(r.status, 0) << r.err;
    // The console had only what no capture took (a failed expectation in the
    // child shows here too); the log had everything.
    EXPECT_EQ(r.out, "before\r\nafter\r\n");
    EXPECT_EQ(dir.ReadText("test.log"),
              "before\r\nError: one\r\nWarning: two\r\nthree\r\nWarning: a\r\nb\r\nafter\r\n");
}

// A capture holds each message as one line with its control bytes escaped;
// the log and an uncaptured console get the router's bytes as before.
TEST(Messages, ACaptureHoldsEachMessageAsOneLineWithControlBytesEscaped) {
    const struct {
        const char* Value;    // quoted from a file
        const char* Capture;  // the captured line, without its line feed
        const char* Console;  // what the log and the console get
    } cases[] = {
        {"5\r6", "Error: value '5\\r6'", "Error: value '5\r\n6'\r\n"},
        {"\x1B[2J", "Error: value '\\x1B[2J'", "Error: value '\x1B[2J'\r\n"},
        {"a\\r", "Error: value 'a\\\\r'", "Error: value 'a\\r'\r\n"},
        {"tab\there", "Error: value 'tab\\there'", "Error: value 'tab\there'\r\n"},
        {"two\nlines", "Error: value 'two\\nlines'", "Error: value 'two\r\nlines'\r\n"},
        {"\x01\x1F\x7F", "Error: value '\\x01\\x1F\\x7F'", "Error: value '\x01\x1F\x7F'\r\n"},
        {"\xB3\xC4 plain", "Error: value '\xB3\xC4 plain'", "Error: value '\xB3\xC4 plain'\r\n"},
        {"end\r", "Error: value 'end\\r'", "Error: value 'end\r\n'\r\n"},
    };
    for (const auto& c : cases) {
        GameDir dir;
        ChildResult r = WithLog(dir, [&] {
            ReportError("value '%s'", c.Value);
            MessageCapture capture;
            ReportError("value '%s'", c.Value);
            size_t length = 0;
            const char* text = capture.Text(&length);
            // The child's stdout carries the captured text after the console's.
            fputs("--\n", stdout);
            fwrite(text, 1, length, stdout);
        });
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string console = c.Console;
        EXPECT_EQ(r.out, console + "--\n" + c.Capture + "\n") << c.Value;
        EXPECT_EQ(dir.ReadText("test.log"), console + console) << c.Value;
    }
    // Trailing line feeds of the text make no empty lines; every line is one
    // message, however many carriage returns it holds.
    GameDir dir;
    ChildResult r = WithLog(dir, [] {
        MessageCapture capture;
        KitAssert("ship.cpp", 7);
    });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(dir.ReadText("test.log"), "Error: Assertion failed! File: ship.cpp  Line: 7\r\n\r\n");
    r = RunIsolated([] {
        MessageCapture capture;
        ReportWarning("a\rb\rc");
        ReportInfo("auxdata.hst is stale\n");
        ReportError("Assertion failed! File: %s  Line: %d\n", "ship.cpp", 7);
        ReportError("%s", "");
        size_t length = 0;
        const char* text = capture.Text(&length);
        std::string lines;
        ForEachMessageLine(
            text, length,
            [](void* context, const char* line, size_t size) {
                static_cast<std::string*>(context)->append(line, size).append("|");
            },
            &lines);
        fputs(lines.c_str(), stdout);
    });
    EXPECT_EQ(r.out,
              "Warning: a\\rb\\rc|auxdata.hst is stale|"
              "Error: Assertion failed! File: ship.cpp  Line: 7|Error: |");
}

TEST(Messages, CapturedTextIsSplitIntoItsNonEmptyLines) {
    const struct {
        std::string Text;
        std::vector<std::string> Lines;
    } cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\n", {"one"}},
        {"one\r\ntwo\n", {"one", "two"}},
        {"\n\r\n\nthree\r\n\n", {"three"}},
        {"a\rb\n", {"a\rb"}},  // only a carriage return before the line feed ends a line
        {std::string("x\0y\nz", 5), {std::string("x\0y", 3), "z"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        ForEachMessageLine(
            c.Text.data(), c.Text.size(),
            [](void* context, const char* line, size_t length) {
                static_cast<std::vector<std::string>*>(context)->emplace_back(line, length);
            },
            &lines);
        EXPECT_EQ(lines, c.Lines) << c.Text;
    }
}

TEST(Messages, FileTextIsQuotedNotInterpreted) {
    // The argument is itself full of conversion specifiers. They must come out as plain text, so
    // the finished message may not be used as a format a second time.
    ChildResult r = RunIsolated([] { ReportError("bad value '%s'", "%s%n%d"); });
    EXPECT_EQ(r.out, "Error: bad value '%s%n%d'\r\n");
}

TEST(Messages, LongMessageIsCutAt1023Characters) {
    ChildResult r = RunIsolated([] {
        // The limit applies to the text alone: 1023 of the 5000 characters are kept and the line
        // end is still added, which makes 1025 bytes of output.
        std::string big(5000, 'x');
        ReportInfo("%s", big.c_str());
    });
    EXPECT_EQ(r.out, std::string(1023, 'x') + "\r\n");
}

TEST(Fatal, FatalErrorFlushesLogAndExits255) {
    GameDir dir;
    ChildResult r = WithLog(dir, [] {
        ReportInfo("before");
        FatalError("unable to open '%s' for reading", "g/PDATA.HST");
    });
    EXPECT_EQ(r.status, 255);
    const std::string expected = "before\r\nError: unable to open 'g/PDATA.HST' for reading\r\n";
    EXPECT_EQ(r.out, expected);
    // The log is read after the child has ended through FatalError, so both lines must have
    // reached the file by then, including the one reported earlier.
    EXPECT_EQ(dir.ReadText("test.log"), expected);
    EXPECT_EQ(r.err, "");
}

TEST(Fatal, AssertionNamesFileAndLineAndLeavesAnEmptyLine) {
    ChildResult r = RunIsolated([] { KitAssert("ship.cpp", 42); });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "Error: Assertion failed! File: ship.cpp  Line: 42\r\n\r\n");
}

TEST(Fatal, RequireMacroNamesThisSourceFile) {
    ChildResult r = RunIsolated([] {
        int line = __LINE__ + 1;
        KIT_REQUIRE(1 == 2);
        (void)line;
    });
    EXPECT_EQ(r.status, 255);
    // The name must follow "File: " directly, so the macro has to leave out any directory in front
    // of it.
    EXPECT_NE(r.out.find("File: message_test.cpp  Line: "), std::string::npos) << r.out;
}

TEST(Memory, AllocZeroedGivesZeroBytesAndKitFreeAcceptsNull) {
    auto* p = static_cast<unsigned char*>(AllocZeroed(100, 3));
    for (int i = 0; i < 300; ++i) ASSERT_EQ(p[i], 0);
    KitFree(p);
    KitFree(nullptr);
    // A count of zero must not end the run, and whatever it returns must be acceptable to KitFree.
    // The pointer itself is not examined.
    KitFree(AllocZeroed(0, 8));
}

// Whether the message buffer exists yet decides how the first failure ends,
// so each case starts from a fresh process.
TEST(Memory, AllocationFailureEndsByWhetherTheMessageBufferExists) {
    const char* notice = "***\r\n*** Out of memory\r\n***\r\n";
    struct Case {
        const char* name;
        void (*body)();
        int status;
        std::string out, err;
    };
    // The argument 1 makes the very next allocation fail. After "ready" has been shown the buffer
    // exists, so the failure can be reported as a normal fatal error with status 255. Without the
    // buffer only the fixed notice remains, on stderr and with status 1.
    const Case cases[] = {
        {"first failure after a message: fatal",
         [] {
             ReportInfo("ready");
             SetAllocationFailureForTesting(1);
             AllocZeroed(1, 16);
         },
         255, "ready\r\nError: out of memory\r\n", ""},
        {"first failure before any message: the notice",
         [] {
             SetAllocationFailureForTesting(1);
             AllocZeroed(1, 16);
         },
         1, "", notice},
        {"the message buffer itself cannot be had",
         [] {
             // Here ReportInfo makes the failing allocation itself, when it needs the buffer for
             // its text, so the message is lost and the notice appears instead.
             SetAllocationFailureForTesting(1);
             ReportInfo("never shown");
         },
         1, "", notice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildResult r = RunInFreshProcess(c.body);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
