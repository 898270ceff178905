// The exit code with which the display layer itself ends a program.
#pragma once

namespace display {

// No display to open the window on, or the display was lost.
inline constexpr int kExitNoDisplay = 7;

}  // namespace display
