// The editor as one run: start-up in a fixed order, the mouse check, the
// frame-paced main loop until Escape, and the end.
#pragma once

#include "editor/editor_state.h"
#include "editor/exit_codes.h"

namespace editor {

// Resets the mouse driver and confines the pointer to the screen. Without a
// driver it switches to text mode, writes "Error: No mouse driver found."
// to the console and returns false: the editor must then end with exit
// code 1.
bool CheckMouse();

// Runs the editor on `state` from start-up to its end and returns the exit
// code for the program to end with: 0 after Escape, 1 without a mouse, 6 for
// a refused mission file. Ctrl+Break and failing file operations end the
// program inside, with 255 and the run-time error number.
int RunEditor(EditorState& state);

// Runs the editor on the program's own state.
int RunEditor();

}  // namespace editor
