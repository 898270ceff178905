#include "editor/question.h"

#include <algorithm>

#include "display/canvas.h"

namespace editor {

namespace {

constexpr int kGlyph = 8;

int TextWidth(std::string_view text) { return kGlyph * static_cast<int>(text.size()); }

int ChoiceWidth(const Choice& choice) { return TextWidth(choice.label) + 2 * kChoicePadX; }

constexpr int kChoiceHeight = kGlyph + 2 * kChoicePadY;

uint8_t Folded(uint8_t code) { return code >= 'a' && code <= 'z' ? static_cast<uint8_t>(code - 'a' + 'A') : code; }

bool Inside(const Rect& r, int32_t x, int32_t y) {
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// The target under the pointer, or -1.
int8_t TargetAt(const QuestionLayout& layout, int32_t x, int32_t y) {
    for (uint8_t i = 0; i < layout.targetCount; ++i) {
        if (Inside(layout.targets[i], x, y)) return static_cast<int8_t>(i);
    }
    return -1;
}

// The question goes with its answer; the buttons then edit nothing until
// they are up.
Answer Answered(Question& question, Answer answer) {
    if (answer != Answer::kNone) Withdraw(question);
    return answer;
}

void FillRect(const Rect& r, uint8_t colour) {
    for (int y = r.y; y < r.y + r.height; ++y) display::DrawHLine(r.x, static_cast<int16_t>(y), r.width, colour);
}

void FrameRect(const Rect& r, uint8_t colour) {
    display::DrawHLine(r.x, r.y, r.width, colour);
    display::DrawHLine(r.x, static_cast<int16_t>(r.y + r.height - 1), r.width, colour);
    display::DrawVLine(r.x, r.y, r.height, colour);
    display::DrawVLine(static_cast<int16_t>(r.x + r.width - 1), r.y, r.height, colour);
}

}  // namespace

QuestionLayout LayOutQuestion(const QuestionText& text) {
    QuestionLayout layout{};
    const size_t lines = std::min<size_t>(text.lines.size(), kMaxLines);
    int textWidth = 0;
    for (size_t i = 0; i < lines; ++i) textWidth = std::max(textWidth, TextWidth(text.lines[i]));
    int rowWidth = 0;
    for (const Choice& choice : text.choices) {
        if (choice.label.empty() || layout.targetCount == kMaxChoices) continue;
        if (layout.targetCount > 0) rowWidth += kChoiceGap;
        rowWidth += ChoiceWidth(choice);
        layout.targetChoice[layout.targetCount++] = static_cast<int8_t>(&choice - text.choices.data());
    }
    const int inner = std::max(textWidth, rowWidth);
    const int textHeight = static_cast<int>(lines) * kLinePitch;
    int innerHeight = textHeight;
    if (layout.targetCount > 0) innerHeight += (lines > 0 ? kGap : 0) + kChoiceHeight;

    Rect& box = layout.box;
    box.width = static_cast<int16_t>(inner + 2 * kMargin);
    box.height = static_cast<int16_t>(innerHeight + 2 * kMargin);
    box.x = static_cast<int16_t>((display::kScreenWidth - box.width) / 2);
    box.y = static_cast<int16_t>((display::kScreenHeight - box.height) / 2);

    layout.lineY = static_cast<int16_t>(box.y + kMargin);
    for (size_t i = 0; i < lines; ++i) {
        const int indent =
            text.align == Align::kLeft ? kMargin + (inner - textWidth) / 2 : (box.width - TextWidth(text.lines[i])) / 2;
        layout.lineX[i] = static_cast<int16_t>(box.x + indent);
    }
    int x = box.x + (box.width - rowWidth) / 2;
    const int y = box.y + box.height - kMargin - kChoiceHeight;
    for (uint8_t i = 0; i < layout.targetCount; ++i) {
        const Choice& choice = text.choices[static_cast<size_t>(layout.targetChoice[i])];
        layout.targets[i] = Rect{static_cast<int16_t>(x), static_cast<int16_t>(y),
                                 static_cast<int16_t>(ChoiceWidth(choice)), static_cast<int16_t>(kChoiceHeight)};
        x += ChoiceWidth(choice) + kChoiceGap;
    }
    return layout;
}

void Ask(Question& question, const QuestionText& text, uint8_t buttons) {
    question.text = &text;
    question.pressed = kNoPress;
    question.buttonsDown = buttons != 0;
}

void Withdraw(Question& question) {
    question.text = nullptr;
    question.holdMouse = true;
}

bool Showing(const Question& question) { return question.text != nullptr; }

Answer AnswerKey(Question& question, uint8_t code, bool scanCode) {
    if (!Showing(question)) return Answer::kNone;
    const QuestionText& text = *question.text;
    if (!scanCode) {
        for (const Choice& choice : text.choices) {
            if (Folded(code) == choice.key) return Answered(question, choice.answer);
        }
    }
    return Answered(question, text.otherwise);
}

Answer AnswerMouse(Question& question, int32_t x, int32_t y, uint8_t buttons) {
    if (!Showing(question)) return Answer::kNone;
    const bool down = buttons != 0;
    const bool wasDown = question.buttonsDown;
    question.buttonsDown = down;
    if (down == wasDown) return Answer::kNone;
    const QuestionLayout layout = LayOutQuestion(*question.text);
    const int8_t target = TargetAt(layout, x, y);
    if (down) {
        question.pressed = target;
        return Answer::kNone;
    }
    // Up again: on the target it went down on, that choice; a click that
    // began and ended on no choice gives `otherwise`; any other, nothing.
    const int8_t pressed = question.pressed;
    question.pressed = -1;
    Answer answer = Answer::kNone;
    if (target >= 0 && target == pressed) {
        answer = question.text->choices[static_cast<size_t>(layout.targetChoice[static_cast<size_t>(target)])].answer;
    } else if (target < 0 && pressed == -1) {
        answer = question.text->otherwise;
    }
    return Answered(question, answer);
}

bool MouseFree(Question& question, uint8_t buttons) {
    if (!question.holdMouse) return true;
    if (buttons != 0) return false;
    question.holdMouse = false;
    return true;
}

void DrawQuestion(const Question& question) {
    if (!Showing(question)) return;
    const QuestionText& text = *question.text;
    const QuestionLayout layout = LayOutQuestion(text);
    FillRect(layout.box, kBoxColour);
    FrameRect(layout.box, kBoxTextColour);
    const size_t lines = std::min<size_t>(text.lines.size(), kMaxLines);
    for (size_t i = 0; i < lines; ++i) {
        display::DrawText(layout.lineX[i], static_cast<int16_t>(layout.lineY + kLinePitch * static_cast<int>(i)),
                          kBoxTextColour, text.lines[i]);
    }
    for (uint8_t i = 0; i < layout.targetCount; ++i) {
        const Rect& target = layout.targets[i];
        FrameRect(target, kChoiceFrameColour);
        const Choice& choice = text.choices[static_cast<size_t>(layout.targetChoice[i])];
        display::DrawText(static_cast<int16_t>(target.x + kChoicePadX), static_cast<int16_t>(target.y + kChoicePadY),
                          kBoxTextColour, choice.label);
    }
}

}  // namespace editor
