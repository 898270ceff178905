// Checked file operations.
//
// Every operation here either succeeds or stops the program through the
// run-time error report (run_error.h) with the error number that the
// operation met. The only exception is TryOpen, which returns the number so
// that callers can test an open themselves.
//
// Error numbers: 2 file not found, 3 path not found, 4 too many open files,
// 5 access denied, 100 short read, 101 short write (disk full), 162 device
// failure (EIO); any other errno is passed on unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <source_location>
#include <span>

namespace rt {

// An open file: a plain byte stream. fd is -1 while not open.
struct File {
    int fd = -1;
};

using Here = std::source_location;

// Opens an existing file for reading and writing (so a read-only file fails
// to open). Returns 0 on success, else the error number; never stops.
int TryOpen(File& file, const char* name);

// Opens an existing file for reading and writing; stops on failure.
void Open(File& file, const char* name, const Here& here = Here::current());

// Creates a file for reading and writing, replacing any file of that name
// (mode 0666 less the umask); stops on failure.
void Create(File& file, const char* name, const Here& here = Here::current());

// Reads exactly buf.size() bytes; fewer at end of file is error 100.
void ReadBlock(File& file, std::span<uint8_t> buf, const Here& here = Here::current());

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
int64_t FileSize(File& file, const Here& here = Here::current());

// The current position in bytes from the start.
int64_t FilePos(File& file, const Here& here = Here::current());

// Moves to `pos` bytes from the start.
void Seek(File& file, int64_t pos, const Here& here = Here::current());

// True while the position lies before the end of the file (asks for the
// position and the size, two operations).
bool BeforeEnd(File& file, const Here& here = Here::current());

// Closes the file; fd becomes -1.
void Close(File& file, const Here& here = Here::current());

// Flushes the file's data to the storage device.
void Sync(File& file, const Here& here = Here::current());

// Non-stopping forms, for callers that recover from a failure themselves
// (the editor's save). Each returns 0 on success, else the error number,
// and counts as one operation for the test seam.
int TryCreate(File& file, const char* name);
// Creates a new file that must not exist yet (O_EXCL), with the given mode.
int TryCreateNew(File& file, const char* name, unsigned mode);
int TryWriteBlock(File& file, std::span<const uint8_t> data);
int TrySync(File& file);
int TryClose(File& file);
// Sets the permission bits of an open file.
int TrySetMode(File& file, unsigned mode);
// The permission bits of a named file.
int TryGetMode(const char* name, unsigned& mode);
// Renames `from` over `to` in one step.
int TryRename(const char* from, const char* to);
// Removes a file.
int TryRemove(const char* name);

// The file that writing to `name` is meant for: when `name` is a symbolic
// link to an existing file, that file's full path; otherwise `name` itself
// (also when nothing of that name exists yet).
constexpr size_t kMaxPath = 4096;
using PathText = std::array<char, kMaxPath>;
int TryFollowLink(const char* name, PathText& target);

// The error number for an errno value met by an operation on `name` (used
// by the open and create paths, which tell a missing file from a missing
// directory).
int ErrorNumberFor(int err, const char* name);

// A test seam: the n-th file operation from now (1 = the next one) fails
// with errno `err` instead of reaching the system. Counting covers every
// operation above, TryOpen included. 0 turns injection off.
void InjectFailure(long n, int err);
// How many file operations have run since the last InjectFailure call.
long OperationCount();

}  // namespace rt
