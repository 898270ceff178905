#include "runtime/run_error.h"

#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "runtime/text_out.h"

namespace rt {

namespace {

HaltHandler g_haltHandler = nullptr;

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

// Console lines still gathered go out first; while a flush is writing them,
// the flush finishes them and ends the program itself.
void BreakSignal(int) {
    if (DeferBreakWhileFlushing()) return;
    FlushConsoleAtStop();
    BreakExit();
}

}  // namespace

Place PlaceOf(const Here& here) { return Place{SourceFileId(here.file), static_cast<uint16_t>(here.line)}; }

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
    // Nowhere left to report to when this fails; the exit code still tells.
    (void)ConsoleBytes({line, len + 2});
    Halt(code);
}

void RunError(int code, const Here& here) { RunError(code, PlaceOf(here)); }

void SetHaltHandler(HaltHandler handler) { g_haltHandler = handler; }

void Halt(int code) {
    if (g_haltHandler != nullptr) g_haltHandler(code & 0xFF);
    ::_exit(code & 0xFF);
}

void BreakExit() { Halt(kBreakExitCode); }

void InstallBreakExit() {
    struct sigaction sa {};
    sa.sa_handler = BreakSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
}

void IgnoreFileSizeSignal() {
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGXFSZ, &sa, nullptr);
}

}  // namespace rt
