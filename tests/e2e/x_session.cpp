#include "tests/e2e/x_session.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Reads the display number that Xvfb writes to its standard output once it
// is ready.
std::string ReadDisplayNumber(int fd, int timeoutMs) {
    std::string text;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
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
                                 const std::vector<std::string>& args, int timeoutMs) {
    testsupport::ProcessOptions options;
    options.program = program.find('/') == std::string::npos ? FindOnPath(program) : program;
    if (options.program.empty()) throw std::runtime_error(program + " is not installed (tools/deps.sh installs it)");
    options.args = args;
    options.env = {{"DISPLAY", display}};
    options.timeoutMs = timeoutMs;
    return testsupport::RunProcess(options);
}

std::string WaitForWindow(const std::string& display, const std::string& title, int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        const testsupport::ProcessResult found = RunOn(display, "xdotool", {"search", "--name", "^" + title + "$"});
        if (found.exitCode == 0 && !found.out.empty()) return found.out.substr(0, found.out.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

bool WindowExists(const std::string& display, const std::string& title) {
    const testsupport::ProcessResult found = RunOn(display, "xdotool", {"search", "--name", "^" + title + "$"});
    return found.exitCode == 0 && !found.out.empty();
}

Rgb Image::At(int x, int y) const {
    const size_t at = (static_cast<size_t>(y) * width + x) * 3;
    return Rgb{rgb[at], rgb[at + 1], rgb[at + 2]};
}

Image Screenshot(const std::string& display, const std::string& window) {
    const testsupport::ProcessResult shot =
        RunOn(display, "import", {"-silent", "-window", window, "-depth", "8", "ppm:-"});
    Image image;
    if (shot.exitCode != 0) return image;
    // A binary PPM: "P6", width, height, 255, one white-space byte, pixels.
    std::istringstream header(shot.out);
    std::string magic;
    int maxValue = 0;
    header >> magic >> image.width >> image.height >> maxValue;
    if (magic != "P6" || maxValue != 255 || image.width <= 0 || image.height <= 0) return Image{};
    const size_t start = static_cast<size_t>(header.tellg()) + 1;
    const size_t size = static_cast<size_t>(image.width) * image.height * 3;
    if (shot.out.size() < start + size) return Image{};
    image.rgb.assign(shot.out.begin() + static_cast<long>(start), shot.out.begin() + static_cast<long>(start + size));
    return image;
}

}  // namespace e2e
