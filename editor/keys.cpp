#include "editor/keys.h"

#include <array>

#include "display/keyboard.h"
#include "editor/mouse_edit.h"

namespace editor {

namespace {

enum class Change {
    LowerAbove,  // - 1, only while the field is above `bound`
    RaiseBelow,  // + 1, only while the field is below `bound`
    Toggle,      // 1 from 0, else 0
    LowerWrap,   // - 1, 8-bit wrapping
    RaiseWrap,   // + 1, 8-bit wrapping
    Previous,    // the previous mission, from the first to the last
    Next,        // the next mission, from the last to the first
    Fewer,       // one mission less, at least one
    More,        // one mission more, at most 100
    Save,
};

struct KeyCommand {
    uint8_t code;  // letters in upper case; lower case is folded onto them
    Change change;
    uint8_t missions::MissionRecord::*field;
    uint8_t bound;
};

using M = missions::MissionRecord;

constexpr std::array kCommands = {
    KeyCommand{'Q', Change::LowerAbove, &M::width, 6},
    KeyCommand{'W', Change::RaiseBelow, &M::width, 14},
    KeyCommand{'A', Change::LowerAbove, &M::height, 20},
    KeyCommand{'S', Change::RaiseBelow, &M::height, 30},
    KeyCommand{'B', Change::Toggle, &M::bombs, 0},
    KeyCommand{'X', Change::Toggle, &M::extended, 0},
    KeyCommand{'-', Change::LowerWrap, &M::countdown, 0},
    KeyCommand{'+', Change::RaiseWrap, &M::countdown, 0},
    KeyCommand{'E', Change::LowerWrap, &M::singleCount, 0},
    KeyCommand{'R', Change::RaiseWrap, &M::singleCount, 0},
    KeyCommand{'D', Change::LowerWrap, &M::doubleCount, 0},
    KeyCommand{'F', Change::RaiseWrap, &M::doubleCount, 0},
    KeyCommand{'C', Change::LowerWrap, &M::tripleCount, 0},
    KeyCommand{'V', Change::RaiseWrap, &M::tripleCount, 0},
    KeyCommand{'T', Change::LowerWrap, &M::morlixCount, 0},
    KeyCommand{'Y', Change::RaiseWrap, &M::morlixCount, 0},
    KeyCommand{'O', Change::LowerAbove, &M::speed, 1},
    KeyCommand{'P', Change::RaiseBelow, &M::speed, 9},
    KeyCommand{'K', Change::LowerAbove, &M::preview, 0},
    KeyCommand{'L', Change::RaiseBelow, &M::preview, 4},
    KeyCommand{'<', Change::Previous, nullptr, 0},
    KeyCommand{',', Change::Previous, nullptr, 0},
    KeyCommand{'>', Change::Next, nullptr, 0},
    KeyCommand{'.', Change::Next, nullptr, 0},
    KeyCommand{'[', Change::Fewer, nullptr, 0},
    KeyCommand{'{', Change::Fewer, nullptr, 0},
    KeyCommand{']', Change::More, nullptr, 0},
    KeyCommand{'}', Change::More, nullptr, 0},
    KeyCommand{'Z', Change::Save, nullptr, 0},
};

const KeyCommand* FindCommand(uint8_t code) {
    if (code >= 'a' && code <= 'z') code = static_cast<uint8_t>(code - 'a' + 'A');
    for (const KeyCommand& command : kCommands) {
        if (command.code == code) return &command;
    }
    return nullptr;
}

constexpr uint8_t kUndoKey = 26;  // Ctrl+Z, or Alt+[ as a scan code
constexpr uint8_t kRedoKey = 25;  // Ctrl+Y, or Alt+P as a scan code

void RunCommand(EditorState& state, const KeyCommand* command) {
    missions::MissionSet& set = state.set;
    switch (command->change) {
        case Change::LowerAbove: {
            uint8_t& value = missions::CurrentMission(set).*command->field;
            if (value > command->bound) --value;
            break;
        }
        case Change::RaiseBelow: {
            uint8_t& value = missions::CurrentMission(set).*command->field;
            if (value < command->bound) ++value;
            break;
        }
        case Change::Toggle: {
            uint8_t& value = missions::CurrentMission(set).*command->field;
            value = value == 0 ? 1 : 0;
            break;
        }
        case Change::LowerWrap:
            --(missions::CurrentMission(set).*command->field);
            break;
        case Change::RaiseWrap:
            ++(missions::CurrentMission(set).*command->field);
            break;
        case Change::Previous:
            set.current = set.current > 0 ? set.current - 1 : set.count - 1;
            break;
        case Change::Next:
            set.current = set.current < set.count - 1 ? set.current + 1 : 0;
            break;
        case Change::Fewer:
            if (set.count > 1) --set.count;
            if (set.current >= set.count) set.current = set.count - 1;
            break;
        case Change::More:
            if (set.count < missions::kMaxMissions) ++set.count;
            break;
        case Change::Save:
            SaveAndMark(state);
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
    state.lastKey = display::ReadKey();
    // A key ends the mouse stroke being made: its step comes first.
    EndStroke(state);
    RunKeyCommand(state, state.lastKey);
}

}  // namespace editor
