// The text screen of the window backend: standard error, so that the
// editor's messages stay apart from the run-time error report on standard
// output.
#include "display/console.h"

#include <unistd.h>
#include <cerrno>

#include "runtime/files.h"
#include "runtime/run_error.h"

namespace display {

void ConsoleWrite(std::string_view text) {
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            rt::RunError(rt::ErrorNumberFor(errno, nullptr));
        }
        if (n == 0) rt::RunError(101);
        data += n;
        left -= static_cast<size_t>(n);
    }
}

}  // namespace display
