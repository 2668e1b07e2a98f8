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

// Holds two file names built on one unique name, and deletes both files at the end of its scope.
// The child leaves through exec or _exit and so skips the destructor; the parent alone cleans up,
// after reading.
struct CaptureFiles {
    std::string out, err;
    CaptureFiles() {
        std::string base =
            (std::filesystem::temp_directory_path() / "navrank-capture-XXXXXX").string();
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
    // Runs in the child. It replaces the descriptors, not the stdio streams, so output of a
    // program started by exec is caught as well.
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
    // An exit with 3 gives 3; an abort, signal 6, gives 134.
    if (WIFEXITED(wstatus))
        r.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        r.status = 128 + WTERMSIG(wstatus);
    r.out = Slurp(files.out);
    r.err = Slurp(files.err);
    return r;
}

// Forks; the child's standard output and error go to files, then `child` runs
// (and must end the process); the parent collects the result.
ChildResult ForkCaptured(const std::function<void()>& child) {
    CaptureFiles files;
    // Text still buffered here would be copied into the child, whose own flush would put it into
    // the captured output.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return {};
    }
    if (pid == 0) {
        files.Redirect();
        child();
        // Stops a child whose callback returned from going on with the parent's tests.
        _exit(96);
    }
    return Collect(pid, files);
}

}  // namespace

ChildResult RunIsolated(const std::function<void()>& body) {
    return ForkCaptured([&] {
        body();
        // _exit does not flush stdio, so buffered output of the body would be lost without this.
        fflush(nullptr);
        _exit(0);
    });
}

namespace {

// Set in the test binary started again by RunInFreshProcess: where the
// result goes.
constexpr const char* kFreshResultVariable = "NAVRANK_FRESH_RESULT";
// Which call of RunInFreshProcess in that test runs its body (from 1).
constexpr const char* kFreshCallVariable = "NAVRANK_FRESH_CALL";

// Calls of RunInFreshProcess in the running test, so the new process runs
// only the wanted one; counted afresh at every test start (also on repeats).
int FreshCalls = 0;
class FreshCallCounter : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { FreshCalls = 0; }
};
// Runs before main, so the counter is in place for the first test. The listener list owns the
// object.
const bool FreshCallCounterInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshCallCounter);
    return true;
}();

void WriteResult(const std::string& path, const ChildResult& r) {
    std::ofstream out(path, std::ios::binary);
    out << r.status << '\n' << r.out.size() << '\n' << r.out << r.err.size() << '\n' << r.err;
}

bool ReadResult(const std::string& path, ChildResult& r) {
    std::ifstream in(path, std::ios::binary);
    size_t size = 0;
    // Takes exactly one newline after the size; skipping white space instead would eat leading
    // blanks of the output.
    if (!(in >> r.status >> size) || in.get() != '\n') return false;
    r.out.resize(size);
    if (!in.read(r.out.data(), static_cast<std::streamsize>(size))) return false;
    if (!(in >> size) || in.get() != '\n') return false;
    r.err.resize(size);
    return static_cast<bool>(in.read(r.err.data(), static_cast<std::streamsize>(size)));
}

}  // namespace

ChildResult RunInFreshProcess(const std::function<void()>& body) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test) {
        ADD_FAILURE() << "RunInFreshProcess outside a test";
        return {};
    }
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    // Counted before the two cases part, so a call has the same number in the first process and in
    // the restarted one.
    const int call = ++FreshCalls;
    // In the restarted process, earlier calls return a default result and the test goes on. The
    // wanted call runs the body, stores the result and ends the process, so nothing after it runs.
    if (const char* resultPath = getenv(kFreshResultVariable)) {
        const char* wanted = getenv(kFreshCallVariable);
        if (!wanted || atoi(wanted) != call) return {};
        WriteResult(resultPath, RunIsolated(body));
        fflush(nullptr);
        _exit(0);
    }
    // Only its `out` name is used, as the place where the restarted process leaves the result; the
    // file goes when this function returns.
    CaptureFiles result;
    std::error_code ec;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    ProgramOptions options;
    options.beforeExec = [&] {
        // Set after the fork, so this process keeps its own environment.
        setenv(kFreshResultVariable, result.out.c_str(), 1);
        setenv(kFreshCallVariable, std::to_string(call).c_str(), 1);
        // The run of one test writes no report and is not shuffled or repeated.
        unsetenv("GTEST_OUTPUT");
        unsetenv("GTEST_SHUFFLE");
        unsetenv("GTEST_REPEAT");
    };
    ChildResult run =
        RunProgramWith({self, "--gtest_filter=" + name, "--gtest_repeat=1"}, "", options);
    ChildResult r;
    // A run that never reached the wanted call can still end with status 0, so the result must
    // also read back whole.
    if (run.status != 0 || !ReadResult(result.out, r)) {
        ADD_FAILURE() << "the fresh run of " << name << " ended with status " << run.status << ":\n"
                      << run.out << run.err;
        return {};
    }
    return r;
}

void ExecProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (!argv.empty()) execv(args[0], args.data());
    _exit(97);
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
        ExecProgram(argv);
    });
}

int StartProgram(const std::vector<std::string>& argv, const std::string& cwd,
                 const std::function<void()>& beforeExec) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) ADD_FAILURE() << "fork failed";
    if (pid != 0) return pid;
    int sink = open("/dev/null", O_WRONLY);
    if (sink < 0 || dup2(sink, 1) < 0 || dup2(sink, 2) < 0) _exit(99);
    close(sink);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(98);
    if (beforeExec) beforeExec();
    ExecProgram(argv);
}

int WaitForProgram(int pid) {
    int wstatus = 0;
    if (waitpid(pid, &wstatus, 0) != pid) return -1;
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

int OpenDescriptorCount() {
    int n = 0;
    // The iteration holds a descriptor of its own, which is counted too; compare two counts
    // instead of reading one as exact.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

std::string NavrankBinary() {
#ifdef NAVRANK_BINARY
    return NAVRANK_BINARY;
#else
    return "navrank";
#endif
}
