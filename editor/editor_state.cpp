#include "editor/editor_state.h"

#include "editor/missions.h"

namespace editor {

bool HasUnsavedChanges(const EditorState& state) {
    // Held beside the function: the image is too large for the stack of a
    // call made every frame, and the editor is single-threaded.
    static missions::MissionFileImage now;
    missions::EncodeMissionFile(state.set, now);
    return !(now == state.saved);
}

void MarkSaved(EditorState& state) {
    missions::EncodeMissionFile(state.set, state.saved);
    state.stamp = StampOf(missions::kMissionFileName);
}

int SaveAndMark(EditorState& state) {
    const int result = SaveMissions(state.set);
    state.saveError = static_cast<uint8_t>(result);
    if (result == 0) {
        MarkSaved(state);
        state.readOnly = false;
    }
    return result;
}

bool ChangedOnDisk(const EditorState& state) {
    const FileStamp now = StampOf(missions::kMissionFileName);
    return now.regular && !(now == state.stamp);
}

}  // namespace editor
