// Test support: running a program with its standard output and error on a
// pseudo-terminal, as an operator's screen would get them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/support/isolate.h"

// Runs `argv` (argv[0] is the program's path) in `cwd` on a pseudo-terminal
// in raw mode, so the bytes read back are exactly the ones written; `setUp`
// runs in the child before exec (the environment, say). `out` holds what
// reached the terminal; `err` stays empty (standard error is the terminal too).
ChildResult RunOnTerminal(const std::vector<std::string>& argv, const std::string& cwd,
                          const std::function<void()>& setUp = nullptr);
