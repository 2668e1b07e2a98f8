// Test support for the data modules: failed checks and file offsets of
// layout tables.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "kit/core/doscvt.h"
#include "tests/support/fixture.h"
#include "tests/support/isolate.h"

using namespace hostkit;

// Runs `body` in a child that must end with a failed check of the kit and
// names that check: "file: condition" for KIT_REQUIRE, "file: in Function"
// for KIT_ASSERT_FAIL. Any other ending comes back described instead, so a
// comparison shows what happened.
std::string FailedCheck(const std::function<void()>& body);

// Runs `body` in a child (with no log) that must end in KitAssert of the
// source file `module` ("mines.cpp"); returns what the child wrote.
std::string ExpectAssertIn(const std::string& module, const std::function<void()>& body);

// The checks of the ship accessors, which other modules' ship operations
// go through: the number lies in 1..500, the slot is in use.
inline const std::string kShipNumberCheck = "ship.cpp: n >= 1 && n <= Count";
inline const std::string kShipInUseCheck = "ship.cpp: s.Owner != 0";

// Every numeric field of `encoded` holds its own file offset (set so by the
// test), which shows that the layout puts each member where the file has it.
void ExpectNumbersAtTheirOffsets(const FieldDescriptor* table, size_t count, const Bytes& encoded);

template <std::size_t N>
void ExpectNumbersAtTheirOffsets(const std::array<FieldDescriptor, N>& layout,
                                 const Bytes& encoded) {
    ExpectNumbersAtTheirOffsets(layout.data(), N, encoded);
}
