// A private X server for one end-to-end test, and what the tests do with
// it: find a program's window, send real input with xdotool, take
// screenshots.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace e2e {

// The full path of a program on PATH, or "" when there is none.
std::string FindOnPath(const std::string& name);

// An Xvfb server (1024 x 768, 24-bit) on a display that it picked itself,
// ended when this is destroyed.
struct XServer {
    testsupport::RunningProcess process;
    std::string display;  // ":N"
    ~XServer();
};

// Starts the server and waits until it takes clients; throws when it
// cannot be started.
std::unique_ptr<XServer> StartXServer();

// Runs a program (xdotool, import, xclose) against the display.
testsupport::ProcessResult RunOn(const std::string& display, const std::string& program,
                                 const std::vector<std::string>& args, int timeoutMs = 10000);

// The id of the window titled exactly `title`, polling until it appears;
// "" when the time runs out.
std::string WaitForWindow(const std::string& display, const std::string& title, int timeoutMs = 15000);
// True while a window titled exactly `title` exists.
bool WindowExists(const std::string& display, const std::string& title);

struct Rgb {
    uint8_t r;
    uint8_t g;
    uint8_t b;
    bool operator==(const Rgb&) const = default;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // row by row, 3 bytes a pixel
    Rgb At(int x, int y) const;
};

// The window's contents as they are on the screen now; an empty image when
// the screenshot failed.
Image Screenshot(const std::string& display, const std::string& window);

}  // namespace e2e
