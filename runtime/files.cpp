#include "runtime/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/run_error.h"

namespace rt {

namespace {

constexpr int kShortRead = 100;
constexpr int kShortWrite = 101;

long g_operations = 0;
long g_failAt = 0;
int g_failErrno = 0;

// Counts one file operation; true (with the errno to fail with) when the
// test seam asks this one to fail.
bool Injected(int& err) {
    ++g_operations;
    if (g_failAt != 0 && g_operations == g_failAt) {
        err = g_failErrno;
        return true;
    }
    return false;
}

// True when the folder that would hold `name` exists.
bool ParentExists(const char* name) {
    if (name == nullptr) return true;
    const char* slash = std::strrchr(name, '/');
    if (slash == nullptr) return true;
    char dir[PATH_MAX];
    size_t len = static_cast<size_t>(slash - name);
    if (len == 0) return true;  // the root
    if (len >= sizeof dir) return false;
    std::memcpy(dir, name, len);
    dir[len] = '\0';
    struct stat st {};
    return ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode);
}

// A file never takes the place of standard input, output or error: with
// standard output closed, console text would otherwise go into the file.
// Returns the descriptor to use, or -1 with errno set.
int OffStandardStreams(int fd) {
    if (fd > STDERR_FILENO) return fd;
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    int err = errno;
    ::close(fd);
    errno = err;
    return moved;
}

[[noreturn]] void Fail(int err, const char* name, const Here& here) {
    RunError(ErrorNumberFor(err, name), PlaceOf(here));
}

}  // namespace

int ErrorNumberFor(int err, const char* name) {
    switch (err) {
        case ENOENT:
            return ParentExists(name) ? 2 : 3;
        case ENOTDIR:
            return 3;
        case EMFILE:
        case ENFILE:
            return 4;
        case EACCES:
        case EPERM:
        case EROFS:
        case ETXTBSY:
        case EISDIR:
        case EBUSY:
            return 5;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return kShortWrite;
        case EIO:
            return 162;
        default:
            return err > 0 && err < 256 ? err : 162;
    }
}

void InjectFailure(long n, int err) {
    g_operations = 0;
    g_failAt = n;
    g_failErrno = err;
}

long OperationCount() { return g_operations; }

int TryOpen(File& file, const char* name) {
    int err = 0;
    if (Injected(err)) return ErrorNumberFor(err, name);
    int fd;
    do {
        fd = ::open(name, O_RDWR | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) fd = OffStandardStreams(fd);
    if (fd < 0) return ErrorNumberFor(errno, name);
    file.fd = fd;
    return 0;
}

void Open(File& file, const char* name, const Here& here) {
    int result = TryOpen(file, name);
    if (result != 0) RunError(result, PlaceOf(here));
}

namespace {

int OpenWithFlags(File& file, const char* name, int flags, unsigned mode) {
    int err = 0;
    if (Injected(err)) return ErrorNumberFor(err, name);
    int fd;
    do {
        fd = ::open(name, flags | O_CLOEXEC, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) fd = OffStandardStreams(fd);
    if (fd < 0) return ErrorNumberFor(errno, name);
    file.fd = fd;
    return 0;
}

// Reads until buf is full or the file ends; `done` tells how far it came.
int ReadFilling(File& file, std::span<uint8_t> buf, size_t& done) {
    done = 0;
    int err = 0;
    if (Injected(err)) return ErrorNumberFor(err, nullptr);
    while (done < buf.size()) {
        ssize_t n = ::read(file.fd, buf.data() + done, buf.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ErrorNumberFor(errno, nullptr);
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return 0;
}

int ReadExactly(File& file, std::span<uint8_t> buf) {
    size_t done = 0;
    int result = ReadFilling(file, buf, done);
    if (result == 0 && done < buf.size()) return kShortRead;
    return result;
}

}  // namespace

int TryCreate(File& file, const char* name) { return OpenWithFlags(file, name, O_RDWR | O_CREAT | O_TRUNC, 0666); }

int TryCreateNew(File& file, const char* name, unsigned mode) {
    return OpenWithFlags(file, name, O_RDWR | O_CREAT | O_EXCL, mode);
}

void Create(File& file, const char* name, const Here& here) {
    int result = TryCreate(file, name);
    if (result != 0) RunError(result, PlaceOf(here));
}

void ReadBlock(File& file, std::span<uint8_t> buf, const Here& here) {
    int result = ReadExactly(file, buf);
    if (result != 0) RunError(result, PlaceOf(here));
}

size_t ReadUpTo(File& file, std::span<uint8_t> buf, const Here& here) {
    size_t done = 0;
    int result = ReadFilling(file, buf, done);
    if (result != 0) RunError(result, PlaceOf(here));
    return done;
}

size_t ReadSome(File& file, std::span<uint8_t> buf, const Here& here) {
    int err = 0;
    if (Injected(err)) Fail(err, nullptr, here);
    for (;;) {
        ssize_t n = ::read(file.fd, buf.data(), buf.size());
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) Fail(errno, nullptr, here);
    }
}

int TryWriteBlock(File& file, std::span<const uint8_t> data) {
    int err = 0;
    if (Injected(err)) return ErrorNumberFor(err, nullptr);
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(file.fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ErrorNumberFor(errno, nullptr);
        }
        if (n == 0) return kShortWrite;
        done += static_cast<size_t>(n);
    }
    return 0;
}

void WriteBlock(File& file, std::span<const uint8_t> data, const Here& here) {
    int result = TryWriteBlock(file, data);
    if (result != 0) RunError(result, PlaceOf(here));
}

void WriteBlockAt(File& file, std::span<const uint8_t> data, int64_t pos, const Here& here) {
    int err = 0;
    if (Injected(err)) Fail(err, nullptr, here);
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::pwrite(file.fd, data.data() + done, data.size() - done,
                             static_cast<off_t>(pos) + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno, nullptr, here);
        }
        if (n == 0) RunError(kShortWrite, PlaceOf(here));
        done += static_cast<size_t>(n);
    }
}

int64_t FileSize(File& file, const Here& here) {
    int err = 0;
    if (Injected(err)) Fail(err, nullptr, here);
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) Fail(errno, nullptr, here);
    return static_cast<int64_t>(st.st_size);
}

int64_t FilePos(File& file, const Here& here) {
    int err = 0;
    if (Injected(err)) Fail(err, nullptr, here);
    off_t pos = ::lseek(file.fd, 0, SEEK_CUR);
    if (pos < 0) Fail(errno, nullptr, here);
    return static_cast<int64_t>(pos);
}

void Seek(File& file, int64_t pos, const Here& here) {
    int err = 0;
    if (Injected(err)) Fail(err, nullptr, here);
    if (::lseek(file.fd, static_cast<off_t>(pos), SEEK_SET) < 0) Fail(errno, nullptr, here);
}

bool BeforeEnd(File& file, const Here& here) {
    int64_t pos = FilePos(file, here);
    return pos < FileSize(file, here);
}

int TryClose(File& file) {
    int err = 0;
    if (Injected(err)) {
        // An injected failure still releases the descriptor, as a real
        // failing close does.
        ::close(file.fd);
        file.fd = -1;
        return ErrorNumberFor(err, nullptr);
    }
    // The descriptor is released even when close reports an error; retrying
    // could close a descriptor that another open has since been given.
    int result = ::close(file.fd);
    file.fd = -1;
    if (result != 0 && errno != EINTR) return ErrorNumberFor(errno, nullptr);
    return 0;
}

void Close(File& file, const Here& here) {
    int result = TryClose(file);
    if (result != 0) RunError(result, PlaceOf(here));
}

int TrySync(File& file) {
    int err = 0;
    if (Injected(err)) return ErrorNumberFor(err, nullptr);
    // Devices and pipes cannot be synced; that is no failure of the data.
    if (::fsync(file.fd) != 0 && errno != EINVAL) return ErrorNumberFor(errno, nullptr);
    return 0;
}

void Sync(File& file, const Here& here) {
    int result = TrySync(file);
    if (result != 0) RunError(result, PlaceOf(here));
}

int TrySetMode(File& file, unsigned mode) {
    int err = 0;
    if (Injected(err)) return ErrorNumberFor(err, nullptr);
    if (::fchmod(file.fd, static_cast<mode_t>(mode)) != 0) return ErrorNumberFor(errno, nullptr);
    return 0;
}

int TryGetMode(const char* name, unsigned& mode) {
    int err = 0;
    if (Injected(err)) return ErrorNumberFor(err, name);
    struct stat st {};
    if (::stat(name, &st) != 0) return ErrorNumberFor(errno, name);
    mode = static_cast<unsigned>(st.st_mode & 07777);
    return 0;
}

int TryRename(const char* from, const char* to) {
    int err = 0;
    if (Injected(err)) return ErrorNumberFor(err, to);
    if (::rename(from, to) != 0) return ErrorNumberFor(errno, to);
    return 0;
}

int TryRemove(const char* name) {
    int err = 0;
    if (Injected(err)) return ErrorNumberFor(err, name);
    if (::unlink(name) != 0) return ErrorNumberFor(errno, name);
    return 0;
}

int TryFollowLink(const char* name, PathText& target) {
    int err = 0;
    if (Injected(err)) return ErrorNumberFor(err, name);
    auto keepName = [&]() {
        size_t len = std::strlen(name);
        if (len >= target.size()) return ErrorNumberFor(ENAMETOOLONG, name);
        std::memcpy(target.data(), name, len + 1);
        return 0;
    };
    struct stat st {};
    if (::lstat(name, &st) != 0) return errno == ENOENT ? keepName() : ErrorNumberFor(errno, name);
    if (!S_ISLNK(st.st_mode)) return keepName();
    char resolved[PATH_MAX];
    if (::realpath(name, resolved) == nullptr) {
        // A link to nothing: there is no file to write through it.
        return errno == ENOENT ? keepName() : ErrorNumberFor(errno, name);
    }
    size_t len = std::strlen(resolved);
    if (len >= target.size()) return ErrorNumberFor(ENAMETOOLONG, name);
    std::memcpy(target.data(), resolved, len + 1);
    return 0;
}

}  // namespace rt
