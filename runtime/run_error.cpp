#include "runtime/run_error.h"

#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "runtime/text_out.h"

namespace rt {

namespace {

// FNV-1a over the base name of the source file, folded to 16 bits, so the
// segment stays the same wherever the tree is checked out.
uint16_t SourceFileId(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/') base = p + 1;
    }
    uint32_t h = 2166136261u;
    for (const char* p = base; *p; ++p) {
        h ^= static_cast<uint8_t>(*p);
        h *= 16777619u;
    }
    return static_cast<uint16_t>((h >> 16) ^ (h & 0xFFFF));
}

void WriteAllToStdout(const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(STDOUT_FILENO, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere left to report to; the exit code still tells
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Console lines still gathered go out first; while a flush is writing them,
// the flush finishes them and ends the program itself.
void BreakSignal(int) {
    if (DeferBreakWhileFlushing()) return;
    FlushConsoleAtStop();
    BreakExit();
}

}  // namespace

Place PlaceOf(const std::source_location& loc) {
    return Place{SourceFileId(loc.file_name()), static_cast<uint16_t>(loc.line())};
}

void FormatRunError(int code, Place place, char (&out)[40]) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    char* p = out;
    for (const char* s = "Runtime error "; *s; ++s) *p++ = *s;
    *p++ = static_cast<char>('0' + code / 100 % 10);
    *p++ = static_cast<char>('0' + code / 10 % 10);
    *p++ = static_cast<char>('0' + code % 10);
    for (const char* s = " at "; *s; ++s) *p++ = *s;
    for (int shift = 12; shift >= 0; shift -= 4) *p++ = kHex[(place.segment >> shift) & 15];
    *p++ = ':';
    for (int shift = 12; shift >= 0; shift -= 4) *p++ = kHex[(place.offset >> shift) & 15];
    *p++ = '.';
    *p = '\0';
}

void RunError(int code, Place place) {
    std::fflush(stdout);
    FlushConsoleAtStop();
    char line[40];
    FormatRunError(code, place, line);
    size_t len = std::strlen(line);
    line[len] = '\r';
    line[len + 1] = '\n';
    WriteAllToStdout(line, len + 2);
    ::_exit(code & 0xFF);
}

void RunError(int code, const std::source_location& loc) { RunError(code, PlaceOf(loc)); }

void BreakExit() { ::_exit(255); }

void InstallBreakExit() {
    struct sigaction sa {};
    sa.sa_handler = BreakSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
}

}  // namespace rt
