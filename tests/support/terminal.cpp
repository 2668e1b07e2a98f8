/*
 * Runs a program on a new pseudo-terminal and collects what it prints. The parent reads the master
 * side until the child's side is closed and only then waits for the child; the other way round, a
 * child blocked on a full terminal buffer would never end.
 */
#include "tests/support/terminal.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

ChildResult RunOnTerminal(const std::vector<std::string>& argv, const std::string& cwd,
                          const std::function<void()>& setUp) {
    termios raw{};
    // Raw mode also turns off the change of a newline into carriage return and newline.
    cfmakeraw(&raw);
    winsize size{};
    // A fixed size keeps output that depends on the screen width the same everywhere.
    size.ws_row = 50;
    size.ws_col = 132;
    fflush(nullptr);
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, &raw, &size);
    if (pid < 0) {
        ADD_FAILURE() << "forkpty failed";
        return {};
    }
    if (pid == 0) {
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(98);
        if (setUp) setUp();
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(97);
    }
    ChildResult r;
    char buf[4096];
    for (;;) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0)
            r.out.append(buf, static_cast<size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;  // EIO once the child has closed its side
    }
    close(master);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return r;
}
