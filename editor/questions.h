// The editor's questions, asked in its picture (editor/question.h), and
// what their answers do: the close question, the question before a save
// over a MISSION.MLX changed on disk, the offer of a recovery file at the
// start, and the keys that F1 shows. While one
// is shown, no key or click reaches the editor's commands; the main loop
// goes on drawing, and signals and Ctrl+Break end the editor as they do
// without it.
#pragma once

#include <cstdint>
#include <string_view>

#include "editor/editor_state.h"
#include "editor/question.h"

namespace editor {

// "Save the changes to MISSION.MLX before closing?": S saves and closes
// (Enter too), D closes without saving, Escape goes back to editing.
extern const QuestionText kCloseQuestion;
// "MISSION.MLX was changed on disk ...": O overwrites it, Escape cancels the
// save.
extern const QuestionText kChangedOnDiskQuestion;
// The keys and the mouse buttons; any key or click takes them away.
extern const QuestionText kKeysShown;

// The window's close button: closes at once without unsaved changes
// (state.closing), else asks the close question. Changes nothing while the
// close question is shown; takes the place of any other question.
void AskToClose(EditorState& state);

// The save key: saves, or first asks when MISSION.MLX changed on disk.
void RequestSave(EditorState& state);

// F1: shows the keys over the picture until the next key or click.
void ShowKeys(EditorState& state);

// At the start, a recovery file of the folder: `name` says where it is (its
// name beside MISSION.MLX, or the state folder), `missions` how many it
// holds, `fileMissions` how many MISSION.MLX holds (-1 without one). O
// opens it, K (and Escape) keeps it for later, D deletes it; the answer
// waits in state.recoveryAnswer for the run to carry it out.
void OfferRecovery(EditorState& state, std::string_view name, int missions, int fileMissions);

// A key while a question is shown: it goes to the question and its answer
// is carried out. `scanCode` marks the second code of a key without a
// character.
void QuestionKey(EditorState& state, uint8_t code, bool scanCode);

// The mouse sample while a question is shown, or just after one: true when
// the question takes it (a click on a choice is carried out), false when
// the mouse may edit.
bool QuestionTakesMouse(EditorState& state);

}  // namespace editor
