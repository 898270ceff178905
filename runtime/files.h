// Checked file operations.
//
// Every operation here either succeeds or stops the program through the
// run-time error report (run_error.h) with the error number that the
// operation met (error_numbers.h); the words after the report name the file
// as the program opened it, and the system's own text for the failure. The Try forms return the number instead,
// so that callers can test the result themselves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/error_numbers.h"
#include "runtime/here.h"
#include "runtime/run_error.h"

namespace rt {

// An open file: a plain byte stream. fd is -1 while not open.
struct File {
    int fd = -1;
};

// How a program uses a file that it opens. A regular file (and a name that
// does not exist yet) is always opened for reading and writing, so a
// read-only input fails to open with 5, as it always has. Any other kind of
// file (a FIFO, a pipe such as /dev/fd/N, a device) is opened only in the
// direction the program uses it, so that a program never holds both ends of
// a pipe: a reader then sees the end of the data, a writer waits for a
// reader and meets a broken pipe when the reader leaves. Folders stay
// refused with 5.
//
// kOnlyRead opens any file but a folder for reading only: for a file that a
// program shows but may not write (the editor's read-only MISSION.MLX) and
// for one it only looks into.
enum class Use { kReadWrite, kRead, kWrite, kOnlyRead };

// Opens an existing file. Returns 0 on success, else the error number;
// never stops.
int TryOpen(File& file, const char* name, Use use = Use::kReadWrite);

// Opens an existing file; stops on failure.
void Open(File& file, const char* name, Use use = Use::kReadWrite, const Here& here = Here::current());

// Creates a file for reading and writing, replacing any file of that name
// (mode 0666 less the umask); an existing file that is not a regular file
// is opened for writing only. Stops on failure.
void Create(File& file, const char* name, const Here& here = Here::current());

// Reads exactly buf.size() bytes; fewer at end of file is error 100.
void ReadBlock(File& file, std::span<uint8_t> buf, const Here& here = Here::current());
// The same; a short read's words say what the file ends inside ("the file
// ends inside mission 4").
void ReadBlock(File& file, std::span<uint8_t> buf, Inside inside, const Here& here = Here::current());

// For a reader with a buffer of its own that met the end of the file inside
// `inside`: stops with run-time error 100 (a short read), the words naming
// the file and the piece ("the file ends inside tile 3").
[[noreturn]] void StopShortRead(const File& file, Inside inside, const Here& here = Here::current());

// Reads until buf is full or the file ends and returns how many bytes it
// read (fewer than buf.size() only at the end of the file). One operation.
size_t ReadUpTo(File& file, std::span<uint8_t> buf, const Here& here = Here::current());

// One read of at most buf.size() bytes: what the file has ready (a pipe may
// have less than asked for); 0 only at the end of the file. One operation.
size_t ReadSome(File& file, std::span<uint8_t> buf, const Here& here = Here::current());

// Writes exactly data.size() bytes; a write that stores fewer is error 101.
void WriteBlock(File& file, std::span<const uint8_t> data, const Here& here = Here::current());

// Writes exactly data.size() bytes at byte `pos` from the start, leaving the
// position where it was; a write that stores fewer is error 101.
void WriteBlockAt(File& file, std::span<const uint8_t> data, int64_t pos, const Here& here = Here::current());

// The file's size in bytes; the position is unchanged.
int64_t FileSize(const File& file, const Here& here = Here::current());

// The current position in bytes from the start.
int64_t FilePos(const File& file, const Here& here = Here::current());

// True while the position lies before the end of the file (asks for the
// position and the size, two operations).
bool BeforeEnd(const File& file, const Here& here = Here::current());

// Closes the file; fd becomes -1.
void Close(File& file, const Here& here = Here::current());

// Non-stopping forms, for callers that recover from a failure themselves
// (the save routine of replace_file.h). Each returns 0 on success, else the
// error number, and counts as one operation for the test seam.
int TryCreate(File& file, const char* name);
// Creates a new file that must not exist yet (O_EXCL), with the given mode.
int TryCreateNew(File& file, const char* name, unsigned mode);
int TryWriteBlock(File& file, std::span<const uint8_t> data);
// Reads until buf is full or the file ends; `done` says how many bytes
// came (also when a later read failed).
int TryReadUpTo(File& file, std::span<uint8_t> buf, size_t& done);
// Copies n bytes from byte `fromAt` of the open file `from` to byte `toAt`
// of `to` (-1: at its position). The kernel copies them where it can
// (copy_file_range: the bytes never pass through the program, and a file
// system that shares extents shares them); where it refuses (another file
// system, a device, a FIFO: EXDEV, EINVAL, EOPNOTSUPP, ENOSYS) they go
// through a buffer. The source ending first is kShortRead. One operation
// of the test seam, where an injected refusal (one of those four) leads to
// the buffer and any other number is the failure.
int TryCopyRange(int from, int64_t fromAt, File& to, int64_t toAt, int64_t n);
int TrySync(File& file);
int TryClose(File& file);
// Sets the permission bits of an open file.
int TrySetMode(File& file, unsigned mode);
// Renames `from` over `to` in one step.
int TryRename(const char* from, const char* to);
// Removes a file.
int TryRemove(const char* name);

// The file that writing to `name` is meant for: the end of its symbolic
// links, followed one by one (a relative link counts from the link's own
// folder), also when the last one points to nothing yet; `name` itself when
// it is no link. A link in the process files (/proc/self/fd/1, which
// /dev/stdout leads to) names an open file, not a path: it is where the
// following stops. More than 40 links in a row fail with ELOOP's number.
constexpr size_t kMaxPath = 4096;
using PathText = std::array<char, kMaxPath>;
int TryFollowLink(const char* name, PathText& target);

// The folder part of `path` with its slash: "levels/" for
// "levels/MISSION.MLX", "/" for "/MISSION.MLX", empty for a bare name; the
// rest of the path (from FolderOf(path).size()) is the file's own name.
constexpr std::string_view FolderOf(std::string_view path) { return path.substr(0, path.rfind('/') + 1); }

// Whether two names lead to one file (same device and inode): through the
// same path, a hard link or a symbolic link. A name that cannot be looked up
// (nothing of that name exists yet, say) is no file of an open one. These
// checks cannot stop a run and are not counted by the test seam.
bool SameFile(const File& a, const File& b);
bool SameFile(const File& open, const char* name);

// An advisory lock (flock) on an open file, held until the file is closed:
// exclusive for a program that changes the file (QUORVELT patches it in
// place, mtool puts a new file in its place), shared for one that only
// reads it, so that readers run side by side and each waits for a writer. The lock belongs to
// the open file, so a second open of the same file, in the same program
// too, meets it. TryLockFile does not wait: kBusy when another open file
// holds a lock that conflicts. Where the file system has no locks, the file
// counts as locked (kLocked), since the run can only go on as before. Not
// counted by the test seam.
enum class Lock { kLocked, kBusy };
enum class LockKind { kExclusive, kShared };
Lock TryLockFile(File& file, LockKind kind = LockKind::kExclusive);
// Waits until the lock is free, then holds it.
void WaitLockFile(File& file, LockKind kind = LockKind::kExclusive);
// The line a program writes before it waits for a lock on the file it was
// given as `name`: "Waiting for NAME, which another program is patching."
inline constexpr std::string_view kWaitingBefore = "Waiting for ";
inline constexpr std::string_view kWaitingAfter = ", which another program is patching.";

// Writes all `size` bytes to the descriptor, at its position or, with `at`
// of 0 or more, at byte `at` (leaving the position), through short writes
// and interruptions: 0, or the error number of the failure (101 when the
// system stores nothing). The one write loop of the run-time layer; it
// counts no operation and knows no test seam.
int WriteAll(int fd, const void* data, size_t size, int64_t at = -1);

// The error number for an errno value met by an operation on `name` (used
// by the open and create paths, which tell a missing file from a missing
// directory).
int ErrorNumberFor(int err, const char* name);

// The cause of the last failure that an operation here met, for the words
// of a stop that follows at once: the system's errno, a cause of
// error_words.h, or 0 when no system call failed (a short read).
int LastFailureCause();

// The files that the program has open through this layer, so that a stop
// can be followed by a clean-up (a test harness running the programs in its
// own process). The table holds kMaxOpenFiles; an open beyond that fails
// with 4 (too many files open).
constexpr size_t kMaxOpenFiles = 64;
// The name that an open file was opened by, for the words of a stop;
// nullptr for a descriptor that this layer did not open.
const char* NameOf(const File& file);
// Closes every file that is still open, without writing anything.
void CloseOpenFiles();

// A test seam: the n-th file operation from now (1 = the next one) fails
// with errno `err` instead of reaching the system. Counting covers every
// operation above, TryOpen included. 0 turns injection off.
void InjectFailure(long n, int err);
// How many file operations have run since the last InjectFailure call.
long OperationCount();
// A test seam: from now on a write stores nothing at or beyond byte `limit`
// of a regular file, and one that would pass it stores what fits and fails
// with EFBIG, as under a file-size limit (ulimit -f). 0 turns it off.
void InjectFileSizeLimit(int64_t limit);

}  // namespace rt
