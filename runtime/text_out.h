// Line-oriented text output: the console (standard output) and text files.
//
// Every line ends with CR LF. Console text reaches the console sink at the
// end of every write statement (each ConsoleLine call). Text for a file
// collects in the file's buffer and is written out when the buffer is full
// and on close; a stop through the run-time error report does not write it
// out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "runtime/files.h"

namespace rt {

// Where console bytes go: standard output, unless a harness sets a sink of
// its own to capture them in memory. A sink takes the bytes of one write
// statement in order and returns 0, or the error number of a failed write.
using ConsoleSink = int (*)(std::string_view bytes);
// nullptr brings back standard output.
void SetConsoleSink(ConsoleSink sink);
// Hands bytes to the sink; returns its result.
int ConsoleBytes(std::string_view bytes);

// A control character: codes 0 to 31 and 127. Names shown in console lines
// and in the words after a report show them as "?"; MERVANTO's label makes
// them "_".
constexpr bool IsControl(char c) {
    auto code = static_cast<unsigned char>(c);
    return code < 32 || code == 127;
}

// Text made readable whatever bytes it holds, for logs and diagnostics: CR,
// LF and the backslash as \r, \n and \\, control characters as \xHH and,
// with highBytes, codes 128 to 255 too; everything else as it stands.
std::string EscapedText(std::string_view text, bool highBytes = false);

// One piece of a console line. A piece made with AsName is a file name as
// the user typed it: its control characters (codes 0 to 31 and 127) show as
// "?", so that a name cannot move the cursor, start an escape sequence or
// break the line on the terminal.
struct LinePiece {
    std::string_view text;
    bool name = false;
    LinePiece(std::string_view t) : text(t) {}
    LinePiece(const char* t) : text(t) {}
};
inline LinePiece AsName(std::string_view name) {
    LinePiece piece(name);
    piece.name = true;
    return piece;
}

// Writes the text, then CR LF, to the console at once. A failed write
// stops the program with the run-time error report.
void ConsoleLine(std::string_view text, const Here& here = Here::current());
// Writes several pieces as one line.
void ConsoleLine(std::initializer_list<LinePiece> parts, const Here& here = Here::current());

// Gathering console lines. After GatherConsoleLines, and while standard
// output is not a terminal, ConsoleLine collects whole lines in a buffer of
// kConsoleGatherSize bytes instead of writing each at once; they are
// written out when the buffer is full, by FlushConsole, and before any stop:
// the run-time error report writes them before itself, and Ctrl+Break
// writes them before it ends the program. On a terminal every line still
// appears when it is written. Lines for a sink of a harness's own are never
// gathered.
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

// Decimal text of a signed number: as many digits as needed, a minus sign
// when negative; with minDigits, leading zeros up to that many digits (at
// most 19), as the report's "002". Async-signal-safe.
struct DecimalText {
    char chars[20];
    uint8_t size;
    std::string_view view() const { return {chars, size}; }
};
DecimalText Decimal(int64_t value, int minDigits = 1);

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
