// The run-time error report and the one stop path shared by all programs.
//
// A failed file operation stops the program with
//   "Runtime error NNN at SSSS:OOOO." CR LF
// on the console (standard output), then ends it with exit code NNN. SSSS
// identifies the source file of the call site (a 16-bit hash of its base
// name) and OOOO is the line of that call site, both in upper-case
// hexadecimal.
//
// Every stop of a program (the report, Ctrl+Break, the fake platform's
// stops) ends in Halt, which hands the exit code to the halt handler. The
// default handler ends the process at once (_exit): nothing is written out
// and the system closes the files. A test harness that runs the programs in
// its own process sets a handler of its own that does not return to the
// program (it unwinds back to the harness) and then closes what the program
// left open (rt::CloseOpenFiles).
#pragma once

#include <cstdint>

#include "runtime/error_numbers.h"
#include "runtime/here.h"

namespace rt {

// Where an operation was asked for, as the report shows it.
struct Place {
    uint16_t segment;
    uint16_t offset;
};

Place PlaceOf(const Here& here);

// Writes the report for `code` (1..255) and stops with that exit code. Text
// already handed to the console is written before the report; buffered text
// of files the program opened itself is not written out.
[[noreturn]] void RunError(int code, Place place);
[[noreturn]] void RunError(int code, const Here& here = Here::current());

// The report line itself, without CR LF: "Runtime error 002 at 1A2B:0040."
// Exposed for tests.
void FormatRunError(int code, Place place, char (&out)[40]);

// Receives the exit code of a stop; must not return to its caller.
using HaltHandler = void (*)(int code);
// nullptr brings back the default, which ends the process.
void SetHaltHandler(HaltHandler handler);
// Stops the program with `code` through the halt handler. With the default
// handler it is async-signal-safe.
[[noreturn]] void Halt(int code);

// Stops at once with exit code 255 and no report, as Ctrl+Break does.
[[noreturn]] void BreakExit();

// Makes SIGINT stop the program with exit code 255 and no report. Each
// program's main installs it first thing.
void InstallBreakExit();

// Ignores SIGXFSZ, so that a write beyond a file-size limit (ulimit -f)
// fails with EFBIG and stops through the report (101) instead of killing the
// program without a word.
void IgnoreFileSizeSignal();

}  // namespace rt
