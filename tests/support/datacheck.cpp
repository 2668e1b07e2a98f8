#include "tests/support/datacheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "kit/core/lifecycle.h"

namespace {

constexpr int kRegistrySize = 32;

void Noop() {}

}  // namespace

int AssertionLine(const char* module, const std::function<void()>& body) {
    ChildResult r = RunIsolated(body);
    std::string prefix = std::string("Error: Assertion failed! File: ") + module + "  Line: ";
    if (r.status == 255 && r.out.rfind(prefix, 0) == 0) {
        const char* digits = r.out.c_str() + prefix.size();
        char* end = nullptr;
        long line = strtol(digits, &end, 10);
        // The assertion text ends in a line feed, so an empty line follows.
        if (end != digits && std::string(end) == "\r\n\r\n") return static_cast<int>(line);
    }
    ADD_FAILURE() << "status " << r.status << ", output: " << r.out;
    return -1;
}

int CleanupsRegisteredBy(const std::function<void()>& body) {
    ChildResult r = RunIsolated([&] {
        body();
        for (int i = 0; i <= kRegistrySize; ++i) {
            fputc('+', stdout);
            fflush(stdout);
            AddCleanup(Noop);
        }
    });
    if (r.status != 255) return -1;
    // The last mark stands before the call that was refused.
    int added = static_cast<int>(std::count(r.out.begin(), r.out.end(), '+')) - 1;
    return kRegistrySize - added;
}

void ExpectNumbersAtTheirOffsets(const FieldDescriptor* table, size_t count, const Bytes& encoded) {
    size_t offset = 0;
    for (size_t i = 0; i < count; ++i) {
        const FieldDescriptor& f = table[i];
        uint32_t width = FieldFileWidth(f);
        ASSERT_LE(offset + width, encoded.size());
        if (f.Kind != FIELD_BYTES) {
            uint32_t value = 0;
            for (uint32_t b = 0; b < width; ++b) value |= uint32_t{encoded[offset + b]} << (8 * b);
            EXPECT_EQ(value, offset) << "entry " << i;
        }
        offset += width;
    }
    EXPECT_EQ(offset, encoded.size());
}
