// Waiting in tests for a state that another process brings about.
//
// Every time limit of the tests passes through ScaledMs: the environment
// variable MT_TEST_TIME_SCALE (a positive number, 1 when unset) multiplies
// them all, so that a slow or busy machine can give every wait more time
// without a test changing.
//
// WaitFor polls for the state a test needs rather than sleeping a fixed
// time. When the time runs out the test fails at the line of the call with
// what it waited for and what it saw last, and stops there: WaitFor throws
// WaitTimedOut, which the test framework reports and which ends the test
// also from inside a helper or SetUp, so that no later step goes on with a
// screenshot, window or file that never came.
#pragma once

#include <functional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

namespace testsupport {

// The factor from MT_TEST_TIME_SCALE; 1 when it is unset. A value that is
// not a positive number stops the test program with a message.
double TimeScale();

// `ms` milliseconds times the time scale.
int ScaledMs(int ms);

// Thrown by WaitFor after it has recorded the failure.
struct WaitTimedOut : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Thrown by a probe that sees the state can no longer come (the process
// that was to bring it has ended): WaitFor then fails at once, with this as
// what it saw.
struct NeverComing : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What a probe reports on each poll: true once the state has come. It may
// write what it saw into `seen` (a window's title, a screenshot's size, a
// process's exit) for the failure message.
using Probe = std::function<bool(std::string& seen)>;

// Polls `probe` (first at once, then every few milliseconds, at most every
// `pollMs`) until it reports the state, for at most ScaledMs(timeoutMs).
// On time-out: a failure "Waited N s for <what>; last seen: <seen>" at
// `where`, then WaitTimedOut; the same at once when the probe throws
// NeverComing.
void WaitFor(std::string_view what, const Probe& probe, int timeoutMs,
             std::source_location where = std::source_location::current(), int pollMs = 50);

// The same without the failure: true when the state came in time.
bool PollUntil(const Probe& probe, int timeoutMs, int pollMs = 50);

}  // namespace testsupport
