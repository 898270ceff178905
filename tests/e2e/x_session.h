// A private X server for one end-to-end test, and what the tests do with
// it: find a program's window, send real input with xdotool, take
// screenshots.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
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

// Runs a program (xdotool, import, xclose) against the display. A run that
// outlives `timeoutMs` fails the test unless `probe` (it is only tried, and
// tried again).
testsupport::ProcessResult RunOn(const std::string& display, const std::string& program,
                                 const std::vector<std::string>& args, int timeoutMs = 10000, bool probe = false);

// The id of the mapped window titled exactly `title` that process `pid`
// made; "" when there is none now. Asking for the owner's window keeps a
// window of an earlier process, which the server may not have taken away
// yet, from being taken for it.
std::string FindWindow(const std::string& display, const std::string& title, pid_t pid);

// Waits until no window titled exactly `title` is left: the server removes
// a client's windows only once it has seen the client go.
void WaitForNoWindow(const std::string& display, const std::string& title, int timeoutMs = 15000);

struct Rgb {
    uint8_t r;
    uint8_t g;
    uint8_t b;
    bool operator==(const Rgb&) const = default;
};

struct Image {
    int width = 0;  // 0 when the screenshot failed; `error` then says why
    int height = 0;
    std::vector<uint8_t> rgb;  // row by row, 3 bytes a pixel
    std::string error;
    // The pixel at (x, y); a point outside the image throws
    // std::out_of_range, which fails the test.
    Rgb At(int x, int y) const;
    // "960x720", or why there is no image, for failure messages.
    std::string Describe() const;
};

// The window's contents as they are on the screen now; an empty image with
// the reason when the screenshot failed. Meant to be tried again: it does
// not fail the test itself.
Image Screenshot(const std::string& display, const std::string& window);

}  // namespace e2e
