#include "fuzz/child_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The compiler's coverage instrumentation keeps one 8-bit counter per edge
// in this section; the linker names its bounds.
extern "C" {
extern uint8_t __start___sancov_cntrs[] __attribute__((weak, visibility("hidden")));
extern uint8_t __stop___sancov_cntrs[] __attribute__((weak, visibility("hidden")));
// The system's _exit; every call of _exit in the fuzz targets comes to
// __wrap__exit first (linked with --wrap=_exit).
[[noreturn]] void __real__exit(int code);
[[noreturn]] void __wrap__exit(int code);
}

namespace fuzzrun {

namespace {

// Counters handed from the child to the parent, in memory both share.
struct SharedCounters {
    volatile int filled;  // set by the child once `counts` holds its counters
    uint8_t counts[1];
};

bool g_inChild = false;
SharedCounters* g_shared = nullptr;
std::vector<uint8_t> g_snapshot;

size_t CounterCount() {
    if (__start___sancov_cntrs == nullptr || __stop___sancov_cntrs == nullptr) return 0;
    return static_cast<size_t>(__stop___sancov_cntrs - __start___sancov_cntrs);
}

void PrepareCounters() {
    const size_t n = CounterCount();
    if (g_shared == nullptr && n > 0) {
        void* p =
            ::mmap(nullptr, sizeof(SharedCounters) + n, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            std::perror("mmap");
            std::abort();
        }
        g_shared = static_cast<SharedCounters*>(p);
        g_snapshot.resize(n);
    }
    if (g_shared == nullptr) return;
    g_shared->filled = 0;
    std::memcpy(g_snapshot.data(), __start___sancov_cntrs, n);
}

// Adds what the child counted after the fork to this process's counters.
void MergeCounters() {
    if (g_shared == nullptr || g_shared->filled == 0) return;
    const size_t n = CounterCount();
    for (size_t i = 0; i < n; ++i) {
        unsigned delta = static_cast<uint8_t>(g_shared->counts[i] - g_snapshot[i]);
        unsigned sum = __start___sancov_cntrs[i] + delta;
        __start___sancov_cntrs[i] = static_cast<uint8_t>(std::min(sum, 255u));
    }
}

void RemoveWorkDir() {
    ClearWorkDir();
    ::rmdir(WorkDir().c_str());
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

[[noreturn]] void Fatal(const std::string& what) {
    std::fprintf(stderr, "fuzz harness: %s: %s\n", what.c_str(), std::strerror(errno));
    std::abort();
}

}  // namespace

const std::string& WorkDir() {
    static const std::string dir = [] {
        const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/mt-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) Fatal("mkdtemp");
        return pattern;
    }();
    static const bool registered = [] { return std::atexit(RemoveWorkDir) == 0; }();
    (void)registered;
    return dir;
}

void ClearWorkDir() {
    for (const std::string& name : WorkDirNames()) {
        std::string path = WorkDir() + "/" + name;
        if (::unlink(path.c_str()) != 0 && errno == EISDIR) ::rmdir(path.c_str());
    }
}

void WriteWorkFile(const std::string& name, std::string_view bytes, unsigned mode) {
    std::string path = WorkDir() + "/" + name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) Fatal("create " + path);
    if (!WriteAll(fd, bytes.data(), bytes.size())) Fatal("write " + path);
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) Fatal("chmod " + path);
    if (::close(fd) != 0) Fatal("close " + path);
}

std::optional<std::string> ReadWorkFile(const std::string& name) {
    std::string path = WorkDir() + "/" + name;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fatal("read " + path);
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

std::vector<std::string> WorkDirNames() {
    std::vector<std::string> names;
    DIR* dir = ::opendir(WorkDir().c_str());
    if (dir == nullptr) Fatal("opendir " + WorkDir());
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

ChildOutcome RunInChild(const std::function<int()>& body, long fileSizeLimit) {
    const std::string& dir = WorkDir();
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) Fatal("pipe");
    PrepareCounters();
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) Fatal("fork");
    if (pid == 0) {
        g_inChild = true;
        // The fuzzer's own handlers belong to the parent.
        for (int sig : {SIGINT, SIGTERM, SIGALRM, SIGPIPE, SIGUSR1, SIGUSR2, SIGXFSZ}) ::signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (::dup2(out[1], STDOUT_FILENO) < 0) ::_exit(125);
        if (::chdir(dir.c_str()) != 0) ::_exit(125);
        if (fileSizeLimit > 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
        }
        // A run that hangs ends by the alarm and shows as a mismatch.
        ::alarm(20);
        ::_exit(body());
    }
    ::close(out[1]);
    ChildOutcome outcome;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        outcome.out.append(buf, static_cast<size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) Fatal("waitpid");
    }
    MergeCounters();
    if (WIFEXITED(status)) {
        outcome.exited = true;
        outcome.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    return outcome;
}

std::string Escaped(std::string_view bytes, size_t limit) {
    std::string s;
    for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r') {
            s += "\\r";
        } else if (c == '\n') {
            s += "\\n";
        } else if (c == '\\') {
            s += "\\\\";
        } else if (c < 32 || c >= 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            s += hex;
        } else {
            s += static_cast<char>(c);
        }
    }
    if (bytes.size() > limit) s += "... (" + std::to_string(bytes.size()) + " bytes)";
    return s;
}

void Mismatch(const std::string& what, const ChildOutcome& outcome, const std::string& expected,
              const std::string& actual) {
    std::fprintf(stderr,
                 "\n*** oracle mismatch: %s\n    child: %s %d\n    stdout: \"%s\"\n    expected: %s\n"
                 "    actual:   %s\n",
                 what.c_str(), outcome.exited ? "exit" : "signal", outcome.exited ? outcome.code : outcome.signal,
                 Escaped(outcome.out).c_str(), expected.c_str(), actual.c_str());
    std::abort();
}

bool IsReport(std::string_view text, int code) {
    char head[32];
    std::snprintf(head, sizeof head, "Runtime error %03d at ", code);
    const std::string_view prefix = head;
    // prefix, XXXX:XXXX, ".", CR LF
    if (text.size() != prefix.size() + 9 + 3 || text.substr(0, prefix.size()) != prefix) return false;
    std::string_view place = text.substr(prefix.size(), 9);
    for (size_t i = 0; i < 9; ++i) {
        char c = place[i];
        bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (i == 4 ? c != ':' : !hex) return false;
    }
    return text.substr(prefix.size() + 9) == ".\r\n";
}

}  // namespace fuzzrun

extern "C" void __wrap__exit(int code) {
    using namespace fuzzrun;
    if (g_inChild && g_shared != nullptr) {
        std::memcpy(g_shared->counts, __start___sancov_cntrs, CounterCount());
        g_shared->filled = 1;
    }
    __real__exit(code);
}
