// Undo and redo of the changes to the mission set.
//
// A step is one key command that changed the set (a setting of a mission,
// or the number of missions) or one mouse stroke: everything the buttons
// changed from the frame in which they first painted or erased a cell until
// all of them were up. A step changes one mission and may change the count,
// so it is kept as that mission before and after, and the count before and
// after. The newest kUndoSteps steps are kept; a new step drops what could
// be redone.
#pragma once

#include <array>
#include <cstdint>

#include "editor/missions.h"

namespace editor {

constexpr int kUndoSteps = 1000;

struct UndoStep {
    missions::MissionRecord before;
    missions::MissionRecord after;
    uint8_t mission;  // the slot the step changed
    uint8_t countBefore;
    uint8_t countAfter;
};

struct UndoHistory {
    std::array<UndoStep, kUndoSteps> steps;
    int oldest;    // place of the oldest kept step
    int undoable;  // steps that can be undone, oldest first from `oldest`
    int redoable;  // steps after those that can be redone
};

// A mouse stroke being made: its step as BeginStep made it when the stroke
// began.
struct Stroke {
    bool open;
    UndoStep step;
};

// Forgets every step.
void ClearHistory(UndoHistory& history);

// Records a step unless it changed nothing; drops the redoable steps.
void RecordStep(UndoHistory& history, const UndoStep& step);

// Puts the set back as before the newest undoable step, or does the next
// redoable step again; the step's mission becomes the current one. False
// when there is nothing to undo or redo.
bool Undo(UndoHistory& history, missions::MissionSet& set);
bool Redo(UndoHistory& history, missions::MissionSet& set);

// The step so far for a change of the current mission: the mission and the
// count now, as `before`; FinishStep fills in `after` from the set.
UndoStep BeginStep(const missions::MissionSet& set);
UndoStep FinishStep(UndoStep step, const missions::MissionSet& set);

}  // namespace editor
