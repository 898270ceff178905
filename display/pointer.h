// The pointer as the mouse driver reports it: a canvas position confined to
// the ranges last set, and the button bits (bit 0 left, bit 1 right, bit 2
// middle).
//
// A press is kept until the next reading even when the button was let go
// before it, so that a click shorter than a frame (a touchpad tap, a quick
// tap of the button) still reaches the editor once, at the place where it
// was pressed.
#pragma once

#include <cstdint>

#include "display/canvas.h"
#include "display/mouse.h"

namespace display {

struct PointerState {
    int16_t x;  // canvas position, before confinement
    int16_t y;
    uint16_t held;     // buttons down now
    uint16_t pressed;  // buttons pressed since the last reading
    int16_t pressX;    // where the last press happened
    int16_t pressY;
    int16_t xMin;
    int16_t xMax;
    int16_t yMin;
    int16_t yMax;
};

// The driver's state after a reset: the pointer in the middle of the
// canvas, no button down, the ranges the whole canvas.
constexpr PointerState ResetPointer() {
    PointerState pointer{};
    pointer.x = kScreenWidth / 2;
    pointer.y = kScreenHeight / 2;
    pointer.xMin = 0;
    pointer.xMax = kScreenWidth - 1;
    pointer.yMin = 0;
    pointer.yMax = kScreenHeight - 1;
    return pointer;
}

void MovePointer(PointerState& pointer, int x, int y);
// `bit` is a driver button bit (ButtonBitOf).
void PressButton(PointerState& pointer, uint16_t bit);
void ReleaseButton(PointerState& pointer, uint16_t bit);
// Lets go of every button (the window lost the pointer's grab).
void ReleaseAllButtons(PointerState& pointer);

// The driver's button bit for an SDL button number (SDL counts left 1,
// middle 2, right 3); 0 for the extra buttons, which the driver lacks.
uint16_t ButtonBitOf(uint8_t sdlButton);

// Confines the position to the inclusive range; the bounds may come in
// either order.
void SetXRange(PointerState& pointer, int16_t a, int16_t b);
void SetYRange(PointerState& pointer, int16_t a, int16_t b);

// The reading: the confined position and the buttons held or pressed since
// the last reading. While no button is held, a press since the last reading
// is reported at the place where it happened. Forgets the presses that it
// reported.
MouseState ReadPointer(PointerState& pointer);

}  // namespace display
