// The window layer's clock: the system's monotonic clock.
#include <ctime>

#include "display/clock.h"

namespace display {

int64_t ClockMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

}  // namespace display
