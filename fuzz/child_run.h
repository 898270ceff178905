// Running one program run of a fuzz target in a forked child.
//
// The programs stop through the run-time error report, which ends the
// process, so each run happens in a child process in a private working
// folder on a memory file system. The child's standard output is collected
// through a pipe; the child's coverage counters are handed back to the
// fuzzing process when it ends, so that the fuzzer sees the paths that the
// program took.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzrun {

struct ChildOutcome {
    bool exited = false;  // ended through exit; code is valid
    int code = -1;
    int signal = 0;   // the signal that ended it, else 0
    std::string out;  // everything written to standard output
};

// This process's working folder, made on first use and removed at exit.
const std::string& WorkDir();

// Removes every file in the working folder.
void ClearWorkDir();

void WriteWorkFile(const std::string& name, std::string_view bytes, unsigned mode = 0644);
std::optional<std::string> ReadWorkFile(const std::string& name);

// The names in the working folder, sorted.
std::vector<std::string> WorkDirNames();

// Runs `body` in a child whose current folder is the working folder; the
// child ends with body's result as exit code unless the program stops it
// first. `fileSizeLimit` above 0 caps every file the child writes at that
// many bytes (writes beyond it fail with EFBIG, as on a full disk).
ChildOutcome RunInChild(const std::function<int()>& body, long fileSizeLimit = 0);

// Reports an oracle mismatch with the run's details on standard error and
// aborts, so that the fuzzer keeps the input as a crash.
[[noreturn]] void Mismatch(const std::string& what, const ChildOutcome& outcome, const std::string& expected,
                           const std::string& actual);

// True when `text` is exactly one run-time error report line for `code`:
// "Runtime error NNN at XXXX:XXXX." CR LF.
bool IsReport(std::string_view text, int code);

// Readable form of bytes for mismatch messages.
std::string Escaped(std::string_view bytes, size_t limit = 400);

}  // namespace fuzzrun
