// Test support: the hostkit binary under test.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/isolate.h"

std::string HostkitBinary();

// A program started without waiting for it, for runs at the same time;
// its standard output and error go to files.
struct StartedProgram {
    pid_t pid = -1;
    std::string outPath;
    std::string errPath;
};
// Starts argv (argv[0] the path) with standard output and error in
// `outputBase`.out and .err; `beforeExec` runs in the child first.
StartedProgram StartCapturedProgram(const std::vector<std::string>& argv,
                                    const std::string& outputBase,
                                    const std::function<void()>& beforeExec = {});
// 1 once the program has ended (without collecting it), 0 while it runs.
int HasEnded(const StartedProgram& program);
// Waits for the program and reads its output back; `maxRssKiB`, when given,
// gets the largest resident size the program reached.
ChildResult WaitProgram(const StartedProgram& program, long* maxRssKiB = nullptr);
