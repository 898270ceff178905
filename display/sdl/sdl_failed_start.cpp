// A start that failed, told in a message box as well when nobody reads
// standard error (a start from a desktop launcher).
#include <unistd.h>

#include <SDL.h>

#include <array>
#include <string_view>

#include "display/desktop.h"

namespace display {

void ReportFailedStart(std::string_view message) {
    if (::isatty(STDERR_FILENO) != 0) return;
    std::array<char, 1024> text{};
    message.copy(text.data(), text.size() - 1);
    // Without a display there is no box either; the message is on
    // standard error all the same.
    (void)SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "misedit", text.data(), nullptr);
}

}  // namespace display
