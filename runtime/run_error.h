// The run-time error report and the one stop path shared by all programs.
//
// A failed file operation stops the program with
//   "Runtime error NNN at SSSS:OOOO." CR LF
// on the console (standard output), then ends it with exit code NNN. SSSS
// identifies the source file of the call site (a 16-bit hash of its base
// name) and OOOO is the line of that call site, both in upper-case
// hexadecimal.
//
// Every stop of a program (the report, Ctrl+Break, a lost display, the fake
// platform's stops, an ending signal) ends in Halt or HaltBySignal, which run
// the program's end steps (AtExit) and hand the exit code to the halt
// handler. The default handler ends the process at once (_exit): nothing is
// written out and the system closes the files. A test harness that runs the programs in
// its own process sets a handler of its own that does not return to the
// program (it unwinds back to the harness) and then closes what the program
// left open (rt::CloseOpenFiles).
//
// After the report, one line on standard error says in words what happened:
//   "<program>: <file>: <what happened> (run-time error N)" LF
// ("MERVANTO: tiles.bin: the file ends inside tile 3 (run-time error 100)"),
// without "<file>: " for a failure of no file. The line changes neither the
// report, nor the exit code, nor any file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/error_numbers.h"
#include "runtime/here.h"

namespace rt {

// Where an operation was asked for, as the report shows it.
struct Place {
    uint16_t segment;
    uint16_t offset;
};

Place PlaceOf(const Here& here);

// What a short read (100) met the end of the file inside, for the words:
// piece "tile" and number 3 say "the file ends inside tile 3", and atByte
// adds ", which starts at byte 66". Numbers below 0 are left out.
struct Inside {
    std::string_view piece;
    int64_t number = -1;
    int64_t atByte = -1;
};

// What the words after a report say about the failure.
struct Failure {
    const char* name = nullptr;  // the file as the program named it; nullptr: no file
    int err = 0;                 // the system's errno behind it or a cause (error_words.h); 0: none
    Inside inside{};             // for a short read
    bool stream = false;         // `name` is a stream's ("standard output"), never inside a folder
};

// The names of the streams, for the words of their failures.
inline constexpr const char* kStandardOutputName = "standard output";
inline constexpr const char* kStandardErrorName = "standard error";

// Writes the report for `code` (1..255) and stops with that exit code. Text
// already handed to the console is written before the report; buffered text
// of files the program opened itself is not written out.
[[noreturn]] void RunError(int code, const Here& here = Here::current());
// The same, with the failure's file and cause for the words.
[[noreturn]] void RunError(int code, const Failure& failure, Place place);
[[noreturn]] void RunError(int code, const Failure& failure, const Here& here = Here::current());

// The report line itself, without CR LF: "Runtime error 002 at 1A2B:0040."
// Exposed for tests.
void FormatRunError(int code, Place place, char (&out)[40]);

// The name the words begin with ("misedit", "QUORVELT", "MERVANTO"); each
// program's main sets it first thing. Until then it is the name the program
// was started under.
void SetProgramName(const char* name);
// Relative file names are shown inside this folder ("levels/BLOCKS.BIN"):
// for a program that works in a folder given on its command line.
// nullptr shows them as they are.
void SetFolderForNames(const char* folder);

// The words line itself, with its LF, cut to fit `out`; returns its size.
// A file name's control characters (codes 0 to 31 and 127) show as "?".
// Async-signal-safe. Exposed for tests.
size_t FormatErrorLine(int code, const Failure& failure, std::span<char> out);

// Receives the words line (the whole line, LF included); standard error
// unless a harness sets a receiver of its own. nullptr brings back standard
// error. Returns the receiver set before, for one that passes the line on.
using ErrorLineSink = void (*)(std::string_view line);
ErrorLineSink SetErrorLineSink(ErrorLineSink sink);

// End steps: what a program must do however it ends (the editor keeps its
// unsaved changes). Every stop runs them before the program ends, newest
// first, each taken out of the table before it runs, so that a step that
// stops the program again is not run again: a stop with code 0 runs every
// step, any other stop only those registered with runOnError (the others are
// dropped). The table holds kMaxExitSteps; AtExit gives false when it is
// full.
inline constexpr size_t kMaxExitSteps = 8;
using ExitStep = void (*)();
bool AtExit(ExitStep step, bool runOnError);
// Runs the end steps now, as a stop with `code` would, and goes on: for a
// program that ends by returning from main, and for a stop that has more to
// say after them.
void RunExitSteps(int code);
// Empties the table without running anything: for a harness that runs
// programs in its own process, between runs.
void ClearExitSteps();

// Receives the exit code of a stop; must not return to its caller.
using HaltHandler = void (*)(int code);
// nullptr brings back the default, which ends the process.
void SetHaltHandler(HaltHandler handler);
// Stops the program with `code`: runs the end steps, removes the temporary
// files of replacements still running (replace_file.h), and hands the code
// to the halt handler. With the default handler it is async-signal-safe
// when the end steps are.
[[noreturn]] void Halt(int code);
// The stop for a signal that ends the program (SIGTERM, SIGHUP): the end
// steps run as for a failure, the temporary files go, and the program ends
// by the signal itself, its default action restored (exit code 128 + signal
// should the signal not end it). A harness's halt handler receives
// 128 + signal instead. Async-signal-safe when the end steps are.
[[noreturn]] void HaltBySignal(int signal);
// Makes SIGINT, SIGTERM, SIGHUP and SIGPIPE stop the program through
// HaltBySignal from the signal handler, for a program whose end steps are
// async-signal-safe (one that registers none): it still ends by the signal,
// and leaves no temporary file. A signal that is ignored stays ignored.
void InstallSignalStops();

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
