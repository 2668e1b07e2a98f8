// Test support for the data modules: assertion lines, the cleanup registry,
// and file offsets of layout tables.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "kit/core/doscvt.h"
#include "tests/support/fixture.h"
#include "tests/support/isolate.h"

// Runs `body` in a child and returns the line of the assertion it ends with
// in `module`; -1 (and a test failure) when it ends any other way.
int AssertionLine(const char* module, const std::function<void()>& body);

// Runs `body` in a child and then counts the registry's entries by filling
// it up to the point where AddCleanup refuses; -1 if the child ended some
// other way.
int CleanupsRegisteredBy(const std::function<void()>& body);

// Every numeric field of `encoded` holds its own file offset (set so by the
// test), which shows that the layout puts each member where the file has it.
void ExpectNumbersAtTheirOffsets(const FieldDescriptor* table, size_t count, const Bytes& encoded);

template <std::size_t N>
void ExpectNumbersAtTheirOffsets(const std::array<FieldDescriptor, N>& layout, const Bytes& encoded) {
    ExpectNumbersAtTheirOffsets(layout.data(), N, encoded);
}
