// The exit code of a program whose platform layer finds no display, or
// loses it: the display's own, whatever program runs on it.
#pragma once

namespace display {

constexpr int kExitNoDisplay = 7;

}  // namespace display
