#include "editor/undo.h"

#include <algorithm>

namespace editor {

namespace {

bool SameMission(const missions::MissionRecord& a, const missions::MissionRecord& b) {
    return missions::HeaderBytes(a) == missions::HeaderBytes(b) && a.cells == b.cells;
}

UndoStep& StepAt(UndoHistory& history, int index) { return history.steps[(history.oldest + index) % kUndoSteps]; }

void MakeCurrent(missions::MissionSet& set, uint8_t mission) {
    set.current = static_cast<uint8_t>(std::min<int>(mission, set.count - 1));
}

}  // namespace

void ClearHistory(UndoHistory& history) {
    history.oldest = 0;
    history.undoable = 0;
    history.redoable = 0;
}

void RecordStep(UndoHistory& history, const UndoStep& step) {
    if (step.countBefore == step.countAfter && SameMission(step.before, step.after)) return;
    history.redoable = 0;
    if (history.undoable == kUndoSteps) {
        history.oldest = (history.oldest + 1) % kUndoSteps;
        --history.undoable;
    }
    StepAt(history, history.undoable) = step;
    ++history.undoable;
}

bool Undo(UndoHistory& history, missions::MissionSet& set) {
    if (history.undoable == 0) return false;
    --history.undoable;
    ++history.redoable;
    const UndoStep& step = StepAt(history, history.undoable);
    set.missions[step.mission] = step.before;
    set.count = step.countBefore;
    MakeCurrent(set, step.mission);
    return true;
}

bool Redo(UndoHistory& history, missions::MissionSet& set) {
    if (history.redoable == 0) return false;
    const UndoStep& step = StepAt(history, history.undoable);
    ++history.undoable;
    --history.redoable;
    set.missions[step.mission] = step.after;
    set.count = step.countAfter;
    MakeCurrent(set, step.mission);
    return true;
}

UndoStep BeginStep(const missions::MissionSet& set) {
    UndoStep step{};
    step.mission = set.current;
    step.before = missions::CurrentMission(set);
    step.countBefore = set.count;
    return step;
}

UndoStep FinishStep(UndoStep step, const missions::MissionSet& set) {
    step.after = set.missions[step.mission];
    step.countAfter = set.count;
    // A change of the count changes the last mission of the larger set.
    if (step.countAfter != step.countBefore) {
        step.mission = static_cast<uint8_t>(std::max(step.countBefore, step.countAfter) - 1);
        step.before = set.missions[step.mission];
        step.after = step.before;
    }
    return step;
}

}  // namespace editor
