// Writing a whole file anew without ever losing the old one: the one save
// routine of the programs (misedit's save and its recovery file, every
// output of mtool).
//
// The new contents go to a temporary file in the target's folder. Only the
// commit puts them in the target's place: the file is synced, given the
// target's name in one step (rename) and the folder is synced after it.
// Until then the target is untouched, and a failure or an abandon leaves
// nothing behind. Where the file system allows it the temporary file has no
// name at all (O_TMPFILE) until the commit links it, so that nothing is left
// even when the program is killed; elsewhere its name is held in a small
// table that every stop removes (Halt, HaltBySignal, RemoveTemporaryFiles).
//
// What the target is decides the rest:
// - a symbolic link, a chain of them or one to nothing stays a link; the
//   file at the end (TryFollowLink) is replaced or made;
// - an existing regular file keeps its permission bits; one that cannot be
//   opened for writing (a read-only file) is refused with 5, not replaced;
// - a new file gets mode 0666 less the umask;
// - anything else (a device such as /dev/null, a FIFO, a terminal, an open
//   file named through /proc/self/fd/N or /dev/stdout) is written where it
//   is: opened for writing, never truncated, never renamed over (a regular
//   file reached through /proc is added to at its end, as ">>" would);
//   a writer that goes back over what it wrote (Writes::kGoingBack) fills a
//   scratch file instead, whose contents the commit sends on whole;
// - a folder is refused with 5.
//
// An open descriptor (standard output) is written in place in the same way
// (TryBeginReplaceStream).
//
// Results are run-time error numbers (error_numbers.h), with the cause for
// the words in LastFailureCause(); each system call that can fail counts as
// one operation of the test seam (files.h). Nothing here reserves memory:
// fixed buffers and system calls only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "runtime/files.h"

namespace rt {

// How the writer fills the new contents.
enum class Writes {
    // Each byte once, front to back: a target written in place takes the
    // bytes as they come.
    kInOrder,
    // Also over bytes written before (a header filled in at the end): a
    // target written in place takes the contents only at the commit, whole.
    kGoingBack,
};

// One replacement in progress.
struct Replacement {
    File file;                // where the new contents are written
    File sendTo;              // a target written in place that the commit sends `file` (a scratch file) to
    PathText target;          // the file replaced: the end of the target's links
    PathText temporary;       // the temporary file's name while it has one
    int slot = -1;            // its place in the table of temporary names, or -1
    bool inPlace = false;     // `file` is the target itself, which takes the bytes as they come
    bool nameless = false;    // the temporary file has no name yet (O_TMPFILE)
    bool exists = false;      // the target was there at the start
    bool madeTarget = false;  // the commit linked the new file as the target itself
    bool newOnly = false;     // a new file: a name that is taken is never replaced
};

// Starts replacing `target`: the file to write to is open in `replacement.file`
// (at byte 0 of an empty temporary or scratch file, or the target itself when
// it is written in place). 0, or the error number; nothing is left open then.
int TryBeginReplace(Replacement& replacement, const char* target, Writes writes = Writes::kInOrder);

// The same for the open descriptor `fd` (standard output), written in place
// as a device is; `name` is what the words call it. The replacement writes
// and closes a duplicate of `fd`, never `fd` itself.
int TryBeginReplaceStream(Replacement& replacement, int fd, const char* name, Writes writes = Writes::kInOrder);

// Starts writing a new file under `target`, a name that nothing may have
// yet: as TryBeginReplace, but the name is used as it stands (no link is
// followed), and a name that is taken (by a file, a folder, a link, a link
// to nothing) fails with EEXIST's number, at the start or, when something
// takes it meanwhile, at the commit, which then leaves that alone.
int TryBeginNewFile(Replacement& replacement, const char* target);

// Puts the written contents in the target's place and closes the file. 0, or
// the error number of the failure: the target is then as it was and nothing
// is left behind.
int TryCommitReplace(Replacement& replacement);

// Gives the replacement up: closes the file and removes the temporary one;
// the target stays as it was (a target written in place keeps what was
// written). Counts no operation; nothing to do after a commit.
void AbandonReplace(Replacement& replacement);

// The whole replacement for contents at hand.
int TryReplaceFile(const char* target, std::span<const uint8_t> bytes);
// The whole new file (TryBeginNewFile) for contents at hand.
int TryWriteNewFile(const char* target, std::span<const uint8_t> bytes);

// Opens a new file with no name, for reading and writing, in the temporary
// folder (TMPDIR, else /tmp): contents that the program keeps only while it
// runs. Closing it removes it. Where the file system makes no nameless files
// it is made under a temporary name that is removed at once. 0, or the error
// number.
int TryCreateScratchFile(File& file);

// Removes every temporary file that still has a name in the table, for a
// stop. Async-signal-safe: system calls only.
void RemoveTemporaryFiles();

// How many temporary files may have names at once.
inline constexpr size_t kMaxTemporaryNames = 8;

}  // namespace rt
