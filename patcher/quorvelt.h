// QUORVELT, the patch applier: writes the data chunks of a patch file into a
// binary file at the offsets the chunks name, growing the binary file with
// zero bytes where a chunk starts beyond its end. The patch file format is
// patcher/patch_format.h.
#pragma once

namespace patcher {

// Exit codes besides 0 and the run-time error numbers.
enum class Outcome : int {
    kDone = 0,
    kUsage = 1,
    kOpenFailed = 2,
    kNotAPatch = 3,
    kNewerVersion = 4,
    kUnknownChunk = 5,
    kOffsetOutOfRange = 6,
};

// The whole program; returns the exit code. A failed file operation ends
// the process through the run-time error report instead.
int RunQuorvelt(int argc, char** argv);

}  // namespace patcher
