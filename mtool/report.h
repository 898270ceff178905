// The conventions every mtool command follows: the exit codes, the one form
// of message, and the error that carries a failure up to the command line.
//
// Exit codes, as cmp and diff use them:
//   0  success, or the check passed
//   1  the check found a problem (an invalid patch, the wrong input file)
//   2  trouble: a usage error, a file that cannot be read or written, a
//      request that cannot be met
//
// Every message goes to standard error as one line "mtool: FILE: reason"
// (or "mtool: reason" when no file is concerned). In messages and in the
// lines of a command's result, the control characters of file names show as
// "?".
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mtool {

enum class Exit : int {
    kOk = 0,
    kProblem = 1,
    kTrouble = 2,
};

// Thrown by any step that cannot go on: the command ends with exit 2 and
// this message. `file` names the file as the user typed it; it may be empty.
struct Trouble : std::runtime_error {
    Trouble(std::string file, const std::string& reason);
    std::string file;
};

// Trouble for a failed system call on `file`, the reason from errno.
[[noreturn]] void ThrowErrno(const std::string& file, int err);

// Writes "mtool: FILE: reason" (or "mtool: reason") to standard error,
// control characters as "?".
void Report(std::string_view file, std::string_view reason);

// Writes one line of a command's result to standard output (checked when
// mtool ends), control characters as "?"; to standard error once standard
// output carries an output.
void Out(const std::string& line);

// Standard output carries an output file ("-") from now on: Out's lines go
// to standard error.
void TakeStandardOutput();

// A count and what it counts, the word taking an "s" unless the count is 1:
// "1 tile", "3 tiles".
std::string Plural(uint64_t n, std::string_view word);

// A 32-bit value in hexadecimal as mtool writes it, in messages and in the
// source text it makes: "0x" and eight upper-case digits.
std::string Hex32(uint32_t value);

}  // namespace mtool
