// Test support: running code or programs in a child process, for the paths
// that end the process (fatal errors, assertions, out of memory) and for
// end-to-end runs of navrank. Standard output and error are captured as bytes.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ChildResult {
    int status = -1;  // exit status; 128 + signal number when killed
    std::string out;  // bytes written to standard output
    std::string err;  // bytes written to standard error
};

// Runs `body` in a forked child; a body that returns exits with status 0.
ChildResult RunIsolated(const std::function<void()>& body);

// As RunIsolated, but `body` starts from a process that has run nothing
// else: the test binary is started again for the current test alone, which
// runs up to this call (skipping the bodies of earlier calls) and then runs
// `body` in a child. For bodies that depend on what the kit keeps for the
// whole process (the banner, the message buffer).
ChildResult RunInFreshProcess(const std::function<void()>& body);

// In a child: becomes the program argv (argv[0] is its path); ends with
// status 97 when it cannot.
[[noreturn]] void ExecProgram(const std::vector<std::string>& argv);

// Runs a program (argv[0] is its path) with `cwd` as working directory.
ChildResult RunProgram(const std::vector<std::string>& argv, const std::string& cwd = "");

// How RunProgramWith starts the program.
struct ProgramOptions {
    std::string stdoutPath;  // standard output opened here (e.g. /dev/full); empty: captured
    std::function<void()> beforeExec;  // runs in the child just before exec (limits, signals)
};
ChildResult RunProgramWith(const std::vector<std::string>& argv, const std::string& cwd,
                           const ProgramOptions& options);

// Starts a program (argv[0] is its path) in `cwd` without waiting for it;
// its standard output and error are dropped. `beforeExec` as above.
int StartProgram(const std::vector<std::string>& argv, const std::string& cwd,
                 const std::function<void()>& beforeExec = nullptr);
// Waits for a program of StartProgram: its exit status, or 128 + the number
// of the signal that ended it; -1 when there is no such child.
int WaitForProgram(int pid);

// The navrank binary under test.
std::string NavrankBinary();

// Descriptors this process has open now (entries of /proc/self/fd).
int OpenDescriptorCount();
