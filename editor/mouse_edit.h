// The mouse editing: once per pass the mouse is read; the left button
// paints the selected block into the playfield cell under the pointer, the
// right button empties it, and any button on the block row selects a block
// kind.
#pragma once

#include <cstdint>

#include "editor/editor_state.h"

namespace editor {

// Reads the mouse into the sample.
void PollMouse(EditorState& state);

// Reads the mouse and applies the sample; what the buttons change from the
// first changed cell until all buttons are up is one undo step. While a
// question is shown the sample goes to it instead, and after one the
// buttons edit nothing until they are up (editor/questions.h).
void HandleMouse(EditorState& state);

// Records the stroke being made, if any, as a step.
void EndStroke(EditorState& state);

// Applies the mouse sample to the current mission or to selectedBlock.
void ApplyMouse(EditorState& state);

// True when x1 <= px <= x2 and y1 <= py <= y2.
bool InRect(int32_t px, int32_t py, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

}  // namespace editor
