#include "fuzz/harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/files.h"
#include "runtime/hex_text.h"
#include "runtime/run_error.h"
#include "runtime/text_out.h"

namespace fuzzrun {

namespace {

// Thrown by the halt handler; caught only by RunProgram.
struct Halted {
    int code;
};

std::string g_console;

[[noreturn]] void ThrowHalted(int code) { throw Halted{code}; }

int Capture(std::string_view bytes) {
    g_console.append(bytes);
    return 0;
}

std::string g_errorLine;

void CaptureErrorLine(std::string_view line) { g_errorLine.append(line); }

[[noreturn]] void Fatal(const std::string& what) {
    std::fprintf(stderr, "fuzz harness: %s: %s\n", what.c_str(), std::strerror(errno));
    std::abort();
}

// The private folder, made on first use; no destructor, so that it is still
// there for the clean-up at exit.
char g_dir[64] = "";
// The private folder and the fuzzer's own current folder, where it finds
// its corpus.
int g_dirFd = -1;
int g_home = -1;
// The private folder's listing, rewound for every listing.
DIR* g_listing = nullptr;

void RemoveWorkDir() {
    ClearWorkDir();
    ::rmdir(g_dir);
}

const char* WorkDir() {
    if (g_dir[0] == '\0') {
        const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::snprintf(g_dir, sizeof g_dir, "%s/mt-fuzz-XXXXXX", base);
        if (::mkdtemp(g_dir) == nullptr) Fatal("mkdtemp");
        // The usual mask, so that a new file gets the mode it is made with.
        ::umask(022);
        g_home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (g_home < 0) Fatal("open the current folder");
        g_dirFd = ::open(g_dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (g_dirFd < 0) Fatal(std::string("open ") + g_dir);
        std::atexit(RemoveWorkDir);
    }
    return g_dir;
}

int DirFd() {
    WorkDir();
    return g_dirFd;
}

// A file the next run may find rewritten in place: a plain file, mode 0644,
// one link.
bool Reusable(const char* name) {
    struct stat st {};
    return ::fstatat(DirFd(), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           (st.st_mode & 07777) == 0644 && st.st_nlink == 1;
}

}  // namespace

std::string WorkPath(const std::string& name) { return std::string(WorkDir()) + "/" + name; }

unsigned ClearWorkDir(std::initializer_list<std::string_view> keep) {
    unsigned kept = 0;
    for (const std::string& name : WorkDirNames()) {
        unsigned bit = 1;
        for (std::string_view k : keep) {
            if (!k.empty() && name == k) break;
            bit <<= 1;
        }
        if (bit < 1u << keep.size() && Reusable(name.c_str())) {
            kept |= bit;
            continue;
        }
        if (::unlinkat(DirFd(), name.c_str(), 0) != 0 && errno == EISDIR)
            ::unlinkat(DirFd(), name.c_str(), AT_REMOVEDIR);
    }
    return kept;
}

void WriteWorkFile(const std::string& name, std::string_view bytes, unsigned mode) {
    int fd = ::openat(DirFd(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Fatal("create " + name);
    if (rt::WriteAll(fd, bytes.data(), bytes.size()) != 0) Fatal("write " + name);
    if (mode != 0644 && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) Fatal("chmod " + name);
    if (::close(fd) != 0) Fatal("close " + name);
}

std::optional<std::string> ReadWorkFile(const std::string& name) {
    int fd = ::openat(DirFd(), name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // Read straight into the string: the file's size, and one byte more to
    // see the end (the file may still grow if it is not a plain file).
    std::string bytes(::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 4096, '\0');
    size_t done = 0;
    for (;;) {
        if (done == bytes.size()) bytes.resize(bytes.size() * 2);
        ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fatal("read " + name);
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    return bytes;
}

std::vector<std::string> WorkDirNames() {
    std::vector<std::string> names;
    if (g_listing == nullptr) {
        int fd = ::openat(DirFd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || (g_listing = ::fdopendir(fd)) == nullptr) Fatal(std::string("opendir ") + WorkDir());
    } else {
        ::rewinddir(g_listing);
    }
    while (dirent* entry = ::readdir(g_listing)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

RunOutcome RunProgram(const std::function<int()>& body, long fileSizeLimit) {
    if (::fchdir(DirFd()) != 0) Fatal("chdir");
    RunOutcome outcome;
    g_console.clear();
    g_errorLine.clear();
    rt::SetConsoleSink(Capture);
    rt::SetErrorLineSink(CaptureErrorLine);
    rt::SetHaltHandler(ThrowHalted);
    rt::InjectFileSizeLimit(fileSizeLimit);
    try {
        outcome.code = body();
    } catch (const Halted& halted) {
        outcome.code = halted.code;
        outcome.halted = true;
    }
    rt::InjectFileSizeLimit(0);
    rt::InjectFailure(0, 0);
    rt::ClearExitSteps();
    rt::CloseOpenFiles();
    rt::SetHaltHandler(nullptr);
    rt::SetConsoleSink(nullptr);
    rt::SetErrorLineSink(nullptr);
    if (::fchdir(g_home) != 0) Fatal("chdir back");
    outcome.out.swap(g_console);
    outcome.err.swap(g_errorLine);
    return outcome;
}

std::string Escaped(std::string_view bytes, size_t limit) {
    std::string s = rt::EscapedText(bytes.substr(0, limit), true);
    if (bytes.size() > limit) s += "... (" + std::to_string(bytes.size()) + " bytes)";
    return s;
}

void Mismatch(const std::string& what, const RunOutcome& outcome, const std::string& expected,
              const std::string& actual) {
    std::fprintf(stderr,
                 "\n*** oracle mismatch: %s\n    run: %s %d\n    console: \"%s\"\n    words: \"%s\"\n"
                 "    expected: %s\n    actual:   %s\n",
                 what.c_str(), outcome.halted ? "halted with" : "returned", outcome.code, Escaped(outcome.out).c_str(),
                 Escaped(outcome.err).c_str(), expected.c_str(), actual.c_str());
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
        bool digit = std::find(hex::HexDigits.begin(), hex::HexDigits.end(), c) != hex::HexDigits.end();
        if (i == 4 ? c != ':' : !digit) return false;
    }
    return text.substr(prefix.size() + 9) == ".\r\n";
}

}  // namespace fuzzrun
