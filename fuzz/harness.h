// Running one program run of a fuzz target inside the fuzzing process.
//
// The programs stop through rt::Halt. The harness sets a halt handler that
// unwinds back here with an exception of its own, captures the console
// through the run-time's console sink, and afterwards closes the files that
// a stop left open. The programs' records are plain data that every run
// sets up anew, so nothing of one run leaks into the next. Each run works
// in a private folder on a memory file system, its current folder while it
// runs.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzrun {

struct RunOutcome {
    int code = -1;        // the exit code: body's result or the stop's code
    bool halted = false;  // the run ended through rt::Halt
    std::string out;      // everything written to the console
    std::string err;      // the words line that follows a run-time error report
};

// The path of `name` in the working folder (made on first use, removed at
// exit).
std::string WorkPath(const std::string& name);

// Removes every file in the working folder but those named in `keep` that
// are plain files of mode 0644 with no other link, so that a target can
// rewrite them in place instead of making them anew for every run. Bit i
// of the result is set when keep[i] was kept. Empty names keep nothing.
unsigned ClearWorkDir(std::initializer_list<std::string_view> keep = {});

// Writes the file; a file that exists already keeps its mode.
void WriteWorkFile(const std::string& name, std::string_view bytes, unsigned mode = 0644);
std::optional<std::string> ReadWorkFile(const std::string& name);

// The names in the working folder, sorted.
std::vector<std::string> WorkDirNames();

// Runs `body` in the working folder with the console and the words line
// after a report captured; returns how
// the run ended. The failure-injection seam is turned off afterwards and
// every file the run left open is closed. `fileSizeLimit` above 0 caps every
// file the run writes at that many bytes (writes beyond it fail with EFBIG,
// as under ulimit -f).
RunOutcome RunProgram(const std::function<int()>& body, long fileSizeLimit = 0);

// Reports an oracle mismatch with the run's details on standard error and
// aborts, so that the fuzzer keeps the input as a crash.
[[noreturn]] void Mismatch(const std::string& what, const RunOutcome& outcome, const std::string& expected,
                           const std::string& actual);

// True when `text` is exactly one run-time error report line for `code`:
// "Runtime error NNN at XXXX:XXXX." CR LF.
bool IsReport(std::string_view text, int code);

// Readable form of bytes for mismatch messages.
std::string Escaped(std::string_view bytes, size_t limit = 400);

}  // namespace fuzzrun
