#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

double ReadTimeScale() {
    const char* text = std::getenv("MT_TEST_TIME_SCALE");
    if (text == nullptr || *text == '\0') return 1.0;
    char* end = nullptr;
    const double scale = std::strtod(text, &end);
    if (*end != '\0' || !std::isfinite(scale) || scale <= 0) {
        std::fprintf(stderr, "MT_TEST_TIME_SCALE must be a positive number, not \"%s\"\n", text);
        std::exit(2);
    }
    return scale;
}

// Polls until `probe` holds or `deadline` passes; the pause between polls
// grows from 1 ms to `pollMs`, so that a state that comes quickly is seen
// quickly and a long wait costs little.
bool PollUntilDeadline(const Probe& probe, Clock::time_point deadline, int pollMs, std::string& seen) {
    std::chrono::milliseconds pause(1);
    const std::chrono::milliseconds longest(std::max(pollMs, 1));
    for (;;) {
        if (probe(seen)) return true;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return false;
        std::this_thread::sleep_for(std::min(pause, std::chrono::ceil<std::chrono::milliseconds>(deadline - now)));
        pause = std::min(pause * 2, longest);
    }
}

}  // namespace

double TimeScale() {
    static const double scale = ReadTimeScale();
    return scale;
}

int ScaledMs(int ms) { return static_cast<int>(std::lround(ms * TimeScale())); }

void WaitFor(std::string_view what, const Probe& probe, int timeoutMs, std::source_location where, int pollMs) {
    const int limit = ScaledMs(timeoutMs);
    std::string seen;
    std::string verdict;
    try {
        if (PollUntilDeadline(probe, Clock::now() + std::chrono::milliseconds(limit), pollMs, seen)) return;
        char limits[64];
        std::snprintf(limits, sizeof limits, "%.1f s (time scale %g)", limit / 1000.0, TimeScale());
        verdict = "Waited " + std::string(limits) + " for " + std::string(what) +
                  "; last seen: " + (seen.empty() ? "nothing" : seen);
    } catch (const NeverComing& gone) {
        verdict = "Waited for " + std::string(what) + ", which cannot come now: " + gone.what();
    }
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << verdict;
    throw WaitTimedOut("the test stops at the wait that failed (above): " + std::string(what));
}

bool PollUntil(const Probe& probe, int timeoutMs, int pollMs) {
    std::string seen;
    return PollUntilDeadline(probe, Clock::now() + std::chrono::milliseconds(ScaledMs(timeoutMs)), pollMs, seen);
}

}  // namespace testsupport
