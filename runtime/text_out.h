// Line-oriented text output: the console (standard output) and text files.
//
// Every line ends with CR LF. Console text reaches standard output at the end
// of every write statement (each Console* call). Text for a file collects in
// the file's buffer and is written out when the buffer is full and on close;
// a stop through the run-time error report does not write it out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "runtime/files.h"

namespace rt {

// Writes the text, then CR LF, to standard output at once. A failed write
// stops the program with the run-time error report.
void ConsoleLine(std::string_view text, const Here& here = Here::current());
// Writes several pieces as one line.
void ConsoleLine(std::initializer_list<std::string_view> parts, const Here& here = Here::current());

// Gathering console lines. After GatherConsoleLines, and while standard
// output is not a terminal, ConsoleLine collects whole lines in a buffer of
// kConsoleGatherSize bytes instead of writing each at once; they are
// written out when the buffer is full, by FlushConsole, and before any stop:
// the run-time error report writes them before itself, and Ctrl+Break
// writes them before it ends the program. On a terminal every line still
// appears when it is written.
inline constexpr size_t kConsoleGatherSize = 64 * 1024;
void GatherConsoleLines();
// Writes out the gathered lines; a failed write stops the program with the
// run-time error report.
void FlushConsole(const Here& here = Here::current());
// For the stop paths: writes out the gathered lines without stopping on a
// failure. Async-signal-safe.
void FlushConsoleAtStop();
// For the Ctrl+Break handler: true while FlushConsole is writing, in which
// case FlushConsole itself finishes the lines and then ends the program with
// 255 (so that no line goes out twice). Async-signal-safe.
bool DeferBreakWhileFlushing();

// Decimal text of a signed 32-bit number: as many digits as needed, a minus
// sign when negative.
struct DecimalText {
    char chars[12];
    uint8_t size;
    std::string_view view() const { return {chars, size}; }
};
DecimalText Decimal(int32_t value);

// A text file being written. A stop through the run-time error report can
// leave up to the buffer's size of text unwritten.
inline constexpr size_t kTextBufferSize = 256 * 1024;
struct TextFile {
    File file;
    std::array<char, kTextBufferSize> buffer;
    size_t used = 0;
};

// Creates the file (replacing any of that name) with an empty buffer.
void CreateText(TextFile& out, const char* name, const Here& here = Here::current());
// Appends text to the buffer; a full buffer is written out first.
void WriteText(TextFile& out, std::string_view text, const Here& here = Here::current());
// Appends text and CR LF.
void WriteLine(TextFile& out, std::string_view text, const Here& here = Here::current());
// Room for `size` characters (at most kTextBufferSize) at the end of the
// buffer, which is written out first when it has less. The caller fills all
// of it at once: it counts as text written, as with WriteText.
char* TextRoom(TextFile& out, size_t size, const Here& here = Here::current());
// Writes out the buffer and closes the file.
void CloseText(TextFile& out, const Here& here = Here::current());

}  // namespace rt
