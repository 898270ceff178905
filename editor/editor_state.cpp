#include "editor/editor_state.h"

namespace editor {

bool HasUnsavedChanges(const EditorState& state) {
    // Held beside the function: the image is too large for the stack of a
    // call made every frame, and the editor is single-threaded.
    static MissionFileImage now;
    EncodeMissionFile(state.set, now);
    return !(now == state.saved);
}

void MarkSaved(EditorState& state) { EncodeMissionFile(state.set, state.saved); }

}  // namespace editor
