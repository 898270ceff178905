#include "editor/prepared_recovery.h"

#include <array>
#include <atomic>
#include <csignal>

namespace editor {

namespace {

// Two images: the one ready and the one being made. `ready` changes only
// once the new image is whole.
struct Prepared {
    std::array<missions::MissionFileImage, 2> images;
    std::array<bool, 2> unsaved;
    volatile std::sig_atomic_t ready = -1;  // the image ready, or -1
};

// Held beside the functions: the images are too large for the stack.
Prepared g_prepared;

}  // namespace

void PrepareRecovery(const EditorState& state) {
    const int spare = g_prepared.ready == 0 ? 1 : 0;
    missions::EncodeMissionFile(state.set, g_prepared.images[spare]);
    g_prepared.unsaved[spare] = !(g_prepared.images[spare] == state.saved);
    // Whole before it is named ready, also for a handler on this thread.
    std::atomic_signal_fence(std::memory_order_release);
    g_prepared.ready = spare;
}

PreparedRecovery ReadyRecovery() {
    const int ready = g_prepared.ready;
    std::atomic_signal_fence(std::memory_order_acquire);
    if (ready < 0) return PreparedRecovery{nullptr, false};
    return PreparedRecovery{&g_prepared.images[ready], g_prepared.unsaved[ready]};
}

void ForgetRecovery() { g_prepared.ready = -1; }

}  // namespace editor
