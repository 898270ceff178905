#include "tests/e2e/x_session.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "tests/support/wait.h"

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Reads the display number that Xvfb writes to its standard output once it
// is ready.
std::string ReadDisplayNumber(int fd, int timeoutMs) {
    std::string text;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(testsupport::ScaledMs(timeoutMs));
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return {};
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return {};
        char buf[64];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return {};
        text.append(buf, static_cast<size_t>(n));
    }
    return text.substr(0, text.find('\n'));
}

}  // namespace

std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

XServer::~XServer() {
    if (process.pid > 0) {
        ::kill(process.pid, SIGTERM);
        testsupport::FinishProcess(process, 10000);
    }
}

std::unique_ptr<XServer> StartXServer() {
    const std::string xvfb = FindOnPath("Xvfb");
    if (xvfb.empty()) throw std::runtime_error("Xvfb is not installed (tools/deps.sh installs it)");
    auto server = std::make_unique<XServer>();
    testsupport::ProcessOptions options;
    options.program = xvfb;
    options.args = {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"};
    server->process = testsupport::StartProcess(options);
    const std::string number = ReadDisplayNumber(server->process.outFd, 20000);
    if (number.empty()) {
        ::kill(server->process.pid, SIGTERM);
        const testsupport::ProcessResult result = testsupport::FinishProcess(server->process, 10000);
        throw std::runtime_error("Xvfb did not start: " + result.err);
    }
    server->display = ":" + number;
    return server;
}

testsupport::ProcessResult RunOn(const std::string& display, const std::string& program,
                                 const std::vector<std::string>& args, int timeoutMs, bool probe) {
    testsupport::ProcessOptions options;
    options.program = program.find('/') == std::string::npos ? FindOnPath(program) : program;
    if (options.program.empty()) throw std::runtime_error(program + " is not installed (tools/deps.sh installs it)");
    options.args = args;
    options.env = {{"DISPLAY", display}};
    options.timeoutMs = timeoutMs;
    options.timeoutFails = !probe;
    return testsupport::RunProcess(options);
}

std::string FindWindow(const std::string& display, const std::string& title, pid_t pid) {
    const testsupport::ProcessResult found = RunOn(
        display, "xdotool",
        {"search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name", "^" + title + "$"}, 5000, true);
    return found.exitCode == 0 && !found.out.empty() ? found.out.substr(0, found.out.find('\n')) : std::string();
}

void WaitForNoWindow(const std::string& display, const std::string& title, int timeoutMs, std::source_location where) {
    testsupport::WaitFor(
        "no window titled \"" + title + "\" left",
        [&](std::string& seen) {
            const testsupport::ProcessResult found =
                RunOn(display, "xdotool", {"search", "--name", "^" + title + "$"}, 5000, true);
            seen = "window " + found.out;
            return found.exitCode != 0 || found.out.empty();
        },
        timeoutMs, where);
}

namespace {

// Throws NeverComing when `owner` has ended: what it waits for cannot come.
void StillRunning(const testsupport::RunningProcess& owner) {
    const std::string ended = testsupport::EndingSoFar(owner);
    if (!ended.empty()) throw testsupport::NeverComing(ended);
}

std::string WindowTree(const std::string& display) {
    return RunOn(display, "xwininfo", {"-root", "-tree"}, 5000, true).out.substr(0, 2000);
}

}  // namespace

std::string WaitForTitle(const std::string& display, const std::string& title, const testsupport::RunningProcess& owner,
                         int timeoutMs, std::source_location where) {
    std::string window;
    testsupport::WaitFor(
        "a window of " + owner.program + " titled \"" + title + "\"",
        [&](std::string& seen) {
            StillRunning(owner);
            window = FindWindow(display, title, owner.pid);
            if (window.empty()) seen = "no such window; the server's windows: " + WindowTree(display);
            return !window.empty();
        },
        timeoutMs, where);
    return window;
}

std::string WaitForWindowShowing(const std::string& display, const std::string& title,
                                 const testsupport::RunningProcess& owner, std::string_view what,
                                 const std::function<bool(const Image&)>& ok, int timeoutMs,
                                 std::source_location where) {
    std::string window;
    testsupport::WaitFor(
        what,
        [&](std::string& seen) {
            StillRunning(owner);
            window = FindWindow(display, title, owner.pid);
            if (window.empty()) {
                seen = "no mapped window titled \"" + title + "\"; the server's windows: " + WindowTree(display);
                return false;
            }
            const Image image = Screenshot(display, window);
            seen = "window " + window + ": " + image.Describe();
            return image.width > 0 && ok(image);
        },
        timeoutMs, where, 30);
    return window;
}

Image WaitForScreen(const std::string& display, const std::string& window, const testsupport::RunningProcess& owner,
                    std::string_view what, const std::function<bool(const Image&)>& ok, int timeoutMs,
                    std::source_location where) {
    Image image;
    testsupport::WaitFor(
        what,
        [&](std::string& seen) {
            StillRunning(owner);
            image = Screenshot(display, window);
            if (image.width > 0 && ok(image)) return true;
            seen = image.width > 0 ? "a " + image.Describe() + " that does not show it" : image.Describe();
            return false;
        },
        timeoutMs, where, 30);
    return image;
}

Rgb Image::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        throw std::out_of_range("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") of a " + Describe());
    }
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return Rgb{rgb[at], rgb[at + 1], rgb[at + 2]};
}

std::string Image::Describe() const {
    if (width == 0) return "failed screenshot (" + error + ")";
    return std::to_string(width) + "x" + std::to_string(height) + " screenshot";
}

Image Screenshot(const std::string& display, const std::string& window) {
    const testsupport::ProcessResult shot =
        RunOn(display, "import", {"-silent", "-window", window, "-depth", "8", "ppm:-"}, 5000, true);
    Image image;
    if (shot.exitCode != 0) {
        image.error = "import " + testsupport::Ending(shot) + ": " + shot.err;
        return image;
    }
    // A binary PPM: "P6", width, height, 255, one white-space byte, pixels.
    std::istringstream header(shot.out);
    std::string magic;
    int width = 0;
    int height = 0;
    int maxValue = 0;
    header >> magic >> width >> height >> maxValue;
    const size_t start = static_cast<size_t>(header.tellg()) + 1;
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    if (!header || magic != "P6" || maxValue != 255 || width <= 0 || height <= 0 || shot.out.size() < start + size) {
        image.error = "import wrote no 8-bit PPM picture (" + std::to_string(shot.out.size()) + " bytes)";
        return image;
    }
    image.width = width;
    image.height = height;
    image.rgb.assign(shot.out.begin() + static_cast<long>(start), shot.out.begin() + static_cast<long>(start + size));
    return image;
}

}  // namespace e2e
