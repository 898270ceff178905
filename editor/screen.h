// The editor's one screen.
//
// Every pass draws a complete frame: the current mission's playfield in a
// thin frame at the top left, its settings as text to the right, the row of
// the 16 block kinds with a marker over the selected one, and the pointer on
// top. The drawing goes to the canvas (display/canvas.h) and needs no
// platform, so another program can draw a mission the way the editor shows
// it; only ComposeFrame hands the canvas to the display.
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

// Draws the panel, the question shown over it (editor/question.h) and the
// pointer, waits for the retrace, presents the canvas and clears it for the
// next frame.
void ComposeFrame(const EditorState& state);

// The playfield with its frame, the settings, the block row and the marker.
void DrawEditorPanel(const EditorState& state, const missions::MissionRecord& mission);

// The mission's playfield alone in its frame, at the place the panel has it
// (cell (0, 0) at kCellOrigin), drawn with the blocks' sprites.
void DrawPlayfield(const blockfile::BlockSet& blocks, const missions::MissionRecord& mission);

// The pointer sprite at the mouse sample.
void DrawPointer(const EditorState& state);

}  // namespace editor
