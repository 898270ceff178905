// The bytes that a stop keeps as the recovery file, made ready ahead of
// the stop: encoded from the set while the editor runs (after each change
// of a pass and before a question is asked), so that the end step only
// writes them. A signal handler may take them at any moment: the bytes
// being made never overwrite the ones last made ready.
#pragma once

#include "editor/editor_state.h"

namespace editor {

// Encodes the set as a save would write it and makes it the ready bytes,
// with whether they differ from the set as last saved.
void PrepareRecovery(const EditorState& state);

struct PreparedRecovery {
    const missions::MissionFileImage* image;  // nullptr while none is ready
    bool unsaved;                             // it differs from the set as last saved
};

// The bytes last made ready. Async-signal-safe.
PreparedRecovery ReadyRecovery();

// Forgets the ready bytes (a new run starts).
void ForgetRecovery();

}  // namespace editor
