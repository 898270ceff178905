#include "runtime/run_error.h"

#include <pthread.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "runtime/error_words.h"
#include "runtime/files.h"
#include "runtime/hex_text.h"
#include "runtime/replace_file.h"
#include "runtime/text_out.h"

namespace rt {

namespace {

HaltHandler g_haltHandler = nullptr;

struct ExitStepEntry {
    ExitStep step;
    bool runOnError;
};
struct ExitSteps {
    std::array<ExitStepEntry, kMaxExitSteps> steps;
    size_t count = 0;
};
constinit ExitSteps g_exitSteps{};

const char* g_programName = nullptr;
const char* g_folderForNames = nullptr;

void ErrorLineToStandardError(std::string_view line) {
    // Nowhere left to say it when this fails.
    (void)WriteAll(STDERR_FILENO, line.data(), line.size());
}

constinit ErrorLineSink g_errorLineSink = ErrorLineToStandardError;

// The words line being made: text is cut where `out` ends, and one byte is
// always kept for the line end.
struct LineMaker {
    std::span<char> out;
    size_t used = 0;

    void Add(std::string_view text, bool name = false) {
        for (char c : text) {
            if (used + 1 >= out.size()) return;
            out[used++] = name && IsControl(c) ? '?' : c;
        }
    }
    void AddNumber(int64_t value) { Add(Decimal(value).view()); }
    size_t End() {
        if (out.empty()) return 0;
        out[used++] = '\n';
        return used;
    }
};

void WriteErrorLine(int code, const Failure& failure) {
    // A static buffer: the stop path reserves no memory.
    static char line[3 * kMaxPath];
    size_t size = FormatErrorLine(code, failure, line);
    g_errorLineSink(std::string_view(line, size));
}

// FNV-1a over the base name of the source file, folded to 16 bits, so the
// segment stays the same wherever the tree is checked out.
uint16_t SourceFileId(const char* path) {
    const std::string_view whole = path;
    uint32_t h = 2166136261u;
    for (char c : whole.substr(FolderOf(whole).size())) {
        h ^= static_cast<uint8_t>(c);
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
    size_t used = 0;
    auto add = [&out, &used](std::string_view text) { used += text.copy(out + used, sizeof out - 1 - used); };
    add("Runtime error ");
    add(Decimal(code, 3).view());
    add(" at ");
    add(hex::HexWord(place.segment).view());
    add(":");
    add(hex::HexWord(place.offset).view());
    add(".");
    out[used] = '\0';
}

void RunError(int code, const Failure& failure, Place place) {
    std::fflush(stdout);
    FlushConsoleAtStop();
    char line[40];
    FormatRunError(code, place, line);
    size_t len = std::strlen(line);
    line[len] = '\r';
    line[len + 1] = '\n';
    // Nowhere left to report to when this fails; the exit code still tells.
    (void)ConsoleBytes({line, len + 2});
    WriteErrorLine(code, failure);
    Halt(code);
}

void RunError(int code, const Here& here) { RunError(code, Failure{}, PlaceOf(here)); }

void RunError(int code, const Failure& failure, const Here& here) { RunError(code, failure, PlaceOf(here)); }

void SetProgramName(const char* name) { g_programName = name; }

void SetFolderForNames(const char* folder) { g_folderForNames = folder; }

size_t FormatErrorLine(int code, const Failure& failure, std::span<char> out) {
    LineMaker line{out};
    line.Add(g_programName != nullptr ? g_programName : program_invocation_short_name, true);
    line.Add(": ");
    if (failure.name != nullptr) {
        if (g_folderForNames != nullptr && !failure.stream && failure.name[0] != '/') {
            const std::string_view folder = g_folderForNames;
            line.Add(folder, true);
            if (!folder.empty() && folder.back() != '/') line.Add("/");
        }
        line.Add(failure.name, true);
        line.Add(": ");
    }
    const Inside& inside = failure.inside;
    if (code == kShortRead && !inside.piece.empty()) {
        line.Add(kEndsInside);
        line.Add(inside.piece);
        if (inside.number >= 0) {
            line.Add(" ");
            line.AddNumber(inside.number);
        }
        if (inside.atByte >= 0) {
            line.Add(", which starts at byte ");
            line.AddNumber(inside.atByte);
        }
    } else {
        line.Add(ErrorWords(code, failure.err));
    }
    line.Add(" (run-time error ");
    line.AddNumber(code);
    line.Add(")");
    return line.End();
}

ErrorLineSink SetErrorLineSink(ErrorLineSink sink) {
    const ErrorLineSink before = g_errorLineSink;
    g_errorLineSink = sink != nullptr ? sink : ErrorLineToStandardError;
    return before;
}

bool AtExit(ExitStep step, bool runOnError) {
    if (g_exitSteps.count == g_exitSteps.steps.size()) return false;
    g_exitSteps.steps[g_exitSteps.count++] = ExitStepEntry{step, runOnError};
    return true;
}

void RunExitSteps(int code) {
    while (g_exitSteps.count > 0) {
        const ExitStepEntry entry = g_exitSteps.steps[--g_exitSteps.count];
        if (code == 0 || entry.runOnError) entry.step();
    }
}

void ClearExitSteps() { g_exitSteps.count = 0; }

void SetHaltHandler(HaltHandler handler) { g_haltHandler = handler; }

void Halt(int code) {
    RunExitSteps(code & 0xFF);
    RemoveTemporaryFiles();
    if (g_haltHandler != nullptr) g_haltHandler(code & 0xFF);
    ::_exit(code & 0xFF);
}

void HaltBySignal(int signal) {
    const int code = 128 + signal;
    RunExitSteps(code);
    RemoveTemporaryFiles();
    if (g_haltHandler != nullptr) g_haltHandler(code & 0xFF);
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    ::sigaction(signal, &sa, nullptr);
    ::raise(signal);
    // Called from the signal's own handler, the signal waits until it is
    // unblocked.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::_exit(code & 0xFF);
}

void InstallSignalStops() {
    constexpr int kStops[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
    struct sigaction sa {};
    sa.sa_handler = [](int signal) { HaltBySignal(signal); };
    // One stop at a time: another of these signals waits for the first.
    sigemptyset(&sa.sa_mask);
    for (int signal : kStops) sigaddset(&sa.sa_mask, signal);
    for (int signal : kStops) {
        // A signal ignored from the start stays ignored (nohup, a shell's
        // background job, a writer that wants EPIPE).
        struct sigaction now {};
        if (::sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &sa, nullptr);
    }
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
