// The platform's clock, for what a program does after a while (the editor
// brings its recovery file up to date 30 seconds after a change): whole
// milliseconds that only go forward, from an origin of the platform's
// choosing. The window's clock is the system's monotonic one; the scripted
// platform's stands still until its script moves it on.
#pragma once

#include <cstdint>

namespace display {

int64_t ClockMs();

}  // namespace display
