// Hooks for hostkit's own tests. They exist only in the test build of the
// command's library (hkcmd_testing, built against the kit's test build
// with HOSTKIT_TESTING); the program has none of them.
#pragma once

#include <string>

#ifndef HOSTKIT_TESTING
#error "hkcmd/testhook.h needs the test build of the command (HOSTKIT_TESTING)"
#endif

namespace hkcmd {

// ---- dump (dump.cpp) -------------------------------------------------------
// From now on, the n-th record object that dump begins for `file` (a load
// table name; 1 = its first, nested ones counted too) ends in a kit fatal
// error instead, as an accessor's failed check would; 0 turns it off.
void SetRecordFailureForTesting(const std::string& file, unsigned long nth);
// `schema` (docs/dump.schema.json) with the records of the declared kinds and
// the words around them made from their declarations; "" when it is no schema
// or a table of dump's names a kind or field that is not declared.
std::string DeclaredDumpSchema(const std::string& schema);

}  // namespace hkcmd
