// Turning a frame of palette indexes into the 32-bit pixels of the window's
// streaming texture. Pure memory work with no SDL types, so that it can be
// measured and tested without a window.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "display/canvas.h"

namespace display {

// The pixel value of each of the 256 palette indexes.
using PixelColours = std::array<uint32_t, 256>;

// Writes the 320x200 frame as pixels: row y starts `pitch` * y bytes into
// `pixels`, and pixel x of the row is colours[frame[320 * y + x]].
void ConvertFrame(const Canvas& frame, const PixelColours& colours, uint8_t* pixels, ptrdiff_t pitch);

// Writes canvas rows firstRow..lastRow of the frame, scaled by nearest
// neighbour to a picture of width x height pixels, into the picture's rows
// that show them: output pixel (ox, oy) shows canvas pixel
// ((2 ox + 1) 320 / 2 width, (2 oy + 1) 200 / 2 height), rounded down, as
// the pointer's mapping counts. Picture row oy starts `pitch` * oy bytes
// into `pixels`. Returns the picture rows written, [firstOut, endOut).
struct RowSpan {
    int firstOut;
    int endOut;
};
RowSpan ScaleFrameRows(const Canvas& frame, const PixelColours& colours, int width, int height, int firstRow,
                       int lastRow, uint8_t* pixels, ptrdiff_t pitch);

}  // namespace display
