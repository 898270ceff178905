// Display control: graphics and text mode, the palette (DAC), the retrace
// wait, and showing a finished frame. Implemented by a platform backend
// chosen at link time (the SDL2 window, or the scripted fake for tests).
#pragma once

#include <array>
#include <cstdint>

#include "display/canvas.h"

namespace display {

// A DAC entry: red, green, blue, each a level 0..63.
struct PaletteEntry {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

using Dac = std::array<PaletteEntry, 256>;

// Mode 13h's refresh rate: a platform's WaitRetrace returns on the ticks of
// a clock of this rate.
inline constexpr int kRetracesPerSecond = 70;

// Switches to the 320x200 256-colour picture, cleared to index 0.
void SetGraphicsMode();
// Gives the screen back to ordinary text output.
void SetTextMode();
// Loads `count` entries into the DAC from index `first` on, the index
// wrapping from 255 to 0. `wait` non-zero asks for the upload in batches of
// 61 entries, each later batch begun during a vertical retrace.
void UploadPalette(const PaletteEntry* entries, uint16_t count, uint8_t first, uint16_t wait);
// Returns when the display's next frame begins.
void WaitRetrace();
// Shows the frame through the current DAC (backend of PresentCanvas).
void ShowFrame(const Canvas& frame);

// Portable helper for backends: stores the entries into `dac` exactly as the
// hardware upload would (index written anew per entry, wrapping at 256).
void StoreDacEntries(Dac& dac, const PaletteEntry* entries, uint16_t count, uint8_t first);

// Portable helper: a DAC level 0..63 as an 8-bit intensity (63 -> 255).
constexpr uint8_t DacLevelTo8Bit(uint8_t level) {
    return static_cast<uint8_t>(((level & 63) << 2) | ((level & 63) >> 4));
}

}  // namespace display
