#include "mtool/report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "runtime/hex_text.h"
#include "runtime/text_out.h"

namespace mtool {

Trouble::Trouble(std::string f, const std::string& reason) : std::runtime_error(reason), file(std::move(f)) {}

void ThrowErrno(const std::string& file, int err) { throw Trouble(file, std::strerror(err)); }

namespace {

// Writes the line and its end; the names in it show their control
// characters as "?", as the run-time shows names, so that no name moves the
// cursor, starts an escape sequence or breaks the line on the terminal.
void WriteLine(std::string line, FILE* to) {
    std::replace_if(line.begin(), line.end(), rt::IsControl, '?');
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), to);
}

}  // namespace

void Report(std::string_view file, std::string_view reason) {
    std::string line = "mtool: ";
    if (!file.empty()) {
        line += file;
        line += ": ";
    }
    line += reason;
    WriteLine(std::move(line), stderr);
}

namespace {

bool g_standardOutputTaken = false;

}  // namespace

void Out(const std::string& line) { WriteLine(line, g_standardOutputTaken ? stderr : stdout); }

void TakeStandardOutput() {
    std::fflush(stdout);
    g_standardOutputTaken = true;
}

std::string Plural(uint64_t n, std::string_view word) {
    std::string text = std::to_string(n) + " ";
    text += word;
    if (n != 1) text += 's';
    return text;
}

std::string Hex32(uint32_t value) { return "0x" + std::string(hex::HexLong(value).view()); }

}  // namespace mtool
