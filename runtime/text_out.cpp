#include "runtime/text_out.h"

#include <unistd.h>
#include <algorithm>
#include <cstring>

#include "runtime/run_error.h"

namespace rt {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Collects one console line so that it reaches the sink in as few writes
// as possible; a line longer than the buffer goes out in pieces.
struct ConsoleAssembly {
    std::array<char, 4096> chars;
    size_t used = 0;
};

int StandardOutput(std::string_view bytes) { return WriteAll(STDOUT_FILENO, bytes.data(), bytes.size()); }

ConsoleSink g_sink = StandardOutput;

void WriteConsole(const ConsoleAssembly& line, const Here& here) {
    int result = ConsoleBytes({line.chars.data(), line.used});
    if (result != 0) RunError(result, PlaceOf(here));
}

bool IsControl(char c) {
    auto code = static_cast<unsigned char>(c);
    return code < 32 || code == 127;
}

void Append(ConsoleAssembly& line, LinePiece piece, const Here& here) {
    std::string_view text = piece.text;
    while (!text.empty()) {
        if (line.used == line.chars.size()) {
            WriteConsole(line, here);
            line.used = 0;
        }
        size_t n = std::min(text.size(), line.chars.size() - line.used);
        char* to = line.chars.data() + line.used;
        std::memcpy(to, text.data(), n);
        if (piece.name) std::replace_if(to, to + n, IsControl, '?');
        line.used += n;
        text.remove_prefix(n);
    }
}

void FlushTextBuffer(TextFile& out, const Here& here) {
    if (out.used == 0) return;
    WriteBlock(out.file, std::span(reinterpret_cast<const uint8_t*>(out.buffer.data()), out.used), here);
    out.used = 0;
}

}  // namespace

void ConsoleLine(std::string_view text, const Here& here) { ConsoleLine({LinePiece(text)}, here); }

void ConsoleLine(std::initializer_list<LinePiece> parts, const Here& here) {
    ConsoleAssembly line;
    for (const LinePiece& part : parts) Append(line, part, here);
    Append(line, kLineEnd, here);
    WriteConsole(line, here);
}

void SetConsoleSink(ConsoleSink sink) { g_sink = sink != nullptr ? sink : StandardOutput; }

int ConsoleBytes(std::string_view bytes) { return g_sink(bytes); }

DecimalText Decimal(int32_t value) {
    DecimalText out{};
    char digits[11];
    int n = 0;
    // 64-bit, so that negating the smallest 32-bit value cannot overflow.
    int64_t v = value;
    bool negative = v < 0;
    if (negative) v = -v;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative) out.chars[out.size++] = '-';
    while (n > 0) out.chars[out.size++] = digits[--n];
    return out;
}

void CreateText(TextFile& out, const char* name, const Here& here) {
    Create(out.file, name, here);
    out.used = 0;
}

void WriteText(TextFile& out, std::string_view text, const Here& here) {
    if (text.size() > out.buffer.size() - out.used) {
        FlushTextBuffer(out, here);
        if (text.size() >= out.buffer.size()) {
            WriteBlock(out.file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), here);
            return;
        }
    }
    std::memcpy(out.buffer.data() + out.used, text.data(), text.size());
    out.used += text.size();
}

void WriteLine(TextFile& out, std::string_view text, const Here& here) {
    WriteText(out, text, here);
    WriteText(out, kLineEnd, here);
}

void CloseText(TextFile& out, const Here& here) {
    FlushTextBuffer(out, here);
    Close(out.file, here);
}

}  // namespace rt
