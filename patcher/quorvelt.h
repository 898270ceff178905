// QUORVELT, the patch applier: writes the data chunks of a patch file into a
// binary file at the offsets the chunks name, growing the binary file with
// zero bytes where a chunk starts beyond its end. The patch file format is
// formats/patch_format.h.
#pragma once

namespace patcher {

// Exit codes besides 0 and the run-time error numbers. A refused patch
// ends with its problem's code (patchfile::QuorveltExit: 3 to 6).
enum class Outcome : int {
    kDone = 0,
    kUsage = 1,
    kOpenFailed = 2,  // also: the binary file and the patch file are one file
};

// The whole program; returns the exit code. A failed file operation ends
// the process through the run-time error report instead.
int RunQuorvelt(int argc, char** argv);

}  // namespace patcher
