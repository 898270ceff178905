#include "runtime/text_out.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/run_error.h"

namespace rt {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Collects one console line so that it reaches standard output in as few
// writes as possible; a line longer than the buffer goes out in pieces.
struct ConsoleAssembly {
    std::array<char, 4096> chars;
    size_t used = 0;
};

void WriteConsole(const char* data, size_t size, const Here& here) {
    while (size > 0) {
        ssize_t n = ::write(STDOUT_FILENO, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            RunError(ErrorNumberFor(errno, nullptr), PlaceOf(here));
        }
        if (n == 0) RunError(101, PlaceOf(here));
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void Append(ConsoleAssembly& line, std::string_view text, const Here& here) {
    while (!text.empty()) {
        if (line.used == line.chars.size()) {
            WriteConsole(line.chars.data(), line.used, here);
            line.used = 0;
        }
        size_t n = std::min(text.size(), line.chars.size() - line.used);
        std::memcpy(line.chars.data() + line.used, text.data(), n);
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

void ConsoleLine(std::string_view text, const Here& here) { ConsoleLine({text}, here); }

void ConsoleLine(std::initializer_list<std::string_view> parts, const Here& here) {
    ConsoleAssembly line;
    for (std::string_view part : parts) Append(line, part, here);
    Append(line, kLineEnd, here);
    WriteConsole(line.chars.data(), line.used, here);
}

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
