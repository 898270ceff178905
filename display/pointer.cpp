#include "display/pointer.h"

#include <algorithm>

namespace display {

namespace {

constexpr uint16_t kLeft = 1;
constexpr uint16_t kRight = 2;
constexpr uint16_t kMiddle = 4;

int16_t Clamp16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

}  // namespace

void MovePointer(PointerState& pointer, int x, int y) {
    pointer.x = Clamp16(x);
    pointer.y = Clamp16(y);
}

void PressButton(PointerState& pointer, uint16_t bit) {
    pointer.held |= bit;
    pointer.pressed |= bit;
    pointer.pressX = pointer.x;
    pointer.pressY = pointer.y;
}

void ReleaseButton(PointerState& pointer, uint16_t bit) { pointer.held &= static_cast<uint16_t>(~bit); }

void ReleaseAllButtons(PointerState& pointer) { pointer.held = 0; }

uint16_t ButtonBitOf(uint8_t sdlButton) {
    switch (sdlButton) {
        case 1:
            return kLeft;
        case 2:
            return kMiddle;
        case 3:
            return kRight;
        default:
            return 0;
    }
}

void SetXRange(PointerState& pointer, int16_t a, int16_t b) {
    pointer.xMin = std::min(a, b);
    pointer.xMax = std::max(a, b);
}

void SetYRange(PointerState& pointer, int16_t a, int16_t b) {
    pointer.yMin = std::min(a, b);
    pointer.yMax = std::max(a, b);
}

MouseState ReadPointer(PointerState& pointer) {
    MouseState state{};
    state.buttons = static_cast<uint16_t>(pointer.held | pointer.pressed);
    const bool tapped = pointer.held == 0 && pointer.pressed != 0;
    state.x = std::clamp(tapped ? pointer.pressX : pointer.x, pointer.xMin, pointer.xMax);
    state.y = std::clamp(tapped ? pointer.pressY : pointer.y, pointer.yMin, pointer.yMax);
    pointer.pressed = 0;
    return state;
}

}  // namespace display
