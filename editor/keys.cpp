#include "editor/keys.h"

#include <array>

#include "display/keyboard.h"
#include "editor/mouse_edit.h"
#include "editor/questions.h"

namespace editor {

namespace {

enum class Change {
    kLowerAbove,  // - 1, only while the field is above `bound`
    kRaiseBelow,  // + 1, only while the field is below `bound`
    kToggle,      // 1 from 0, else 0
    kLowerWrap,   // - 1, 8-bit wrapping
    kRaiseWrap,   // + 1, 8-bit wrapping
    kPrevious,    // the previous mission, from the first to the last
    kNext,        // the next mission, from the last to the first
    kFewer,       // one mission less, at least one
    kMore,        // one mission more, at most 100
    kSave,
};

struct KeyCommand {
    uint8_t code;  // letters in upper case; lower case is folded onto them
    Change change;
    uint8_t missions::MissionRecord::*field;
    uint8_t bound;
};

using M = missions::MissionRecord;

constexpr std::array kCommands = {
    KeyCommand{'Q', Change::kLowerAbove, &M::width, 6},
    KeyCommand{'W', Change::kRaiseBelow, &M::width, 14},
    KeyCommand{'A', Change::kLowerAbove, &M::height, 20},
    KeyCommand{'S', Change::kRaiseBelow, &M::height, 30},
    KeyCommand{'B', Change::kToggle, &M::bombs, 0},
    KeyCommand{'X', Change::kToggle, &M::extended, 0},
    KeyCommand{'-', Change::kLowerWrap, &M::countdown, 0},
    KeyCommand{'+', Change::kRaiseWrap, &M::countdown, 0},
    KeyCommand{'E', Change::kLowerWrap, &M::singleCount, 0},
    KeyCommand{'R', Change::kRaiseWrap, &M::singleCount, 0},
    KeyCommand{'D', Change::kLowerWrap, &M::doubleCount, 0},
    KeyCommand{'F', Change::kRaiseWrap, &M::doubleCount, 0},
    KeyCommand{'C', Change::kLowerWrap, &M::tripleCount, 0},
    KeyCommand{'V', Change::kRaiseWrap, &M::tripleCount, 0},
    KeyCommand{'T', Change::kLowerWrap, &M::morlixCount, 0},
    KeyCommand{'Y', Change::kRaiseWrap, &M::morlixCount, 0},
    KeyCommand{'O', Change::kLowerAbove, &M::speed, 1},
    KeyCommand{'P', Change::kRaiseBelow, &M::speed, 9},
    KeyCommand{'K', Change::kLowerAbove, &M::preview, 0},
    KeyCommand{'L', Change::kRaiseBelow, &M::preview, 4},
    KeyCommand{'<', Change::kPrevious, nullptr, 0},
    KeyCommand{',', Change::kPrevious, nullptr, 0},
    KeyCommand{'>', Change::kNext, nullptr, 0},
    KeyCommand{'.', Change::kNext, nullptr, 0},
    KeyCommand{'[', Change::kFewer, nullptr, 0},
    KeyCommand{'{', Change::kFewer, nullptr, 0},
    KeyCommand{']', Change::kMore, nullptr, 0},
    KeyCommand{'}', Change::kMore, nullptr, 0},
    KeyCommand{'Z', Change::kSave, nullptr, 0},
    KeyCommand{19, Change::kSave, nullptr, 0},  // Ctrl+S
};

const KeyCommand* FindCommand(uint8_t code) {
    if (code >= 'a' && code <= 'z') code = static_cast<uint8_t>(code - 'a' + 'A');
    for (const KeyCommand& command : kCommands) {
        if (command.code == code) return &command;
    }
    return nullptr;
}

constexpr uint8_t kUndoKey = 26;  // Ctrl+Z, or Alt+[ as a scan code
constexpr uint8_t kRedoKey = 25;  // Ctrl+Y (and Ctrl+Shift+Z), or Alt+P as a scan code
constexpr uint8_t kF1Scan = 59;   // the scan code of F1, which shows the keys

void RunCommand(EditorState& state, const KeyCommand* command) {
    missions::MissionSet& set = state.set;
    switch (command->change) {
        case Change::kLowerAbove: {
            uint8_t& value = missions::CurrentMission(set).*command->field;
            if (value > command->bound) --value;
            break;
        }
        case Change::kRaiseBelow: {
            uint8_t& value = missions::CurrentMission(set).*command->field;
            if (value < command->bound) ++value;
            break;
        }
        case Change::kToggle: {
            uint8_t& value = missions::CurrentMission(set).*command->field;
            value = value == 0 ? 1 : 0;
            break;
        }
        case Change::kLowerWrap:
            --(missions::CurrentMission(set).*command->field);
            break;
        case Change::kRaiseWrap:
            ++(missions::CurrentMission(set).*command->field);
            break;
        case Change::kPrevious:
            set.current = set.current > 0 ? set.current - 1 : set.count - 1;
            break;
        case Change::kNext:
            set.current = set.current < set.count - 1 ? set.current + 1 : 0;
            break;
        case Change::kFewer:
            if (set.count > 1) --set.count;
            if (set.current >= set.count) set.current = set.count - 1;
            break;
        case Change::kMore:
            if (set.count < missions::kMaxMissions) ++set.count;
            break;
        case Change::kSave:
            RequestSave(state);
            break;
    }
}

}  // namespace

void RunKeyCommand(EditorState& state, uint8_t code) {
    if (code == kUndoKey) {
        Undo(state.history, state.set);
        return;
    }
    if (code == kRedoKey) {
        Redo(state.history, state.set);
        return;
    }
    const KeyCommand* command = FindCommand(code);
    if (command == nullptr) return;
    const UndoStep step = BeginStep(state.set);
    RunCommand(state, command);
    RecordStep(state.history, FinishStep(step, state.set));
}

void HandleKey(EditorState& state) {
    if (!display::KeyPressed()) return;
    const uint8_t code = display::ReadKey();
    KeyPair& pair = state.keyPair;
    const bool scanCode = pair.scanDue;
    pair.scanDue = !scanCode && code == 0;
    // A key ends the mouse stroke being made: its step comes first.
    EndStroke(state);
    // While a question is shown every key is its; a scan code follows its
    // 0, also when that 0 took the question away.
    const bool toQuestion = Showing(state.question);
    const bool followsTakenZero = scanCode && pair.firstTaken;
    if (!scanCode) pair.firstTaken = toQuestion;
    if (toQuestion) {
        QuestionKey(state, code, scanCode);
        return;
    }
    if (followsTakenZero) return;
    state.lastKey = code;
    if (scanCode && code == kF1Scan) {
        ShowKeys(state);
        return;
    }
    RunKeyCommand(state, code);
}

}  // namespace editor
