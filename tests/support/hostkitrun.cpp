#include "tests/support/hostkitrun.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

std::string HostkitBinary() {
#ifdef HOSTKIT_BINARY
    return HOSTKIT_BINARY;
#else
    return "hostkit";
#endif
}

StartedProgram StartCapturedProgram(const std::vector<std::string>& argv,
                                    const std::string& outputBase,
                                    const std::function<void()>& beforeExec) {
    StartedProgram p;
    p.outPath = outputBase + ".out";
    p.errPath = outputBase + ".err";
    fflush(nullptr);
    p.pid = fork();
    if (p.pid != 0) return p;
    int out = open(p.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(p.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(95);
    close(out);
    close(err);
    if (beforeExec) beforeExec();
    ExecProgram(argv);
}

int HasEnded(const StartedProgram& program) {
    siginfo_t info{};
    // WNOWAIT leaves the child to be reaped by WaitProgram. While it still runs, si_pid stays 0.
    // An error counts as ended, so a polling loop stops.
    if (waitid(P_PID, static_cast<id_t>(program.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return 1;
    return info.si_pid == program.pid;
}

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

ChildResult WaitProgram(const StartedProgram& program, long* maxRssKiB) {
    ChildResult r;
    if (program.pid < 0) return r;
    int status = 0;
    rusage usage{};
    while (wait4(program.pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) return r;
    }
    // A program killed by signal 9 gives 137.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (maxRssKiB) *maxRssKiB = usage.ru_maxrss;
    r.out = Slurp(program.outPath);
    r.err = Slurp(program.errPath);
    return r;
}
