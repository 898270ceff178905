#include "runtime/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "runtime/error_words.h"
#include "runtime/file_layer.h"

namespace rt {

namespace {

// The names that temporary files have while a replacement runs. `used` is
// set only once the file exists under the name and cleared before the name
// goes, so that a stop never removes a name that is not its own.
struct TemporaryName {
    PathText path;
    volatile std::sig_atomic_t used;
};
constinit std::array<TemporaryName, kMaxTemporaryNames> g_names{};

// Temporary names tried beside one target: ".tmp", then ".tmp1" to ".tmp99".
constexpr int kNameAttempts = 100;

int FreeSlot() {
    for (size_t i = 0; i < g_names.size(); ++i) {
        if (g_names[i].used == 0) return static_cast<int>(i);
    }
    return -1;
}

// Enters r.temporary, which a file now has, in the table.
void Hold(Replacement& r, int slot) {
    std::memcpy(g_names[slot].path.data(), r.temporary.data(), std::strlen(r.temporary.data()) + 1);
    g_names[slot].used = 1;
    r.slot = slot;
}

// Takes the temporary name out of the table; the file keeps it.
void Release(Replacement& r) {
    if (r.slot >= 0) g_names[r.slot].used = 0;
    r.slot = -1;
}

// Candidate `attempt` for the temporary name beside the target, in
// r.temporary; false when it does not fit.
bool NameFor(Replacement& r, int attempt) {
    const std::string_view base(r.target.data());
    std::array<char, 8> suffix{'.', 't', 'm', 'p'};
    size_t size = 4;
    if (attempt >= 10) suffix[size++] = static_cast<char>('0' + attempt / 10);
    if (attempt > 0) suffix[size++] = static_cast<char>('0' + attempt % 10);
    if (base.size() + size >= r.temporary.size()) return false;
    base.copy(r.temporary.data(), base.size());
    std::memcpy(r.temporary.data() + base.size(), suffix.data(), size);
    r.temporary[base.size() + size] = '\0';
    return true;
}

// "/proc/self/fd/N": the name through which a file with no name can be
// given one.
using ProcName = std::array<char, 32>;
void ProcNameOf(int fd, ProcName& name) {
    constexpr std::string_view kHead = "/proc/self/fd/";
    kHead.copy(name.data(), kHead.size());
    std::array<char, 12> digits{};
    size_t count = 0;
    for (unsigned v = static_cast<unsigned>(fd); count == 0 || v != 0; v /= 10) {
        digits[count++] = static_cast<char>('0' + v % 10);
    }
    size_t used = kHead.size();
    while (count > 0) name[used++] = digits[--count];
    name[used] = '\0';
}

// Links the open file `fd` under `name`; 0, or -1 with errno set.
int GiveName(int fd, const char* name) {
    ProcName proc;
    ProcNameOf(fd, proc);
    return ::linkat(AT_FDCWD, proc.data(), AT_FDCWD, name, AT_SYMLINK_FOLLOW);
}

// What the end of the target's links is.
enum class Kind { kMissing, kRegular, kOther };
struct Found {
    Kind kind = Kind::kMissing;
    unsigned mode = 0;
    bool append = false;  // an open regular file named through /proc
};

int LookUp(const char* name, Found& found) {
    int err = 0;
    if (Injected(err)) return SystemFailure(err, name);
    struct stat st {};
    if (::lstat(name, &st) != 0) {
        // Nothing of that name in a folder that exists: a new file.
        const int number = SystemFailure(errno, name);
        return number == kFileNotFound ? 0 : number;
    }
    // A link that TryFollowLink stopped at names an open file (/proc).
    const bool open = S_ISLNK(st.st_mode);
    if (open && ::stat(name, &st) != 0) return SystemFailure(errno, name);
    if (S_ISDIR(st.st_mode)) return SystemFailure(EISDIR, name);
    found.mode = static_cast<unsigned>(st.st_mode & 07777);
    found.kind = S_ISREG(st.st_mode) && !open ? Kind::kRegular : Kind::kOther;
    found.append = open && S_ISREG(st.st_mode);
    return 0;
}

// An existing file is replaced only when it may be written, as it could be
// in place.
int ProbeWritable(const char* name) {
    File probe;
    const int result = TryOpen(probe, name);
    return result != 0 ? result : TryClose(probe);
}

int OpenInPlace(Replacement& r, const Found& found) {
    const char* name = r.target.data();
    int err = 0;
    if (Injected(err)) return SystemFailure(err, name);
    // Never O_TRUNC: a device has nothing to cut, and an open file behind
    // /proc belongs to whoever opened it (the shell's ">" has emptied it).
    const int flags = O_WRONLY | O_CLOEXEC | (found.append ? O_APPEND : 0);
    int fd;
    do {
        fd = ::open(name, flags);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) fd = OffStandardStreams(fd);
    if (fd < 0) return SystemFailure(errno, name);
    if (!Remember(fd, name)) {
        ::close(fd);
        return OwnFailure(kTooManyOpenFiles, kCauseTableFull);
    }
    r.file.fd = fd;
    r.inPlace = true;
    return 0;
}

// The fallback where the file system makes no nameless files: a new file
// under the first free temporary name, entered in the table.
int CreateNamed(Replacement& r, unsigned mode) {
    const int slot = FreeSlot();
    if (slot < 0) return SystemFailure(EMFILE, nullptr);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        if (!NameFor(r, attempt)) return SystemFailure(ENAMETOOLONG, r.target.data());
        const int result = TryCreateNew(r.file, r.temporary.data(), mode);
        if (result == 0) {
            Hold(r, slot);
            return 0;
        }
        if (LastFailureCause() != EEXIST) {
            r.temporary[0] = '\0';
            return result;
        }
    }
    r.temporary[0] = '\0';
    return SystemFailure(EEXIST, r.target.data());
}

// A nameless file in the target's folder (O_TMPFILE); the named fallback
// where the file system refuses one, or where /proc is missing to link it.
int CreateTemporary(Replacement& r, unsigned mode) {
    PathText folder;
    detail::FolderPath(r.target.data(), folder);
    int fd = -1;
    int err = 0;
    // An injected failure is met as the system's would be: a refusal of
    // O_TMPFILE leads to the fallback.
    if (Injected(err)) {
        errno = err;
    } else {
        do {
            fd = ::open(folder.data(), O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode));
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) fd = OffStandardStreams(fd);
    }
    if (fd < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return SystemFailure(errno, r.target.data());
        return CreateNamed(r, mode);
    }
    ProcName proc;
    ProcNameOf(fd, proc);
    struct stat st {};
    if (::lstat(proc.data(), &st) != 0) {
        ::close(fd);
        return CreateNamed(r, mode);
    }
    if (!Remember(fd, r.target.data())) {
        ::close(fd);
        return OwnFailure(kTooManyOpenFiles, kCauseTableFull);
    }
    r.file.fd = fd;
    r.nameless = true;
    return 0;
}

// Gives the nameless file its name: the target's own when there was none,
// else a temporary one for the rename.
int LinkNameless(Replacement& r) {
    int err = 0;
    if (Injected(err)) return SystemFailure(err, r.target.data());
    if (!r.exists) {
        if (GiveName(r.file.fd, r.target.data()) == 0) {
            r.madeTarget = true;
            r.nameless = false;
            return 0;
        }
        // Something took the name since the start: it is replaced, unless
        // the file is to be new.
        if (errno != EEXIST || r.newOnly) return SystemFailure(errno, r.target.data());
    }
    const int slot = FreeSlot();
    if (slot < 0) return SystemFailure(EMFILE, nullptr);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        if (!NameFor(r, attempt)) return SystemFailure(ENAMETOOLONG, r.target.data());
        if (GiveName(r.file.fd, r.temporary.data()) == 0) {
            Hold(r, slot);
            r.nameless = false;
            return 0;
        }
        if (errno != EEXIST) {
            r.temporary[0] = '\0';
            return SystemFailure(errno, r.target.data());
        }
    }
    r.temporary[0] = '\0';
    return SystemFailure(EEXIST, r.target.data());
}

// A new file's named temporary file takes the target's name only when
// nothing has it (link, never rename), then loses its own.
int LinkNew(Replacement& r) {
    int err = 0;
    if (Injected(err)) return SystemFailure(err, r.target.data());
    if (::link(r.temporary.data(), r.target.data()) != 0) {
#if defined(__EMSCRIPTEN__)
        // The web edition's folder lies in the page's memory, which has no
        // hard links (EMLINK), and this program is all that reaches it:
        // no name can be taken between the look and the rename.
        if (errno == EMLINK) {
            struct stat st {};
            if (::lstat(r.target.data(), &st) == 0) return SystemFailure(EEXIST, r.target.data());
            if (errno != ENOENT) return SystemFailure(errno, r.target.data());
            const int result = TryRename(r.temporary.data(), r.target.data());
            if (result == 0) Release(r);
            return result;
        }
#endif
        return SystemFailure(errno, r.target.data());
    }
    Release(r);
    ::unlink(r.temporary.data());
    return 0;
}

// The rename reaches the disk with the folder. The name is in place by
// then: a folder that cannot be synced leaves nothing to undo.
void SyncFolder(const char* name) {
    PathText folder;
    detail::FolderPath(name, folder);
    const int fd = ::open(folder.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// A writer that goes back over its bytes fills a scratch file; the target
// written in place waits in r.sendTo for the commit.
int Spool(Replacement& r) {
    r.sendTo = r.file;
    r.file = File{};
    r.inPlace = false;
    const int result = TryCreateScratchFile(r.file);
    if (result != 0) {
        Forget(r.sendTo.fd);
        ::close(r.sendTo.fd);
        r.sendTo.fd = -1;
    }
    return result;
}

// Sends the whole scratch file to the target written in place.
int SendScratch(Replacement& r) {
    int err = 0;
    if (Injected(err)) return SystemFailure(err, r.target.data());
    std::array<uint8_t, 1 << 16> block;
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(r.file.fd, block.data(), block.size(), at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return SystemFailure(errno, r.target.data());
        if (got == 0) return 0;
        const int result = WriteAll(r.sendTo.fd, block.data(), static_cast<size_t>(got));
        if (result != 0) return result;
        at += got;
    }
}

// The folder for scratch files: TMPDIR, else /tmp.
int ScratchName(PathText& name) {
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || *folder == '\0') folder = "/tmp";
    const std::string_view head = folder;
    constexpr std::string_view kTail = "/scratch";
    if (head.size() + kTail.size() >= name.size()) return SystemFailure(ENAMETOOLONG, folder);
    head.copy(name.data(), head.size());
    kTail.copy(name.data() + head.size(), kTail.size());
    name[head.size() + kTail.size()] = '\0';
    return 0;
}

}  // namespace

int TryCreateScratchFile(File& file) {
    Replacement r;
    r.temporary[0] = '\0';
    int result = ScratchName(r.target);
    if (result == 0) result = CreateTemporary(r, 0600u);
    if (result != 0) return result;
    // A name the file had to be made under goes at once.
    if (r.slot >= 0) {
        Release(r);
        ::unlink(r.temporary.data());
    }
    file = r.file;
    return 0;
}

namespace {

void Reset(Replacement& r) {
    r.file.fd = r.sendTo.fd = -1;
    r.temporary[0] = '\0';
    r.slot = -1;
    r.inPlace = r.nameless = r.exists = r.madeTarget = r.newOnly = false;
}

}  // namespace

int TryBeginReplaceStream(Replacement& r, int fd, const char* name, Writes writes) {
    Reset(r);
    const std::string_view shown = name;
    if (shown.size() >= r.target.size()) return SystemFailure(ENAMETOOLONG, name);
    shown.copy(r.target.data(), shown.size());
    r.target[shown.size()] = '\0';
    int err = 0;
    if (Injected(err)) return SystemFailure(err, name);
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (own < 0) return SystemFailure(errno, name);
    if (!Remember(own, name)) {
        ::close(own);
        return OwnFailure(kTooManyOpenFiles, kCauseTableFull);
    }
    r.file.fd = own;
    r.inPlace = true;
    return writes == Writes::kGoingBack ? Spool(r) : 0;
}

int TryBeginNewFile(Replacement& r, const char* target) {
    Reset(r);
    r.newOnly = true;
    const std::string_view name(target);
    if (name.size() >= r.target.size()) return SystemFailure(ENAMETOOLONG, target);
    name.copy(r.target.data(), name.size());
    r.target[name.size()] = '\0';
    int err = 0;
    if (Injected(err)) return SystemFailure(err, target);
    struct stat st {};
    if (::lstat(target, &st) == 0) return SystemFailure(EEXIST, target);
    if (errno != ENOENT) return SystemFailure(errno, target);
    const int result = CreateTemporary(r, 0666u);
    if (result != 0) AbandonReplace(r);
    return result;
}

int TryBeginReplace(Replacement& r, const char* target, Writes writes) {
    Reset(r);
    int result = TryFollowLink(target, r.target);
    if (result != 0) return result;
    Found found;
    result = LookUp(r.target.data(), found);
    if (result != 0) return result;
    if (found.kind == Kind::kOther) {
        result = OpenInPlace(r, found);
        return result == 0 && writes == Writes::kGoingBack ? Spool(r) : result;
    }
    r.exists = found.kind == Kind::kRegular;
    if (r.exists) {
        result = ProbeWritable(r.target.data());
        if (result != 0) return result;
    }
    // A replacement starts private and takes the old file's bits; a new
    // file gets the usual mode less the umask.
    result = CreateTemporary(r, r.exists ? 0600u : 0666u);
    if (result == 0 && r.exists) result = TrySetMode(r.file, found.mode);
    if (result != 0) AbandonReplace(r);
    return result;
}

int TryCommitReplace(Replacement& r) {
    if (r.sendTo.fd >= 0) {
        int result = SendScratch(r);
        const int dropped = TryClose(r.file);  // the scratch file goes with it
        if (result == 0) result = dropped;
        if (result == 0) result = TrySync(r.sendTo);
        const int closed = TryClose(r.sendTo);
        return result != 0 ? result : closed;
    }
    int result = TrySync(r.file);
    if (r.inPlace) {
        const int closed = TryClose(r.file);
        return result != 0 ? result : closed;
    }
    if (result == 0 && r.nameless) result = LinkNameless(r);
    const int closed = TryClose(r.file);
    if (result == 0) result = closed;
    if (result == 0 && !r.madeTarget) {
        result = r.newOnly ? LinkNew(r) : TryRename(r.temporary.data(), r.target.data());
    }
    if (result != 0) {
        AbandonReplace(r);
        return result;
    }
    Release(r);
    r.temporary[0] = '\0';
    r.madeTarget = false;
    SyncFolder(r.target.data());
    return 0;
}

void AbandonReplace(Replacement& r) {
    for (File* open : {&r.file, &r.sendTo}) {
        if (open->fd < 0) continue;
        Forget(open->fd);
        ::close(open->fd);
        open->fd = -1;
    }
    if (r.slot >= 0) {
        Release(r);
        ::unlink(r.temporary.data());
    }
    // A new file that the commit had linked as the target itself.
    if (r.madeTarget) ::unlink(r.target.data());
    r.temporary[0] = '\0';
    r.nameless = r.madeTarget = false;
}

namespace {

// `bytes` as the whole new content of `target`, begun by `begin`.
template <typename Begin>
int TryWriteWhole(Begin begin, const char* target, std::span<const uint8_t> bytes) {
    Replacement r;
    int result = begin(r, target);
    if (result != 0) return result;
    result = TryWriteBlock(r.file, bytes);
    if (result != 0) {
        AbandonReplace(r);
        return result;
    }
    return TryCommitReplace(r);
}

}  // namespace

int TryReplaceFile(const char* target, std::span<const uint8_t> bytes) {
    return TryWriteWhole([](Replacement& r, const char* t) { return TryBeginReplace(r, t); }, target, bytes);
}

int TryWriteNewFile(const char* target, std::span<const uint8_t> bytes) {
    return TryWriteWhole([](Replacement& r, const char* t) { return TryBeginNewFile(r, t); }, target, bytes);
}

void RemoveTemporaryFiles() {
    for (TemporaryName& name : g_names) {
        if (name.used == 0) continue;
        name.used = 0;
        ::unlink(name.path.data());
    }
}

}  // namespace rt
