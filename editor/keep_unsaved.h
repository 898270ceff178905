// What a run does with its recovery file (editor/recovery.h): at the start
// it names the newest one it finds, while changes are unsaved it brings its
// own up to date at most kAutosaveMs after a change, and whenever it ends it
// keeps what is unsaved there. A save, or undoing back to the saved
// missions, removes the file that the run wrote.
#pragma once

#include <cstdint>

#include "editor/editor_state.h"
#include "editor/recovery.h"
#include "formats/mission_set.h"

namespace editor {

inline constexpr int64_t kAutosaveMs = 30000;

struct RunRecovery {
    recovery::Places places;
    recovery::Kept kept;                 // the file this run wrote
    missions::MissionFileImage written;  // what that file holds
    int64_t behindSince;                 // the clock when the file fell behind the set; -1: it has not
    bool lost;                           // the end step could keep the changes nowhere
    rt::PathText offered;                // the recovery file offered at the start
};

// Starts the run's recovery in the editor's folder (the current one), with
// the places taken from the environment now.
void StartRecovery(RunRecovery& recovery);

// Names the folder's newest recovery file on the console, if there is one,
// and says so when it holds fewer missions than `fileMissions` (those of
// MISSION.MLX, -1 without one).
void NoticeRecoveryFile(const RunRecovery& recovery, int fileMissions);

// At the start, before the first pass: offers the folder's newest recovery
// file in the picture (editor/questions.h), when it holds missions.
void OfferRecoveryFile(RunRecovery& recovery, EditorState& state, int fileMissions);

// Carries out the offer's answer (state.recoveryAnswer) once it is given:
// Open makes the file's missions the set (unsaved, so the title shows the
// mark) and the file the run's own recovery file, which a save then
// removes; Delete removes it; Keep leaves it.
void AnswerRecoveryOffer(RunRecovery& recovery, EditorState& state);

// One pass of autosave at the clock's `nowMs`.
void AutosaveStep(RunRecovery& recovery, const EditorState& state, int64_t nowMs);

// The end step's work for a run with unsaved changes: `image` (the set as
// a save would write it, made ready beforehand) goes to the recovery file
// (not written again when it holds it already) and the console says where,
// or that the changes are lost (then `lost` is set). `saved` is the set as
// last read or written. Async-signal-safe.
void KeepChanges(RunRecovery& recovery, const missions::MissionFileImage& image,
                 const missions::MissionFileImage& saved);

}  // namespace editor
