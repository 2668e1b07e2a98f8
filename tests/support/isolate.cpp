#include "tests/support/isolate.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct CaptureFiles {
    std::string out, err;
    CaptureFiles() {
        std::string base = (std::filesystem::temp_directory_path() / "navrank-capture-XXXXXX").string();
        std::vector<char> buf(base.begin(), base.end());
        buf.push_back('\0');
        int fd = mkstemp(buf.data());
        if (fd >= 0) close(fd);
        out = std::string(buf.data()) + ".out";
        err = std::string(buf.data()) + ".err";
        std::filesystem::remove(buf.data());
    }
    ~CaptureFiles() {
        std::error_code ec;
        std::filesystem::remove(out, ec);
        std::filesystem::remove(err, ec);
    }
    void Redirect() const {
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0) _exit(99);
        dup2(o, 1);
        dup2(e, 2);
        close(o);
        close(e);
    }
};

ChildResult Collect(pid_t pid, const CaptureFiles& files) {
    ChildResult r;
    int wstatus = 0;
    if (waitpid(pid, &wstatus, 0) < 0) {
        ADD_FAILURE() << "waitpid failed";
        return r;
    }
    if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus)) r.status = 128 + WTERMSIG(wstatus);
    r.out = Slurp(files.out);
    r.err = Slurp(files.err);
    return r;
}

// Forks; the child's standard output and error go to files, then `child` runs
// (and must end the process); the parent collects the result.
ChildResult ForkCaptured(const std::function<void()>& child) {
    CaptureFiles files;
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return {};
    }
    if (pid == 0) {
        files.Redirect();
        child();
        _exit(96);
    }
    return Collect(pid, files);
}

}  // namespace

ChildResult RunIsolated(const std::function<void()>& body) {
    return ForkCaptured([&] {
        body();
        fflush(nullptr);
        _exit(0);
    });
}

ChildResult RunProgram(const std::vector<std::string>& argv, const std::string& cwd) {
    return RunProgramWith(argv, cwd, ProgramOptions{});
}

ChildResult RunProgramWith(const std::vector<std::string>& argv, const std::string& cwd,
                           const ProgramOptions& options) {
    return ForkCaptured([&] {
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(98);
        if (!options.stdoutPath.empty()) {
            int fd = open(options.stdoutPath.c_str(), O_WRONLY);
            if (fd < 0 || dup2(fd, 1) < 0) _exit(95);
            close(fd);
        }
        if (options.beforeExec) options.beforeExec();
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(97);
    });
}

int OpenDescriptorCount() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

std::string NavrankBinary() {
#ifdef NAVRANK_BINARY
    return NAVRANK_BINARY;
#else
    return "navrank";
#endif
}
