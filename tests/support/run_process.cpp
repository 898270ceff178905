#include "tests/support/run_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/magic.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "tests/support/wait.h"

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// Reports a failure of the child before exec on its standard error and ends
// it with 127, as a shell does for a program it cannot start.
[[noreturn]] void ChildFail(const char* what) {
    const char* reason = std::strerror(errno);
    (void)!::write(STDERR_FILENO, what, std::strlen(what));
    (void)!::write(STDERR_FILENO, ": ", 2);
    (void)!::write(STDERR_FILENO, reason, std::strlen(reason));
    (void)!::write(STDERR_FILENO, "\n", 1);
    ::_exit(127);
}

struct Pipes {
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
};

Pipes MakePipes() {
    Pipes p;
    if (::pipe2(p.in, O_CLOEXEC) != 0 || ::pipe2(p.out, O_CLOEXEC) != 0 || ::pipe2(p.err, O_CLOEXEC) != 0) {
        Fail("pipe");
    }
    return p;
}

// Ends the child's privileges when it runs as root: user and group 65534.
void DropPrivileges() {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        ChildFail("dropping privileges");
    }
}

// In the child: the pipe ends become standard input, output and error, the
// signal state is reset to the defaults a fresh program expects, and the
// child ends with the test process `parent`.
void SetUpChildStreams(const Pipes& p, bool haveStdin, pid_t parent) {
    // A test process that crashes or is killed takes its children (an X
    // server, say) with it.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGINT, SIGPIPE, SIGTERM, SIGQUIT}) ::signal(sig, SIG_DFL);
    if (haveStdin) {
        if (::dup2(p.in[0], STDIN_FILENO) < 0) ChildFail("dup2");
    } else {
        int null = ::open("/dev/null", O_RDONLY);
        if (null < 0 || ::dup2(null, STDIN_FILENO) < 0) ChildFail("/dev/null");
    }
    if (::dup2(p.out[1], STDOUT_FILENO) < 0 || ::dup2(p.err[1], STDERR_FILENO) < 0) ChildFail("dup2");
}

RunningProcess ParentSide(pid_t pid, const Pipes& p, const std::optional<std::string>& stdinData) {
    ::close(p.in[0]);
    ::close(p.out[1]);
    ::close(p.err[1]);
    RunningProcess child;
    child.program = "a forked child";
    child.pid = pid;
    child.inFd = p.in[1];
    child.outFd = p.out[0];
    child.errFd = p.err[0];
    child.stdinData = stdinData;
    return child;
}

}  // namespace

RunningProcess StartProcess(const ProcessOptions& options) {
    // A child that stops reading its input must not end the test process.
    ::signal(SIGPIPE, SIG_IGN);
    const std::string program = options.dropPrivileges ? UnprivilegedProgram(options.program) : options.program;
    Pipes p = MakePipes();
    std::vector<std::string> words;
    words.push_back(program);
    words.insert(words.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) Fail("fork");
    if (pid == 0) {
        SetUpChildStreams(p, options.stdinData.has_value(), parent);
        if (options.closeStdout) ::close(STDOUT_FILENO);
        if (!options.terminal.empty()) {
            const int tty = ::setsid() < 0 ? -1 : ::open(options.terminal.c_str(), O_RDWR);
            if (tty < 0 || ::dup2(tty, STDOUT_FILENO) < 0) ChildFail(options.terminal.c_str());
            ::close(tty);
        }
        if (options.ignoreSigpipe) ::signal(SIGPIPE, SIG_IGN);
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ChildFail("chdir");
        for (const std::string& name : options.unset) ::unsetenv(name.c_str());
        for (const auto& [name, value] : options.env) ::setenv(name.c_str(), value.c_str(), 1);
        if (options.dropPrivileges) DropPrivileges();
        ::execv(program.c_str(), argv.data());
        ChildFail(program.c_str());
    }
    RunningProcess child = ParentSide(pid, p, options.stdinData);
    child.program = options.program;
    child.timeoutFails = options.timeoutFails;
    return child;
}

ProcessResult FinishProcess(RunningProcess& child, int timeoutMs) {
    ProcessResult result;
    std::string input = child.stdinData.value_or("");
    size_t written = 0;
    if (child.inFd >= 0 && !child.stdinData) {
        ::close(child.inFd);
        child.inFd = -1;
    }
    if (child.inFd >= 0) ::fcntl(child.inFd, F_SETFL, O_NONBLOCK);

    const int limitMs = ScaledMs(timeoutMs);
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    char buf[65536];
    while (child.outFd >= 0 || child.errFd >= 0) {
        if (child.inFd >= 0 && written == input.size()) {
            ::close(child.inFd);
            child.inFd = -1;
        }
        std::vector<pollfd> fds;
        if (child.outFd >= 0) fds.push_back({child.outFd, POLLIN, 0});
        if (child.errFd >= 0) fds.push_back({child.errFd, POLLIN, 0});
        if (child.inFd >= 0) fds.push_back({child.inFd, POLLOUT, 0});
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            ::kill(child.pid, SIGKILL);
            result.timedOut = true;
            if (child.timeoutFails) {
                ADD_FAILURE() << child.program << " did not end within " << limitMs / 1000.0 << " s (time scale "
                              << TimeScale() << "); killed. Its standard error so far: " << result.err;
            }
            break;
        }
        int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left));
        if (ready < 0) {
            if (errno == EINTR) continue;
            Fail("poll");
        }
        for (const pollfd& f : fds) {
            if (f.revents == 0) continue;
            if (f.fd == child.inFd) {
                ssize_t n = ::write(f.fd, input.data() + written, input.size() - written);
                if (n > 0) written += static_cast<size_t>(n);
                if (n < 0 && errno != EAGAIN && errno != EINTR) written = input.size();  // reader gone
                continue;
            }
            ssize_t n = ::read(f.fd, buf, sizeof buf);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) {
                ::close(f.fd);
                (f.fd == child.outFd ? child.outFd : child.errFd) = -1;
                continue;
            }
            (f.fd == child.outFd ? result.out : result.err).append(buf, static_cast<size_t>(n));
        }
    }
    for (int* fd : {&child.inFd, &child.outFd, &child.errFd}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }

    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0) {
        if (errno != EINTR) Fail("waitpid");
    }
    child.pid = -1;
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

ProcessResult RunProcess(const ProcessOptions& options) {
    RunningProcess child = StartProcess(options);
    return FinishProcess(child, options.timeoutMs);
}

ProcessResult RunInChild(const std::function<int()>& body, const std::string& cwd, int timeoutMs) {
    ::signal(SIGPIPE, SIG_IGN);
    std::fflush(nullptr);
    Pipes p = MakePipes();
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) Fail("fork");
    if (pid == 0) {
        SetUpChildStreams(p, false, parent);
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ChildFail("chdir");
        int code = body();
        std::fflush(nullptr);
        ::_exit(code);
    }
    RunningProcess child = ParentSide(pid, p, std::nullopt);
    return FinishProcess(child, timeoutMs);
}

int RunUnprivileged(const std::function<int()>& check) {
    const ProcessResult r = RunInChild([&check] {
        DropPrivileges();
        return check();
    });
    return r.exited ? r.exitCode : -1;
}

bool WaitUntilCatching(pid_t pid, int signal, int timeoutMs) {
    const std::string statusPath = "/proc/" + std::to_string(pid) + "/status";
    const unsigned long long bit = 1ull << (signal - 1);
    bool ended = false;
    const bool catching = PollUntil(
        [&](std::string&) {
            std::ifstream status(statusPath);
            bool alive = false;
            for (std::string line; std::getline(status, line);) {
                if (line.rfind("State:", 0) == 0) alive = line.find('Z') == std::string::npos;
                if (line.rfind("SigCgt:", 0) == 0) {
                    const unsigned long long caught = std::strtoull(line.c_str() + 7, nullptr, 16);
                    if (alive && (caught & bit) != 0) return true;
                }
            }
            ended = !alive;
            return ended;
        },
        timeoutMs, 2);
    return catching && !ended;
}

char ProcessState(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat").value_or("");
    const size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() ? stat[end + 2] : '?';
}

bool WaitsIn(pid_t pid, long number, int fd) {
    // "NR ARG1 ..." while in a system call, "running" outside one.
    std::istringstream call(ReadFile("/proc/" + std::to_string(pid) + "/syscall").value_or(""));
    long current = -1;
    std::string first;
    call >> current >> first;
    return call && current == number && (fd < 0 || std::strtol(first.c_str(), nullptr, 16) == fd) &&
           ProcessState(pid) == 'S';
}

std::string Ending(const ProcessResult& result) {
    if (result.timedOut) return "killed after running out of time";
    if (result.exited) return "exited with code " + std::to_string(result.exitCode);
    if (result.signal != 0)
        return "ended by signal " + std::to_string(result.signal) + " (" + strsignal(result.signal) + ")";
    return "did not run";
}

std::string EndingSoFar(const RunningProcess& child) {
    if (child.pid <= 0) return "not running";
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) {
        return {};
    }
    ProcessResult ended;
    ended.exited = info.si_code == CLD_EXITED;
    ended.exitCode = ended.exited ? info.si_status : -1;
    ended.signal = ended.exited ? 0 : info.si_status;
    return child.program + " " + Ending(ended);
}

TempDir::TempDir(FolderUse use, const std::string& base) {
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern =
        (!base.empty() ? base : std::string(temporary && *temporary ? temporary : "/tmp")) + "/mt-test-XXXXXX";
    std::vector<char> chars(pattern.begin(), pattern.end());
    chars.push_back('\0');
    if (::mkdtemp(chars.data()) == nullptr) Fail("mkdtemp");
    path_ = chars.data();
    if (::chmod(path_.c_str(), use == FolderUse::kWorkIn ? 0777 : 0755) != 0) Fail("chmod " + path_);
    if (use == FolderUse::kWorkIn) {
        previous_ = std::filesystem::current_path().string();
        std::filesystem::current_path(path_);
    }
}

TempDir::~TempDir() {
    std::error_code ignored;
    if (!previous_.empty()) std::filesystem::current_path(previous_, ignored);
    // Make everything removable first: tests leave read-only files and
    // folders behind on purpose.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::string MemoryFolder() {
    struct statfs fs {};
    if (::statfs("/dev/shm", &fs) != 0 || fs.f_type != TMPFS_MAGIC || ::access("/dev/shm", W_OK | X_OK) != 0) return {};
    return "/dev/shm";
}

namespace {

// The copies of programs for children without privileges, in a folder made
// on first use and removed when the test process ends; a forked child that
// ends through exit (a death test's) leaves it alone.
struct ProgramCopies {
    std::string folder;
    pid_t owner = 0;
    std::map<std::string, std::string> copies;  // program -> copy
    ~ProgramCopies() {
        std::error_code ignored;
        if (!folder.empty() && ::getpid() == owner) std::filesystem::remove_all(folder, ignored);
    }
};

}  // namespace

std::string UnprivilegedProgram(const std::string& program) {
    if (::geteuid() != 0) return program;
    static ProgramCopies programs;
    if (const auto found = programs.copies.find(program); found != programs.copies.end()) return found->second;
    if (programs.folder.empty()) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/mt-programs-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp " + pattern);
        programs.folder = pattern;
        programs.owner = ::getpid();
        if (::chmod(programs.folder.c_str(), 0755) != 0) Fail("chmod " + programs.folder);
    }
    if (!ReachableByOthers(programs.folder)) {
        ADD_FAILURE() << programs.folder << " cannot be reached without privileges; set TMPDIR";
        return program;
    }
    // A folder per copy keeps the program's own name, whatever other
    // program of that name was copied before.
    const std::string folder = programs.folder + "/" + std::to_string(programs.copies.size());
    if (::mkdir(folder.c_str(), 0755) != 0 || ::chmod(folder.c_str(), 0755) != 0) Fail("mkdir " + folder);
    const std::string copy = folder + "/" + program.substr(program.find_last_of('/') + 1);
    CopyFile(program, copy, 0755);
    programs.copies[program] = copy;
    return copy;
}

bool ReachableByOthers(const std::string& path) {
    std::filesystem::path p = std::filesystem::absolute(path);
    for (;;) {
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
        if (p == p.root_path()) return true;
        p = p.parent_path();
    }
}

std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes, unsigned mode) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) Fail("open " + path);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) Fail("write " + path);
    }
    if (::chmod(path.c_str(), static_cast<mode_t>(mode)) != 0) Fail("chmod " + path);
}

void CopyFile(const std::string& from, const std::string& to, unsigned mode) {
    std::optional<std::string> bytes = ReadFile(from);
    if (!bytes) Fail("read " + from);
    WriteFile(to, *bytes, mode);
}

std::optional<ProcessResult> RunAndInterrupt(const ProcessOptions& options) {
    RunningProcess child = StartProcess(options);
    if (!WaitUntilCatching(child.pid, SIGINT)) {
        ::kill(child.pid, SIGKILL);
        FinishProcess(child, options.timeoutMs);
        return std::nullopt;
    }
    ::kill(child.pid, SIGINT);
    return FinishProcess(child, options.timeoutMs);
}

bool IsRunErrorReport(const std::string& text, int code) {
    char head[32];
    std::snprintf(head, sizeof head, "Runtime error %03d at ", code);
    const std::string prefix = head;
    // SSSS:OOOO. CR LF
    if (text.size() != prefix.size() + 12 || text.compare(0, prefix.size(), prefix) != 0) return false;
    for (size_t i = 0; i < 9; ++i) {
        char c = text[prefix.size() + i];
        bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (i == 4 ? c != ':' : !hex) return false;
    }
    return text.compare(prefix.size() + 9, 3, ".\r\n") == 0;
}

ProcessResult RunTool(const std::string& program, const TempDir& dir, std::vector<std::string> args,
                      bool dropPrivileges) {
    ProcessOptions o;
    o.program = program;
    if (dropPrivileges && ::geteuid() == 0 && !ReachableByOthers(dir.path())) {
        ProcessResult failed;
        failed.err = dir.path() + " cannot be reached without privileges; set TMPDIR";
        return failed;
    }
    o.args = std::move(args);
    o.cwd = dir.path();
    o.dropPrivileges = dropPrivileges;
    return RunProcess(o);
}

}  // namespace testsupport
