#include "editor/questions.h"

#include <array>
#include <charconv>
#include <initializer_list>
#include <span>
#include <string_view>

#include "editor/mouse_edit.h"
#include "editor/prepared_recovery.h"

namespace editor {

namespace {

constexpr std::array<std::string_view, 2> kCloseLines = {
    "Save the changes to MISSION.MLX",
    "before closing?",
};
constexpr std::array kCloseChoices = {
    Choice{'S', "S Save", Answer::kSave},
    Choice{'D', "D Don't save", Answer::kDontSave},
    Choice{kEscapeKey, "Esc Cancel", Answer::kCancel},
    Choice{kEnterKey, "", Answer::kSave},
};

constexpr std::array<std::string_view, 3> kChangedLines = {
    "MISSION.MLX was changed on disk",
    "since the editor read or saved it.",
    "Overwrite it with these missions?",
};
constexpr std::array kChangedChoices = {
    Choice{'O', "O Overwrite", Answer::kOverwrite},
    Choice{kEscapeKey, "Esc Cancel", Answer::kCancel},
};

constexpr std::array<std::string_view, 21> kKeysLines = {
    "Keys (any key or click closes this)",
    "",
    "Q W  width        A S  height",
    "B    bombs        X    extended",
    "- +  countdown    E R  single",
    "D F  double       C V  triple",
    "T Y  morlix       O P  speed",
    "K L  preview      < >  mission",
    "[ ]  one mission less, one more",
    "",
    "Z, Ctrl+S         save MISSION.MLX",
    "Ctrl+Z            undo",
    "Ctrl+Y            redo",
    "Ctrl+Shift+Z      redo",
    "Escape            end (changes kept)",
    "Alt+Enter         full screen",
    "F1                these keys",
    "",
    "Left button       put the block",
    "Right button      empty the cell",
    "Any button on row choose a block",
};

constexpr std::array kRecoveryChoices = {
    Choice{'O', "O Open", Answer::kOpen},
    Choice{'K', "K Keep it", Answer::kKeep},
    Choice{'D', "D Delete", Answer::kDelete},
    Choice{kEscapeKey, "", Answer::kKeep},
};

// The offer's lines, made when it is asked.
constexpr size_t kOfferWidth = 40;
constexpr size_t kOfferLines = 5;

struct Offer {
    std::array<std::array<char, kOfferWidth>, kOfferLines> chars;
    std::array<std::string_view, kOfferLines> lines;
    QuestionText text;
};

Offer g_offer{};

// Line `i` of the offer: the parts joined, cut at the line's room.
void SetOfferLine(size_t i, std::initializer_list<std::string_view> parts) {
    std::array<char, kOfferWidth>& chars = g_offer.chars[i];
    size_t size = 0;
    for (std::string_view part : parts) size += part.copy(chars.data() + size, chars.size() - size);
    g_offer.lines[i] = std::string_view(chars.data(), size);
}

std::string_view Number(int n, std::array<char, 12>& room) {
    const auto [end, ec] = std::to_chars(room.data(), room.data() + room.size(), n);
    return ec == std::errc{} ? std::string_view(room.data(), static_cast<size_t>(end - room.data())) : "";
}

}  // namespace

const QuestionText kCloseQuestion{kCloseLines, kCloseChoices, Answer::kNone};
const QuestionText kChangedOnDiskQuestion{kChangedLines, kChangedChoices, Answer::kNone};
const QuestionText kKeysShown{kKeysLines, {}, Answer::kDismiss, Align::kLeft};

namespace {

// The recovery bytes are ready before any question is shown, so that a stop
// while it is shown, even from a signal handler, only writes them.
void Show(EditorState& state, const QuestionText& text, Asking asking) {
    EndStroke(state);
    PrepareRecovery(state);
    Ask(state.question, text, state.mouse.buttons);
    state.asking = asking;
}

// Saves, first asking when MISSION.MLX changed on disk; `thenClose` closes
// the window after a save that succeeded.
void Save(EditorState& state, bool thenClose) {
    if (ChangedOnDisk(state)) {
        Show(state, kChangedOnDiskQuestion, thenClose ? Asking::kOverwriteThenClose : Asking::kOverwrite);
        return;
    }
    if (SaveAndMark(state) == 0 && thenClose) state.closing = true;
}

void SaveAndStay(EditorState& state) { Save(state, false); }
void SaveAndClose(EditorState& state) { Save(state, true); }
void Overwrite(EditorState& state) { SaveAndMark(state); }
void OverwriteAndClose(EditorState& state) {
    if (SaveAndMark(state) == 0) state.closing = true;
}
void Close(EditorState& state) { state.closing = true; }

// What each answer does; an answer without a row (Cancel, the keys taken
// away) only takes the question away.
struct Reply {
    Asking asking;
    Answer answer;
    void (*act)(EditorState&);
};

constexpr std::array kReplies = {
    Reply{Asking::kClose, Answer::kSave, SaveAndClose},
    Reply{Asking::kClose, Answer::kDontSave, Close},
    Reply{Asking::kOverwrite, Answer::kOverwrite, Overwrite},
    Reply{Asking::kOverwriteThenClose, Answer::kOverwrite, OverwriteAndClose},
    Reply{Asking::kRecovery, Answer::kOpen, [](EditorState& s) { s.recoveryAnswer = Answer::kOpen; }},
    Reply{Asking::kRecovery, Answer::kKeep, [](EditorState& s) { s.recoveryAnswer = Answer::kKeep; }},
    Reply{Asking::kRecovery, Answer::kDelete, [](EditorState& s) { s.recoveryAnswer = Answer::kDelete; }},
};

void CarryOut(EditorState& state, Answer answer) {
    if (answer == Answer::kNone) return;
    const Asking asking = state.asking;
    state.asking = Asking::kNothing;
    for (const Reply& reply : kReplies) {
        if (reply.asking == asking && reply.answer == answer) reply.act(state);
    }
}

}  // namespace

void AskToClose(EditorState& state) {
    if (state.asking == Asking::kClose) return;
    if (!HasUnsavedChanges(state)) {
        Withdraw(state.question);
        state.asking = Asking::kNothing;
        state.closing = true;
        return;
    }
    Show(state, kCloseQuestion, Asking::kClose);
}

void RequestSave(EditorState& state) { SaveAndStay(state); }

void OfferRecovery(EditorState& state, std::string_view name, int missions, int fileMissions) {
    std::array<char, 12> count{};
    std::array<char, 12> fileCount{};
    size_t n = 0;
    SetOfferLine(n++, {"Missions that were not saved are in"});
    SetOfferLine(n++, {name, ":"});
    if (fileMissions < 0) {
        SetOfferLine(
            n++, {Number(missions, count), missions == 1 ? " mission; no MISSION.MLX." : " missions; no MISSION.MLX."});
    } else {
        SetOfferLine(
            n++, {Number(missions, count), missions == 1 ? " mission; MISSION.MLX has " : " missions; MISSION.MLX has ",
                  Number(fileMissions, fileCount), "."});
    }
    if (fileMissions > missions) {
        // A save of them replaces a file that holds more.
        SetOfferLine(n++, {"Saving them drops the other ", Number(fileMissions - missions, fileCount), "."});
    }
    SetOfferLine(n++, {"Open them in place of MISSION.MLX?"});
    g_offer.text =
        QuestionText{std::span<const std::string_view>(g_offer.lines.data(), n), kRecoveryChoices, Answer::kNone};
    state.recoveryAnswer = Answer::kNone;
    Show(state, g_offer.text, Asking::kRecovery);
}

void ShowKeys(EditorState& state) { Show(state, kKeysShown, Asking::kKeys); }

void QuestionKey(EditorState& state, uint8_t code, bool scanCode) {
    CarryOut(state, AnswerKey(state.question, code, scanCode));
}

bool QuestionTakesMouse(EditorState& state) {
    const MouseSample& mouse = state.mouse;
    if (Showing(state.question)) {
        CarryOut(state, AnswerMouse(state.question, mouse.x, mouse.y, mouse.buttons));
        return true;
    }
    return !MouseFree(state.question, mouse.buttons);
}

}  // namespace editor
