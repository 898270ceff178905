// A private X server for one end-to-end test, and what the tests do with
// it: find a program's window, send real input with xdotool, take
// screenshots.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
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

// The id of the mapped window whose whole title matches the pattern `title`
// (xdotool's regular expressions) that process `pid` made; "" when there is
// none now. Asking for the owner's window keeps a
// window of an earlier process, which the server may not have taken away
// yet, from being taken for it.
std::string FindWindow(const std::string& display, const std::string& title, pid_t pid);

// Waits until no window whose title matches `title` is left: the server
// removes a client's windows only once it has seen the client go.
void WaitForNoWindow(const std::string& display, const std::string& title, int timeoutMs = 15000,
                     std::source_location where = std::source_location::current());

// Waits until process `owner` has a mapped window titled to match `title`
// (after a change of the title, say) and returns its id.
std::string WaitForTitle(const std::string& display, const std::string& title, const testsupport::RunningProcess& owner,
                         int timeoutMs = 15000, std::source_location where = std::source_location::current());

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

// Waits until process `owner` has a mapped window titled to match `title`
// whose screenshot satisfies `ok` (it shows the first frame, say), and
// returns its id. The window is looked up again for every screenshot: SDL
// may replace the window it made first with another one when it sets up its
// renderer, and the first may still be found before it goes.
std::string WaitForWindowShowing(const std::string& display, const std::string& title,
                                 const testsupport::RunningProcess& owner, std::string_view what,
                                 const std::function<bool(const Image&)>& ok, int timeoutMs = 15000,
                                 std::source_location where = std::source_location::current());

// Takes screenshots of `window` until one satisfies `ok` and returns it.
Image WaitForScreen(const std::string& display, const std::string& window, const testsupport::RunningProcess& owner,
                    std::string_view what, const std::function<bool(const Image&)>& ok, int timeoutMs = 15000,
                    std::source_location where = std::source_location::current());

// Every wait above fails the test where it was called and stops it when
// its time runs out, or at once when `owner` ends first, saying what it
// waited for and what it saw last (tests/support/wait.h).

}  // namespace e2e
