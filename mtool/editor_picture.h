// Pictures in the editor's colours: its 16-colour palette as a PNG palette
// of 8 bits a channel, so that a picture's pixel values are the editor's
// palette indexes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "formats/png_image.h"

namespace mtool {

// The editor's 16 colours, red, green and blue bytes each, every DAC level
// v as (v << 2) | (v >> 4).
std::vector<uint8_t> EditorPaletteRgb();

// Trouble when a width x height picture drawn scale times would be larger
// than PNG readers take.
void CheckPictureSize(uint64_t width, uint64_t height, uint32_t scale);

// An indexed PNG of pixel values 0..15 in the editor's palette, each pixel
// drawn as a scale x scale square, with the text chunks given; the size is
// checked as above.
std::vector<uint8_t> EditorPicture(std::span<const uint8_t> pixels, uint32_t width, uint32_t height, uint32_t scale,
                                   std::span<const png::TextChunk> text = {});

}  // namespace mtool
