// Turning a frame of palette indexes into the 32-bit pixels of the window's
// streaming texture. Pure memory work with no SDL types, so that it can be
// measured and tested without a window.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "display/canvas.h"

namespace display::sdl {

// The pixel value of each of the 256 palette indexes.
using PixelColours = std::array<uint32_t, 256>;

// Writes the 320x200 frame as pixels: row y starts `pitch` * y bytes into
// `pixels`, and pixel x of the row is colours[frame[320 * y + x]].
void ConvertFrame(const Canvas& frame, const PixelColours& colours, uint8_t* pixels, ptrdiff_t pitch);

}  // namespace display::sdl
