// A question asked inside the editor's own 320x200 picture: a framed box
// over the middle of the picture with a few lines of text and a row of
// choices, each written with its key and each also a mouse target. The
// main loop keeps drawing while it is shown; the box only decides which
// answer a key or a click gives. Plain data and free functions with no
// platform, so that every edition of the editor (the window, the web page)
// asks the same way.
//
// A question is a table: its lines, its choices (key, label, answer) and
// the answer of every other key or click (for a box that any key closes).
// A choice with an empty label is a key only (Enter beside S), neither
// drawn nor a target.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace editor {

enum class Answer : uint8_t {
    kNone,  // no answer yet
    kSave,
    kDontSave,
    kCancel,
    kOverwrite,
    kOpen,
    kKeep,
    kDelete,
    kDismiss,
};

constexpr uint8_t kEnterKey = 13;
constexpr uint8_t kEscapeKey = 27;

struct Choice {
    uint8_t key;             // a character code; letters in upper case, lower case is folded onto them
    std::string_view label;  // what the box shows, its key first ("S Save"); empty: a key only
    Answer answer;
};

enum class Align : uint8_t { kCentred, kLeft };

struct QuestionText {
    std::span<const std::string_view> lines;
    std::span<const Choice> choices;
    Answer otherwise;               // the answer of any other key or click; kNone: they do nothing
    Align align = Align::kCentred;  // the lines each centred, or one under the other from the left (a table)
};

constexpr int8_t kNoPress = -2;

// The question being shown, if any, and the mouse as the box last saw it.
struct Question {
    const QuestionText* text;  // nullptr while none is shown
    int8_t pressed;            // the target the buttons went down on: -1 none, kNoPress before any press
    bool buttonsDown;          // a button was down at the last sample
    // After a question: the mouse edits nothing until every button is up,
    // so that the click that answered does not reach the picture below.
    bool holdMouse;
};

// The box's geometry, in canvas pixels. The box is centred on the picture;
// inside its frame, kMargin on every side, the lines one under the other
// (kLinePitch apart, each centred or all from the left), then after kGap the row of choices,
// centred, kChoiceGap apart, each a frame kChoicePadX and kChoicePadY
// around its label.
constexpr int kMargin = 8;
constexpr int kLinePitch = 8;
constexpr int kGap = 8;
constexpr int kChoiceGap = 8;
constexpr int kChoicePadX = 4;
constexpr int kChoicePadY = 3;
constexpr int kMaxChoices = 8;
constexpr int kMaxLines = 22;

// Colours: the box's inside, its frame and text, the frames of the choices.
constexpr uint8_t kBoxColour = 10;
constexpr uint8_t kBoxTextColour = 3;
constexpr uint8_t kChoiceFrameColour = 15;

struct Rect {
    int16_t x;
    int16_t y;
    int16_t width;
    int16_t height;
};

struct QuestionLayout {
    Rect box;
    std::array<int16_t, kMaxLines> lineX;  // where each line starts; the lines from lineY on
    int16_t lineY;
    std::array<Rect, kMaxChoices> targets;         // the drawn choices, in table order
    std::array<int8_t, kMaxChoices> targetChoice;  // each target's place in the choices table
    uint8_t targetCount;
};

QuestionLayout LayOutQuestion(const QuestionText& text);

// Shows `text`; a question already shown gives way to it. `buttons` are the
// mouse buttons now: one already held is no click on a choice.
void Ask(Question& question, const QuestionText& text, uint8_t buttons);
// Takes the question away without an answer; the mouse is held as after one.
void Withdraw(Question& question);
bool Showing(const Question& question);

// A key while the question is shown: the answer it gives (the question is
// then gone and holds the mouse until the buttons are up), or kNone. `scanCode` marks the second code of a key without
// a character, which never matches a choice.
Answer AnswerKey(Question& question, uint8_t code, bool scanCode);

// The mouse while the question is shown: a click (the buttons go down and
// come up again) on a choice gives its answer, elsewhere `otherwise`; the
// question is then gone and holds the mouse until the buttons are up.
Answer AnswerMouse(Question& question, int32_t x, int32_t y, uint8_t buttons);

// While holdMouse: false until every button is up (clearing the hold); true
// when the mouse may edit again.
bool MouseFree(Question& question, uint8_t buttons);

// Draws the box, when a question is shown, on the canvas.
void DrawQuestion(const Question& question);

}  // namespace editor
