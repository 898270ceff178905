// The editor's one screen and the mouse editing.
//
// Every pass draws a complete frame: the current mission's playfield in a
// thin frame at the top left, its settings as text to the right, the row of
// the 16 block kinds with a marker over the selected one, and the pointer on
// top. Then the mouse is read once: the left button paints the selected
// block into the cell under the pointer, the right button empties it, and
// any button on the block row selects a block kind.
#pragma once

#include <cstdint>

#include "editor/editor_state.h"
#include "runtime/text_out.h"

namespace editor {

constexpr uint8_t kTextColour = 3;

// Places on the screen, in canvas pixels.
constexpr int kCellOrigin = 8;   // cell (0, 0) has its top-left pixel at (8, 8)
constexpr int kFrameOrigin = 6;  // the frame's top-left corner
constexpr int kTextX = 128;      // the settings column
constexpr int kBlockRowX = 128;  // block kind 1
constexpr int kBlockRowY = 184;
constexpr int kMarkerY = 182;
constexpr int kSaveFailedY = 168;

// Draws the panel and the pointer, waits for the retrace, presents the
// canvas and clears it for the next frame.
void ComposeFrame(const EditorState& state);

// The playfield with its frame, the settings, the block row and the marker.
void DrawEditorPanel(const EditorState& state, const MissionRecord& mission);

// The pointer sprite at the mouse sample.
void DrawPointer(const EditorState& state);

// Reads the mouse into the sample.
void PollMouse(EditorState& state);

// Reads the mouse and applies the sample.
void HandleMouse(EditorState& state);

// Applies the mouse sample to the current mission or to selectedBlock.
void ApplyMouse(EditorState& state);

// True when x1 <= px <= x2 and y1 <= py <= y2.
bool InRect(int32_t px, int32_t py, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

}  // namespace editor
