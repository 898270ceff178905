#include "editor/mouse_edit.h"

#include "display/mouse.h"
#include "editor/questions.h"
#include "editor/screen.h"

namespace editor {

void PollMouse(EditorState& state) {
    const display::MouseState reading = display::MouseRead();
    state.mouse.x = reading.x;
    state.mouse.y = reading.y;
    state.mouse.buttons = static_cast<uint8_t>(reading.buttons & 0xFF);
}

void HandleMouse(EditorState& state) {
    PollMouse(state);
    if (QuestionTakesMouse(state)) return;
    Stroke& stroke = state.stroke;
    if (!stroke.open) stroke.step = BeginStep(state.set);
    ApplyMouse(state);
    const missions::MissionRecord& now = missions::CurrentMission(state.set);
    if (!stroke.open && now.cells != stroke.step.before.cells) stroke.open = true;
    if (stroke.open && state.mouse.buttons == 0) EndStroke(state);
}

void EndStroke(EditorState& state) {
    Stroke& stroke = state.stroke;
    if (!stroke.open) return;
    stroke.open = false;
    RecordStep(state.history, FinishStep(stroke.step, state.set));
}

void ApplyMouse(EditorState& state) {
    missions::MissionRecord& mission = missions::CurrentMission(state.set);
    const MouseSample& mouse = state.mouse;
    const int w = mission.width;
    const int h = mission.height;

    if (InRect(mouse.x, mouse.y, kCellOrigin, kCellOrigin, 8 * w + 7, 8 * h + 7)) {
        uint8_t& cell = mission.cells[missions::CellIndex((mouse.x - kCellOrigin) / 8, (mouse.y - kCellOrigin) / 8)];
        if (mouse.buttons & 1) {
            cell = state.set.selectedBlock;
        } else if (mouse.buttons & 2) {
            cell = 0;
        }
    }
    // The block row's area reaches one pixel row below the sprites.
    if (InRect(mouse.x, mouse.y, kBlockRowX, kBlockRowY, kBlockRowX + 8 * blockfile::kBlockKinds - 1, kBlockRowY + 8) &&
        mouse.buttons != 0) {
        state.set.selectedBlock = static_cast<uint8_t>((mouse.x - kBlockRowX) / 8 + 1);
    }
}

bool InRect(int32_t px, int32_t py, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return x1 <= px && px <= x2 && y1 <= py && py <= y2;
}

}  // namespace editor
