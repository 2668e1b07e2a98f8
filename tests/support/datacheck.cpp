/*
 * Checks which assertion of the kit fires and whether layout tables put numbers at the right
 * offsets. Code expected to fail runs in a child through RunIsolated, so a fatal check ends the
 * child and not the test. FailedCheck learns the exact check over a pipe from a handler installed
 * in the child, while ExpectAssertIn goes by the exit status and the printed message.
 */
#include "tests/support/datacheck.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "kit/core/lifecycle.h"
#include "kit/core/message.h"
#include "kit/core/testhook.h"

using namespace hostkit;

namespace {

// The write end of the pipe FailedCheck reads, in its child.
int CheckPipe = -1;

// The fatal handler of that child: the assertion message is out, the check
// that fired goes to the parent, and the child ends as it would have.
void SendFailedCheck(int) {
    const FailedCheckRecord check = LastFailedCheck();
    std::string text = check.File;
    text += '\n';
    // An empty condition marks a check that is known only by its function.
    if (check.Condition[0])
        text += check.Condition;
    else
        text += std::string("in ") + check.Function;
    if (write(CheckPipe, text.data(), text.size()) < 0) _exit(94);
}

}  // namespace

std::string FailedCheck(const std::function<void()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    ChildResult r = RunIsolated([&] {
        close(fds[0]);
        CheckPipe = fds[1];
        SetFatalHandler(SendFailedCheck);
        body();
    });
    // The parent's own write end must be closed first, or the read loop would never see the end of
    // the pipe.
    close(fds[1]);
    std::string sent;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        sent.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    const size_t cut = sent.find('\n');
    const std::string file = sent.substr(0, cut);
    const std::string prefix = "Error: Assertion failed! File: " + file + "  Line: ";
    // The status, the pipe's text and the printed message must all agree before the check is
    // named.
    if (r.status != 255 || cut == std::string::npos || r.out.rfind(prefix, 0) != 0)
        return "no failed check: status " + std::to_string(r.status) + ", output " + r.out;
    return file + ": " + sent.substr(cut + 1);
}

std::string ExpectAssertIn(const std::string& module, const std::function<void()>& body) {
    ChildResult r = RunIsolated([&] {
        LogFile = nullptr;
        body();
    });
    EXPECT_EQ(r.status, 255) << module;
    EXPECT_EQ(r.out.rfind("Error: Assertion failed! File: " + module + "  Line: ", 0), 0u) << r.out;
    return r.out;
}

void ExpectNumbersAtTheirOffsets(const FieldDescriptor* table, size_t count, const Bytes& encoded) {
    size_t offset = 0;
    for (size_t i = 0; i < count; ++i) {
        const FieldDescriptor& f = table[i];
        uint32_t width = FieldFileWidth(f);
        ASSERT_LE(offset + width, encoded.size());
        if (f.Kind != FIELD_BYTES) {
            uint32_t value = 0;
            // Low byte first: a 16-bit field at offset 258 must hold the bytes 02 01. Byte fields
            // are not compared but still advance the offset.
            for (uint32_t b = 0; b < width; ++b) value |= uint32_t{encoded[offset + b]} << (8 * b);
            EXPECT_EQ(value, offset) << "entry " << i;
        }
        offset += width;
    }
    EXPECT_EQ(offset, encoded.size());
}
