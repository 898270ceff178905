#include "runtime/text_out.h"

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "runtime/hex_text.h"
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

// Stops for a failed write of console text; `cause` as LastFailureCause.
[[noreturn]] void ConsoleFailed(int number, int cause, const Here& here) {
    RunError(number, Failure{kStandardOutputName, cause, {}, true}, PlaceOf(here));
}

void WriteConsole(const ConsoleAssembly& line, const Here& here) {
    int result = ConsoleBytes({line.chars.data(), line.used});
    // A sink of a harness's own reports no cause.
    if (result != 0) ConsoleFailed(result, g_sink == StandardOutput ? LastFailureCause() : 0, here);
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

// Console lines gathered while standard output is not a terminal. `used`
// counts whole lines only, so that a stop in the middle of a line writes
// the lines before it; `sent` is how much of them a running flush has
// written. Ctrl+Break may come at any point.
enum class ConsoleMode : uint8_t { kDirect, kUndecided, kGather };
struct GatheredConsole {
    ConsoleMode mode = ConsoleMode::kDirect;
    std::array<char, kConsoleGatherSize> chars{};
    std::atomic<size_t> used{0};
    std::atomic<size_t> sent{0};
    std::atomic<bool> flushing{false};
    std::atomic<bool> breakPending{false};
};
constinit GatheredConsole g_console;

// Writes the gathered lines not yet sent, ignoring failures; async-signal-safe.
void WriteUnsent() {
    size_t end = g_console.used.load();
    size_t sent = g_console.sent.load();
    while (sent < end) {
        ssize_t n = ::write(STDOUT_FILENO, g_console.chars.data() + sent, end - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
        g_console.sent.store(sent);
    }
    g_console.used.store(0);
    g_console.sent.store(0);
}

// Ctrl+Break came while a flush was writing: the rest goes out, then the
// program ends as Ctrl+Break ends it.
[[noreturn]] void FinishBreak() {
    WriteUnsent();
    BreakExit();
}

// Only lines for standard output are gathered; a sink of a harness's own
// gets every line at once.
bool Gathering() {
    if (g_sink != StandardOutput) return false;
    if (g_console.mode == ConsoleMode::kUndecided) {
        int err = errno;
        g_console.mode = ::isatty(STDOUT_FILENO) ? ConsoleMode::kDirect : ConsoleMode::kGather;
        errno = err;
    }
    return g_console.mode == ConsoleMode::kGather;
}

// Adds one whole line to the gathered lines; false when it can never fit.
bool Gather(std::initializer_list<LinePiece> parts, const Here& here) {
    size_t size = kLineEnd.size();
    for (const LinePiece& part : parts) size += part.text.size();
    if (size > g_console.chars.size()) {
        FlushConsole(here);
        return false;
    }
    if (size > g_console.chars.size() - g_console.used.load()) FlushConsole(here);
    size_t at = g_console.used.load();
    for (const LinePiece& part : parts) {
        char* to = g_console.chars.data() + at;
        std::memcpy(to, part.text.data(), part.text.size());
        if (part.name) std::replace_if(to, to + part.text.size(), IsControl, '?');
        at += part.text.size();
    }
    std::memcpy(g_console.chars.data() + at, kLineEnd.data(), kLineEnd.size());
    g_console.used.store(at + kLineEnd.size());
    return true;
}

void FlushTextBuffer(TextFile& out, const Here& here) {
    if (out.used == 0) return;
    WriteBlock(out.file, std::span(reinterpret_cast<const uint8_t*>(out.buffer.data()), out.used), here);
    out.used = 0;
}

}  // namespace

void ConsoleLine(std::string_view text, const Here& here) { ConsoleLine({LinePiece(text)}, here); }

void ConsoleLine(std::initializer_list<LinePiece> parts, const Here& here) {
    if (Gathering() && Gather(parts, here)) return;
    ConsoleAssembly line;
    for (const LinePiece& part : parts) Append(line, part, here);
    Append(line, kLineEnd, here);
    WriteConsole(line, here);
}

void SetConsoleSink(ConsoleSink sink) { g_sink = sink != nullptr ? sink : StandardOutput; }

int ConsoleBytes(std::string_view bytes) { return g_sink(bytes); }

void GatherConsoleLines() {
    if (g_console.mode == ConsoleMode::kDirect) g_console.mode = ConsoleMode::kUndecided;
}

void FlushConsole(const Here& here) {
    size_t end = g_console.used.load();
    if (end == 0) return;
    g_console.flushing.store(true);
    size_t sent = 0;
    while (sent < end) {
        ssize_t n = ::write(STDOUT_FILENO, g_console.chars.data() + sent, end - sent);
        if (g_console.breakPending.load()) {
            if (n > 0) g_console.sent.store(sent + static_cast<size_t>(n));
            FinishBreak();
        }
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int err = n < 0 ? errno : 0;
            // What could not be written is given up, so that the report
            // does not try it again.
            g_console.used.store(0);
            g_console.flushing.store(false);
            ConsoleFailed(n < 0 ? ErrorNumberFor(err, nullptr) : kShortWrite, err, here);
        }
        sent += static_cast<size_t>(n);
        g_console.sent.store(sent);
    }
    g_console.used.store(0);
    g_console.sent.store(0);
    g_console.flushing.store(false);
    if (g_console.breakPending.load()) BreakExit();
}

void FlushConsoleAtStop() {
    if (g_console.flushing.load()) return;  // the flush that is running writes them
    WriteUnsent();
}

bool DeferBreakWhileFlushing() {
    if (!g_console.flushing.load()) return false;
    g_console.breakPending.store(true);
    return true;
}

std::string EscapedText(std::string_view text, bool highBytes) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '\r') {
            out += "\\r";
        } else if (ch == '\n') {
            out += "\\n";
        } else if (ch == '\\') {
            out += "\\\\";
        } else if (IsControl(ch) || (highBytes && c >= 128)) {
            out += "\\x";
            out += hex::HexByte(c).view();
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

DecimalText Decimal(int64_t value, int minDigits) {
    DecimalText out{};
    char digits[19];
    int n = 0;
    // Unsigned, so that negating the smallest value cannot overflow.
    const bool negative = value < 0;
    uint64_t v = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    const int least = std::clamp(minDigits, 1, 19);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0 || n < least);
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

char* TextRoom(TextFile& out, size_t size, const Here& here) {
    if (size > out.buffer.size() - out.used) FlushTextBuffer(out, here);
    char* room = out.buffer.data() + out.used;
    out.used += size;
    return room;
}

void CloseText(TextFile& out, const Here& here) {
    FlushTextBuffer(out, here);
    Close(out.file, here);
}

}  // namespace rt
