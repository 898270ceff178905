#include "display/fake/fake_platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "display/break_signal.h"
#include "display/clock.h"
#include "display/console.h"
#include "display/desktop.h"
#include "display/fake/fake_script.h"
#include "display/keyboard.h"
#include "display/mouse.h"
#include "runtime/files.h"
#include "runtime/run_error.h"
#include "runtime/text_out.h"

// The record files are written with plain system calls, not through the
// run-time file layer, so that the fake never moves that layer's
// operation count (its failure-injection seam) under a program's test.

namespace fake {

namespace {

constexpr int kScriptFailure = 99;
// A DOS mouse driver in the 320x200 mode reports x in 0..639 after a reset.
constexpr Range kDriverXRange{true, 0, 639};
constexpr Range kDriverYRange{true, 0, 199};

struct State {
    bool configured = false;
    Script script;
    size_t nextInput = 0;
    PointerInput pointer{};
    Range xLimits = kDriverXRange;
    Range yLimits = kDriverYRange;
    std::vector<std::string> shotsThisPass;
    std::string folder;  // empty: nothing written
    int logFd = -1;
    Record record;
    bool closeRequested = false;
    int64_t clockMs = 0;
};

// Function-local, so that the record is made on first use and no static
// constructor runs before main.
State& TheState() {
    static State state;
    return state;
}

[[noreturn]] void Die(const std::string& message) {
    std::fflush(stdout);
    std::string line = "fake: " + message + "\n";
    ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
    rt::Halt(kScriptFailure);
}

// rt::WriteAll counts no operation of the file layer; errno tells the cause.
bool WriteAll(int fd, const void* data, size_t size) { return rt::WriteAll(fd, data, size) == 0; }

void WriteRecordFile(const std::string& name, const void* data, size_t size) {
    if (TheState().folder.empty()) return;
    const std::string path = TheState().folder + "/" + name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) Die("cannot create " + path + ": " + std::strerror(errno));
    bool ok = WriteAll(fd, data, size);
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) Die("cannot write " + path + ": " + std::strerror(err));
}

void Event(std::string line) {
    if (TheState().logFd >= 0) {
        line.push_back('\n');
        if (!WriteAll(TheState().logFd, line.data(), line.size())) {
            Die("cannot write " + TheState().folder + "/events.log: " + std::strerror(errno));
        }
        line.pop_back();
    }
    TheState().record.events.push_back(std::move(line));
}

std::string ReadScriptFile(const char* path) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) Die(std::string("cannot open script ") + path + ": " + std::strerror(errno));
    std::string text;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Die(std::string("cannot read script ") + path + ": " + std::strerror(errno));
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

void ResetState() {
    if (TheState().logFd >= 0) ::close(TheState().logFd);
    TheState().script = Script{};
    TheState().nextInput = 0;
    TheState().pointer = PointerInput{};
    TheState().xLimits = kDriverXRange;
    TheState().yLimits = kDriverYRange;
    TheState().shotsThisPass.clear();
    TheState().folder.clear();
    TheState().logFd = -1;
    TheState().record = Record{};
    TheState().closeRequested = false;
    TheState().clockMs = 0;
    TheState().configured = true;
    display::ResetKeyboard();
}

// What another program does to a file beside the program: `to` gets the
// bytes of `from`, written into it as cp writes (a file already there keeps
// its inode).
void CopyFile(const std::string& from, const std::string& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) Die("copy: cannot open " + from + ": " + std::strerror(errno));
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) Die("copy: cannot create " + to + ": " + std::strerror(errno));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Die("copy: cannot read " + from + ": " + std::strerror(errno));
        if (n == 0) break;
        if (!WriteAll(out, buf, static_cast<size_t>(n))) Die("copy: cannot write " + to + ": " + std::strerror(errno));
    }
    ::close(in);
    if (::close(out) != 0) Die("copy: cannot write " + to + ": " + std::strerror(errno));
}

// A program linked with the fake takes its script and record folder from
// the environment, on its first call of the platform.
void Configure() {
    if (TheState().configured) return;
    ResetState();
    if (const char* path = std::getenv("MISEDIT_SCRIPT"); path != nullptr && *path != '\0') {
        ParseResult parsed = ParseScript(ReadScriptFile(path));
        if (!parsed.ok) Die(std::string("script ") + path + ", " + parsed.error);
        TheState().script = std::move(parsed.script);
    }
    if (const char* folder = std::getenv("MISEDIT_RECORD"); folder != nullptr && *folder != '\0') {
        RecordInto(folder);
    }
}

void ApplyInput(const PassInput& input) {
    TheState().clockMs += input.clockMs;
    if (input.pointerMoved) TheState().pointer = input.pointer;
    for (const KeyInput& key : input.keys) {
        switch (key.kind) {
            case KeyKind::kChar:
                if (!display::PushCharKey(key.code)) Event("dropped " + std::to_string(key.code));
                break;
            case KeyKind::kScan:
                if (!display::PushScanKey(key.code)) Event("dropped 0 " + std::to_string(key.code));
                break;
            case KeyKind::kBreak:
                display::NoteBreak();
                break;
        }
    }
    TheState().shotsThisPass = input.shots;
    for (const auto& [from, to] : input.copies) CopyFile(from, to);
    if (input.close) TheState().closeRequested = true;
    if (input.signal != 0) std::raise(input.signal);
}

void NoteSeenBreak() {
    if (display::TakeBreakSignal()) display::NoteBreak();
}

// The titles go to a file of their own, so that events.log stays as the
// display and input saw the run.
void WriteLines(const std::string& name, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    WriteRecordFile(name, text.data(), text.size());
}

Range Ordered(int16_t a, int16_t b) { return Range{true, std::min(a, b), std::max(a, b)}; }

}  // namespace

bool LoadScript(std::string_view script, std::string& error) {
    ResetState();
    ParseResult parsed = ParseScript(script);
    if (!parsed.ok) {
        error = parsed.error;
        return false;
    }
    TheState().script = std::move(parsed.script);
    error.clear();
    return true;
}

void LoadScript(std::string_view script) {
    std::string error;
    if (!LoadScript(script, error)) Die("script, " + error);
}

void RecordInto(const std::string& folder) {
    Configure();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) Die("cannot create the record folder " + folder + ": " + ec.message());
    if (TheState().logFd >= 0) ::close(TheState().logFd);
    TheState().folder = folder;
    const std::string log = folder + "/events.log";
    TheState().logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
    if (TheState().logFd < 0) Die("cannot create " + log + ": " + std::strerror(errno));
}

const Record& TheRecord() { return TheState().record; }

}  // namespace fake

namespace display {

using fake::TheState;

void SetGraphicsMode() {
    fake::Configure();
    TheState().record.modeSwitches.push_back(fake::Mode::kGraphics);
    fake::Event("graphics");
    display::StartBreakSignal();
}

void SetTextMode() {
    fake::Configure();
    display::StopBreakSignal();
    TheState().record.modeSwitches.push_back(fake::Mode::kText);
    fake::Event("text");
}

void UploadPalette(const PaletteEntry* entries, uint16_t count, uint8_t first, uint16_t wait) {
    fake::Configure();
    fake::Record& r = TheState().record;
    StoreDacEntries(r.dac, entries, count, first);
    ++r.paletteUploads;
    fake::Event("palette " + std::to_string(count) + " " + std::to_string(first) + " " + std::to_string(wait));
    static_assert(sizeof(Dac) == 768);
    fake::WriteRecordFile("palette.bin", r.dac.data(), sizeof(Dac));
}

void WaitRetrace() {
    fake::Configure();
    const long pass = TheState().record.retraces + 1;
    if (pass > TheState().script.passCount) fake::Die("script ran out at pass " + std::to_string(pass));
    TheState().record.retraces = pass;
    fake::Event("retrace " + std::to_string(pass));
    TheState().shotsThisPass.clear();
    const std::vector<fake::PassInput>& inputs = TheState().script.inputs;
    if (TheState().nextInput < inputs.size() && inputs[TheState().nextInput].pass == pass) {
        fake::ApplyInput(inputs[TheState().nextInput]);
        ++TheState().nextInput;
    }
    fake::NoteSeenBreak();
}

void ShowFrame(const Canvas& frame) {
    fake::Configure();
    fake::Record& r = TheState().record;
    ++r.framesPresented;
    r.lastFrame = frame;
    fake::Event("present " + std::to_string(r.retraces));
    fake::WriteRecordFile("last.bin", frame.data(), frame.size());
    for (const std::string& name : TheState().shotsThisPass) {
        r.shots[name] = frame;
        fake::WriteRecordFile(name + ".bin", frame.data(), frame.size());
    }
}

MouseDriverInfo MouseReset() {
    fake::Configure();
    ++TheState().record.mouseResets;
    TheState().xLimits = fake::kDriverXRange;
    TheState().yLimits = fake::kDriverYRange;
    const bool present = !TheState().script.noMouse;
    fake::Event(present ? "reset 1" : "reset 0");
    return MouseDriverInfo{static_cast<uint8_t>(present ? 1 : 0)};
}

MouseState MouseRead() {
    fake::Configure();
    ++TheState().record.mouseReads;
    const fake::PointerInput& p = TheState().pointer;
    return MouseState{p.buttons, std::clamp(p.x, TheState().xLimits.low, TheState().xLimits.high),
                      std::clamp(p.y, TheState().yLimits.low, TheState().yLimits.high)};
}

void MouseSetXRange(int16_t a, int16_t b) {
    fake::Configure();
    TheState().xLimits = fake::Ordered(a, b);
    TheState().record.xRange = TheState().xLimits;
    fake::Event("xrange " + std::to_string(a) + " " + std::to_string(b));
}

void MouseSetYRange(int16_t a, int16_t b) {
    fake::Configure();
    TheState().yLimits = fake::Ordered(a, b);
    TheState().record.yRange = TheState().yLimits;
    fake::Event("yrange " + std::to_string(a) + " " + std::to_string(b));
}

void ConsoleWrite(std::string_view text) {
    fake::Configure();
    TheState().record.console.append(text);
    fake::Event("console " + rt::EscapedText(text));
}

}  // namespace display

namespace display {

int64_t ClockMs() {
    fake::Configure();
    return TheState().clockMs;
}

void SetWindowTitle(std::string_view title) {
    fake::Configure();
    TheState().record.titles.emplace_back(title);
    fake::WriteLines("titles.log", TheState().record.titles);
}

bool TakeCloseRequest() {
    fake::Configure();
    const bool requested = TheState().closeRequested;
    TheState().closeRequested = false;
    return requested;
}

void ReportFailedStart(std::string_view message) {
    fake::Configure();
    TheState().record.failedStarts.emplace_back(message);
    fake::WriteLines("failed_starts.log", TheState().record.failedStarts);
}

}  // namespace display
