#include "display/break_signal.h"

#include <csignal>

namespace display {
namespace {

volatile std::sig_atomic_t g_sigintSeen = 0;

struct BreakSignal {
    bool installed;
    struct sigaction previous;
};

BreakSignal g_breakSignal{};

void OnSigint(int) { g_sigintSeen = 1; }

}  // namespace

void StartBreakSignal() {
    if (g_breakSignal.installed) return;
    g_sigintSeen = 0;
    struct sigaction action {};
    action.sa_handler = OnSigint;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a sleep ends early, which is harmless
    if (::sigaction(SIGINT, &action, &g_breakSignal.previous) == 0) g_breakSignal.installed = true;
}

void StopBreakSignal() {
    if (!g_breakSignal.installed) return;
    ::sigaction(SIGINT, &g_breakSignal.previous, nullptr);
    g_breakSignal.installed = false;
}

bool TakeBreakSignal() {
    if (g_sigintSeen == 0) return false;
    g_sigintSeen = 0;
    return true;
}

}  // namespace display
