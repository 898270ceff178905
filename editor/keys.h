// The keyboard commands: one waiting key per pass changes a setting of the
// current mission, steps between missions, changes their number or saves.
//
// Keys without a character arrive as 0 and then their PC scan code; the scan
// code then works as the character of the same code (cursor left = 75 = "K").
#pragma once

#include <cstdint>

#include "editor/editor_state.h"

namespace editor {

constexpr uint8_t kEscape = 27;

// Reads at most one waiting key into lastKey and carries out its command.
// With no key waiting lastKey keeps its value. While a question is shown
// the key goes to it instead (editor/questions.h) and lastKey keeps its
// value; F1 (0 and scan code 59) shows the keys.
void HandleKey(EditorState& state);

// Carries out the command of one key code; codes without one do nothing.
void RunKeyCommand(EditorState& state, uint8_t code);

}  // namespace editor
