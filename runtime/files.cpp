#include "runtime/files.h"

#include <fcntl.h>
#if defined(__linux__)
#include <linux/magic.h>
#endif
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/error_words.h"
#include "runtime/file_layer.h"
#include "runtime/linux_errno.h"
#include "runtime/run_error.h"

namespace rt {

// The system's numbers that the table passes on, as Linux numbers them.
static_assert(LinuxErrno(ESPIPE) == kIllegalSeek && LinuxErrno(ENAMETOOLONG) == kNameTooLong &&
              LinuxErrno(EEXIST) == kFileExists);

namespace {

long g_operations = 0;
long g_failAt = 0;
int g_failErrno = 0;
int64_t g_sizeLimit = 0;

// The descriptors opened through this layer and not yet closed, each with
// the name the program opened it by (cut to kMaxPath - 1 characters), for
// the words of a stop.
struct OpenFile {
    int fd;
    std::array<char, kMaxPath> name;
};
struct OpenFiles {
    std::array<OpenFile, kMaxOpenFiles> files;
    size_t count = 0;
};
constinit OpenFiles g_open{};

// The cause of the last failure met here, for the words of a stop that
// follows it: the system's errno, a cause of error_words.h, or 0 when no
// system call failed.
int g_lastCause = 0;

}  // namespace

namespace detail {

bool Remember(int fd, const char* name) {
    if (g_open.count == g_open.files.size()) return false;
    OpenFile& entry = g_open.files[g_open.count++];
    entry.fd = fd;
    size_t size = std::min(std::strlen(name), entry.name.size() - 1);
    std::memcpy(entry.name.data(), name, size);
    entry.name[size] = '\0';
    return true;
}

void Forget(int fd) {
    for (size_t i = 0; i < g_open.count; ++i) {
        if (g_open.files[i].fd == fd) {
            g_open.files[i] = g_open.files[--g_open.count];
            return;
        }
    }
}

int SystemFailure(int err, const char* name) {
    g_lastCause = err;
    return ErrorNumberFor(err, name);
}

int OwnFailure(int number, int cause) {
    g_lastCause = cause;
    return number;
}

bool Injected(int& err) {
    ++g_operations;
    if (g_failAt != 0 && g_operations == g_failAt) {
        err = g_failErrno;
        return true;
    }
    return false;
}

// With standard output closed, console text would otherwise go into the
// file.
int OffStandardStreams(int fd) {
    if (fd > STDERR_FILENO) return fd;
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    int err = errno;
    ::close(fd);
    errno = err;
    return moved;
}

void FolderPath(const char* name, PathText& folder) {
    std::string_view path = FolderOf(name);  // "dir/", "/" or ""
    if (path.empty()) {
        path = ".";
    } else if (path.size() > 1) {
        path.remove_suffix(1);
    }
    path.copy(folder.data(), path.size());
    folder[path.size()] = '\0';
}

}  // namespace detail

namespace {

// True when the folder that would hold `name` exists.
bool ParentExists(const char* name) {
    if (name == nullptr) return true;
    const std::string_view folder = FolderOf(name);
    if (folder.size() <= 1) return true;  // no folder given, or the root
    char dir[PATH_MAX];
    const size_t len = folder.size() - 1;  // without the slash
    if (len >= sizeof dir) return false;
    std::memcpy(dir, name, len);
    dir[len] = '\0';
    struct stat st {};
    return ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode);
}

// The access flags for a file used as `use`: reading and writing, unless
// `name` is an existing file that is neither regular nor a folder, or is
// no folder and only read.
int AccessFor(const char* name, Use use) {
    if (use == Use::kReadWrite) return O_RDWR;
    struct stat st {};
    if (use == Use::kOnlyRead) return ::stat(name, &st) == 0 && S_ISDIR(st.st_mode) ? O_RDWR : O_RDONLY;
    if (::stat(name, &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return O_RDWR;
    return use == Use::kRead ? O_RDONLY : O_WRONLY;
}

// An existing file that may be read but not written, refused to an open
// that writes too: "read-only" says more than the system's "Permission
// denied".
int OpenFailure(int err, const char* name, int flags) {
    int number = SystemFailure(err, name);
    if (err == EACCES && (flags & O_ACCMODE) == O_RDWR && ::faccessat(AT_FDCWD, name, R_OK, AT_EACCESS) == 0) {
        g_lastCause = kCauseReadOnly;
    }
    return number;
}

int OpenWithFlags(File& file, const char* name, int flags, unsigned mode) {
    int err = 0;
    if (Injected(err)) return SystemFailure(err, name);
    int fd;
    do {
        fd = ::open(name, flags | O_CLOEXEC, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) fd = OffStandardStreams(fd);
    if (fd < 0) return OpenFailure(errno, name, flags);
    if (!Remember(fd, name)) {
        ::close(fd);
        return OwnFailure(kTooManyOpenFiles, kCauseTableFull);
    }
    file.fd = fd;
    return 0;
}

// Stops with the failure `result` (0: none) of an operation on the file
// `name`.
void StopOnFailure(int result, const char* name, const Here& here, Inside inside = {}) {
    if (result != 0) RunError(result, Failure{name, g_lastCause, inside}, PlaceOf(here));
}

void StopOnFailure(int result, const File& file, const Here& here, Inside inside = {}) {
    if (result != 0) StopOnFailure(result, NameOf(file), here, inside);
}

[[noreturn]] void Fail(int err, const File& file, const Here& here) {
    StopOnFailure(SystemFailure(err, nullptr), file, here);
    __builtin_unreachable();
}

// Reads until buf is full or the file ends; `done` tells how far it came.
int ReadFilling(File& file, std::span<uint8_t> buf, size_t& done) {
    done = 0;
    int err = 0;
    if (Injected(err)) return SystemFailure(err, nullptr);
    while (done < buf.size()) {
        ssize_t n = ::read(file.fd, buf.data() + done, buf.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return SystemFailure(errno, nullptr);
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return 0;
}

int ReadExactly(File& file, std::span<uint8_t> buf) {
    size_t done = 0;
    int result = ReadFilling(file, buf, done);
    if (result == 0 && done < buf.size()) return OwnFailure(kShortRead);
    return result;
}

// Under the test seam's file-size limit: how many of `size` bytes a write
// at `at` (-1: the file's position) may store.
size_t RoomUnderLimit(const File& file, int64_t at, size_t size) {
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return size;
    off_t pos = at >= 0 ? static_cast<off_t>(at) : ::lseek(file.fd, 0, SEEK_CUR);
    if (pos < 0) return size;
    if (pos >= g_sizeLimit) return 0;
    return static_cast<size_t>(std::min<int64_t>(g_sizeLimit - pos, static_cast<int64_t>(size)));
}

// A checked write of all of data at `at` (-1: at the file's position),
// under the test seam's file-size limit.
int WriteUnderLimit(File& file, std::span<const uint8_t> data, int64_t at) {
    if (g_sizeLimit > 0) {
        size_t room = RoomUnderLimit(file, at, data.size());
        if (room < data.size()) {
            int result = WriteAll(file.fd, data.data(), room, at);
            return result != 0 ? result : SystemFailure(EFBIG, nullptr);
        }
    }
    return WriteAll(file.fd, data.data(), data.size(), at);
}

int WriteChecked(File& file, std::span<const uint8_t> data, int64_t at) {
    int err = 0;
    if (Injected(err)) return SystemFailure(err, nullptr);
    return WriteUnderLimit(file, data, at);
}

// What copy_file_range refuses for a pair of files that a copy through a
// buffer still serves.
bool CopyRefused(int err) { return err == EXDEV || err == EINVAL || err == EOPNOTSUPP || err == ENOSYS; }

}  // namespace

int ErrorNumberFor(int err, const char* name) {
    switch (err) {
        case ENOENT:
            return ParentExists(name) ? kFileNotFound : kPathNotFound;
        case ENOTDIR:
            return kPathNotFound;
        case EMFILE:
        case ENFILE:
            return kTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case ETXTBSY:
        case EISDIR:
        case EBUSY:
            return kAccessDenied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return kShortWrite;
        case EIO:
            return kDeviceFailure;
        default: {
            const int number = LinuxErrno(err);
            return number != 0 ? number : kDeviceFailure;
        }
    }
}

int WriteAll(int fd, const void* data, size_t size, int64_t at) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = at < 0 ? ::write(fd, p, size) : ::pwrite(fd, p, size, static_cast<off_t>(at));
        if (n < 0) {
            if (errno == EINTR) continue;
            return SystemFailure(errno, nullptr);
        }
        if (n == 0) return OwnFailure(kShortWrite);
        p += n;
        size -= static_cast<size_t>(n);
        if (at >= 0) at += n;
    }
    return 0;
}

void InjectFailure(long n, int err) {
    g_operations = 0;
    g_failAt = n;
    g_failErrno = err;
}

long OperationCount() { return g_operations; }

void InjectFileSizeLimit(int64_t limit) { g_sizeLimit = limit; }

int LastFailureCause() { return g_lastCause; }

const char* NameOf(const File& file) {
    for (size_t i = 0; i < g_open.count; ++i) {
        if (g_open.files[i].fd == file.fd) return g_open.files[i].name.data();
    }
    return nullptr;
}

void CloseOpenFiles() {
    while (g_open.count > 0) ::close(g_open.files[--g_open.count].fd);
}

int TryOpen(File& file, const char* name, Use use) { return OpenWithFlags(file, name, AccessFor(name, use), 0); }

void Open(File& file, const char* name, Use use, const Here& here) {
    StopOnFailure(TryOpen(file, name, use), name, here);
}

int TryCreate(File& file, const char* name) {
    return OpenWithFlags(file, name, AccessFor(name, Use::kWrite) | O_CREAT | O_TRUNC, 0666);
}

int TryCreateNew(File& file, const char* name, unsigned mode) {
    return OpenWithFlags(file, name, O_RDWR | O_CREAT | O_EXCL, mode);
}

void Create(File& file, const char* name, const Here& here) { StopOnFailure(TryCreate(file, name), name, here); }

void ReadBlock(File& file, std::span<uint8_t> buf, const Here& here) {
    StopOnFailure(ReadExactly(file, buf), file, here);
}

void ReadBlock(File& file, std::span<uint8_t> buf, Inside inside, const Here& here) {
    StopOnFailure(ReadExactly(file, buf), file, here, inside);
}

void StopShortRead(const File& file, Inside inside, const Here& here) {
    RunError(kShortRead, Failure{NameOf(file), 0, inside}, PlaceOf(here));
}

size_t ReadUpTo(File& file, std::span<uint8_t> buf, const Here& here) {
    size_t done = 0;
    StopOnFailure(ReadFilling(file, buf, done), file, here);
    return done;
}

size_t ReadSome(File& file, std::span<uint8_t> buf, const Here& here) {
    int err = 0;
    if (Injected(err)) Fail(err, file, here);
    for (;;) {
        ssize_t n = ::read(file.fd, buf.data(), buf.size());
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) Fail(errno, file, here);
    }
}

int TryWriteBlock(File& file, std::span<const uint8_t> data) { return WriteChecked(file, data, -1); }

int TryReadUpTo(File& file, std::span<uint8_t> buf, size_t& done) {
    done = 0;
    return ReadFilling(file, buf, done);
}

void WriteBlock(File& file, std::span<const uint8_t> data, const Here& here) {
    StopOnFailure(TryWriteBlock(file, data), file, here);
}

void WriteBlockAt(File& file, std::span<const uint8_t> data, int64_t pos, const Here& here) {
    StopOnFailure(WriteChecked(file, data, pos), file, here);
}

int64_t FileSize(const File& file, const Here& here) {
    int err = 0;
    if (Injected(err)) Fail(err, file, here);
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) Fail(errno, file, here);
    return static_cast<int64_t>(st.st_size);
}

int64_t FilePos(const File& file, const Here& here) {
    int err = 0;
    if (Injected(err)) Fail(err, file, here);
    off_t pos = ::lseek(file.fd, 0, SEEK_CUR);
    if (pos < 0) Fail(errno, file, here);
    return static_cast<int64_t>(pos);
}

bool BeforeEnd(const File& file, const Here& here) {
    int64_t pos = FilePos(file, here);
    return pos < FileSize(file, here);
}

int TryClose(File& file) {
    Forget(file.fd);
    int err = 0;
    if (Injected(err)) {
        // An injected failure still releases the descriptor, as a real
        // failing close does.
        ::close(file.fd);
        file.fd = -1;
        return SystemFailure(err, nullptr);
    }
    // The descriptor is released even when close reports an error; retrying
    // could close a descriptor that another open has since been given.
    int result = ::close(file.fd);
    file.fd = -1;
    if (result != 0 && errno != EINTR) return SystemFailure(errno, nullptr);
    return 0;
}

void Close(File& file, const Here& here) {
    // The close takes the file out of the table, name and all.
    static PathText name;
    const char* known = NameOf(file);
    if (known != nullptr) std::memcpy(name.data(), known, std::strlen(known) + 1);
    StopOnFailure(TryClose(file), known != nullptr ? name.data() : nullptr, here);
}

int TryCopyRange(int from, int64_t fromAt, File& to, int64_t toAt, int64_t n) {
    int err = 0;
    // The test seam's file-size limit is kept by the buffer's writes.
    bool inKernel = g_sizeLimit <= 0;
    if (Injected(err)) {
        if (!CopyRefused(err)) return SystemFailure(err, nullptr);
        inKernel = false;
    }
    constexpr int64_t kMostAtOnce = int64_t{1} << 30;
    while (inKernel && n > 0) {
        loff_t in = fromAt;
        loff_t out = toAt;
        const ssize_t got = ::copy_file_range(from, &in, to.fd, toAt < 0 ? nullptr : &out,
                                              static_cast<size_t>(std::min(n, kMostAtOnce)), 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            if (CopyRefused(errno)) break;
            return SystemFailure(errno, nullptr);
        }
        if (got == 0) return OwnFailure(kShortRead);
        fromAt += got;
        if (toAt >= 0) toAt += got;
        n -= got;
    }
    std::array<uint8_t, 1 << 16> block;
    while (n > 0) {
        const ssize_t got = ::pread(from, block.data(), static_cast<size_t>(std::min<int64_t>(n, block.size())),
                                    static_cast<off_t>(fromAt));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return SystemFailure(errno, nullptr);
        if (got == 0) return OwnFailure(kShortRead);
        const int result = WriteUnderLimit(to, std::span(block).first(static_cast<size_t>(got)), toAt);
        if (result != 0) return result;
        fromAt += got;
        if (toAt >= 0) toAt += got;
        n -= got;
    }
    return 0;
}

int TrySync(File& file) {
    int err = 0;
    if (Injected(err)) return SystemFailure(err, nullptr);
    // Devices and pipes cannot be synced; that is no failure of the data.
    if (::fsync(file.fd) != 0 && errno != EINVAL) return SystemFailure(errno, nullptr);
    return 0;
}

int TrySetMode(File& file, unsigned mode) {
    int err = 0;
    if (Injected(err)) return SystemFailure(err, nullptr);
    if (::fchmod(file.fd, static_cast<mode_t>(mode)) != 0) return SystemFailure(errno, nullptr);
    return 0;
}

int TryRename(const char* from, const char* to) {
    int err = 0;
    if (Injected(err)) return SystemFailure(err, to);
    if (::rename(from, to) != 0) return SystemFailure(errno, to);
    return 0;
}

int TryRemove(const char* name) {
    int err = 0;
    if (Injected(err)) return SystemFailure(err, name);
    if (::unlink(name) != 0) return SystemFailure(errno, name);
    return 0;
}

namespace {

// True when the link `name` lies in the system's process files (/proc),
// whose links name open files (/proc/self/fd/1 names standard output) rather
// than paths: a pipe's "pipe:[4711]" is no path to follow.
// Only Linux has them (the web edition's files have none).
bool InProcessFiles(const char* name) {
#if defined(__linux__)
    PathText folder;
    detail::FolderPath(name, folder);
    struct statfs fs {};
    return ::statfs(folder.data(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
#else
    (void)name;
    return false;
#endif
}

}  // namespace

int TryFollowLink(const char* name, PathText& target) {
    int err = 0;
    if (Injected(err)) return SystemFailure(err, name);
    const size_t len = std::strlen(name);
    if (len >= target.size()) return SystemFailure(ENAMETOOLONG, name);
    std::memcpy(target.data(), name, len + 1);
    constexpr int kMaxHops = 40;  // as many as the system follows itself
    for (int hop = 0;; ++hop) {
        struct stat st {};
        // Nothing of that name (the end of a link to nothing), or a failure
        // that the next look-up of the name meets again.
        if (::lstat(target.data(), &st) != 0) return 0;
        if (!S_ISLNK(st.st_mode) || InProcessFiles(target.data())) return 0;
        if (hop == kMaxHops) return SystemFailure(ELOOP, name);
        std::array<char, kMaxPath> text;
        const ssize_t size = ::readlink(target.data(), text.data(), text.size());
        if (size < 0) return SystemFailure(errno, name);
        const size_t textSize = static_cast<size_t>(size);
        // A relative link text counts from the link's own folder.
        size_t keep = 0;
        if (textSize > 0 && text[0] != '/') {
            const char* slash = std::strrchr(target.data(), '/');
            if (slash != nullptr) keep = static_cast<size_t>(slash - target.data()) + 1;
        }
        if (textSize == text.size() || keep + textSize >= target.size()) return SystemFailure(ENAMETOOLONG, name);
        std::memcpy(target.data() + keep, text.data(), textSize);
        target[keep + textSize] = '\0';
    }
}

namespace {

bool SameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

bool SameFile(const File& a, const File& b) {
    struct stat sa {
    }, sb{};
    return ::fstat(a.fd, &sa) == 0 && ::fstat(b.fd, &sb) == 0 && SameInode(sa, sb);
}

bool SameFile(const File& open, const char* name) {
    struct stat sa {
    }, sb{};
    return ::fstat(open.fd, &sa) == 0 && ::stat(name, &sb) == 0 && SameInode(sa, sb);
}

namespace {

int FlockOperation(LockKind kind) { return kind == LockKind::kShared ? LOCK_SH : LOCK_EX; }

}  // namespace

Lock TryLockFile(File& file, LockKind kind) {
    while (::flock(file.fd, FlockOperation(kind) | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? Lock::kBusy : Lock::kLocked;
    }
    return Lock::kLocked;
}

void WaitLockFile(File& file, LockKind kind) {
    while (::flock(file.fd, FlockOperation(kind)) != 0 && errno == EINTR) {}
}

}  // namespace rt
