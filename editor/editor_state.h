// The editor's whole state for one run, in one plain record: the missions,
// the mouse sample, the last key, the outcome of the last save, the graphic
// assets, the undo history, the set as last saved and the question shown
// over the picture. The program owns one; tests make their own.
#pragma once

#include <cstdint>

#include "editor/block_sprites.h"
#include "editor/graphics.h"
#include "editor/missions.h"
#include "editor/question.h"
#include "editor/undo.h"

namespace editor {

// The mouse as HandleMouse last read it; all 0 before the first reading.
struct MouseSample {
    int16_t x;
    int16_t y;
    uint8_t buttons;  // bit 0 left, bit 1 right, bit 2 middle
};

// What the question shown over the picture is for.
enum class Asking : uint8_t {
    kNothing,
    kClose,               // the window's close button with unsaved changes
    kOverwrite,           // a save over a MISSION.MLX changed on disk
    kOverwriteThenClose,  // the same, for the close question's Save
    kKeys,                // the keys, shown by F1
    kRecovery,            // at the start: a recovery file to open, keep or delete
};

// A key without a character comes as two codes, 0 and its scan code; the
// scan code goes where its 0 went.
struct KeyPair {
    bool scanDue;     // the last code read was such a 0
    bool firstTaken;  // a question (or the keys shown) took that 0
};

struct EditorState {
    missions::MissionSet set;
    MouseSample mouse;
    uint8_t lastKey;
    // The error number of the last save when it failed; 0 when no save has
    // failed since the last one that succeeded.
    uint8_t saveError;
    // MISSION.MLX could be opened only for reading: the title says
    // "[read-only]", and a save that it refuses says so in the picture.
    // A save that succeeds clears it.
    bool readOnly;
    blockfile::BlockSet blocks;
    PaletteBuffer palette;
    // The steps that undo and redo walk, and the mouse stroke being made.
    UndoHistory history;
    Stroke stroke;
    // The mission file as the set was last loaded or saved: the set has
    // unsaved changes while a save would write other bytes.
    missions::MissionFileImage saved;
    // MISSION.MLX on the disk as the editor last read or wrote it.
    FileStamp stamp;
    // The question over the picture, what it is for, and the window's
    // close that an answer asked for (the main loop then ends).
    Question question;
    Asking asking;
    bool closing;
    // The answer to the recovery file's offer, until the run acts on it
    // (editor/keep_unsaved.h); kNone otherwise.
    Answer recoveryAnswer;
    KeyPair keyPair;
};

// True while a save would write other bytes than the last load or save.
bool HasUnsavedChanges(const EditorState& state);
// Takes the set as it stands as the saved one, and MISSION.MLX as it is now
// on the disk as the file it was read from or written to.
void MarkSaved(EditorState& state);
// Saves the set (SaveMissions), keeps the result as the save error (0 when
// it succeeded) and, after a save that succeeded, takes the set as the saved
// one. Returns the result.
int SaveAndMark(EditorState& state);

// True when MISSION.MLX is a regular file that is not the one the editor
// last read or wrote (another program wrote it, or put another file there).
bool ChangedOnDisk(const EditorState& state);

}  // namespace editor
