// The mouse driver interface. Implemented by the platform backend.
#pragma once

#include <cstdint>

namespace display {

struct MouseDriverInfo {
    uint8_t present;  // 1 when a pointing device answered, else 0
};

struct MouseState {
    uint16_t buttons;  // bit 0 left, bit 1 right, bit 2 middle; set = pressed
    int16_t x;
    int16_t y;
};

MouseDriverInfo MouseReset();
// The current position, within the ranges last set, and buttons; never waits.
MouseState MouseRead();
// Confines the pointer; the bounds may come in either order.
void MouseSetXRange(int16_t a, int16_t b);
void MouseSetYRange(int16_t a, int16_t b);

}  // namespace display
