// The run-time error report shared by all three programs.
//
// A failed file operation stops the program with
//   "Runtime error NNN at SSSS:OOOO." CR LF
// on standard output, then exits with NNN. SSSS identifies the source file
// of the call site (a 16-bit hash of its base name) and OOOO is the line of
// that call site, both in upper-case hexadecimal.
#pragma once

#include <cstdint>
#include <source_location>

namespace rt {

// Where an operation was asked for; filled in by default arguments.
struct Place {
    uint16_t segment;
    uint16_t offset;
};

Place PlaceOf(const std::source_location& loc);

// Writes the report for `code` (1..255) and ends the program with that exit
// code. Text already handed to the console is written before the report;
// buffered text of files the program opened itself is not written out.
[[noreturn]] void RunError(int code, Place place);
[[noreturn]] void RunError(int code, const std::source_location& loc = std::source_location::current());

// The report line itself, without CR LF: "Runtime error 002 at 1A2B:0040."
// Exposed for tests.
void FormatRunError(int code, Place place, char (&out)[40]);

// Ends the program at once with exit code 255 and no report, as Ctrl+Break
// does. Async-signal-safe.
[[noreturn]] void BreakExit();

// Makes SIGINT end the program with exit code 255 and no report.
void InstallBreakExit();

}  // namespace rt
