// The three byte layouts of an 8x8 tile of 16 colours, and the conversions
// between them.
//
//  SmsTile     Master System: 4 bytes per row, one bitplane each (plane 0 =
//              bit 0 of the pixel value); bit 7 of a plane byte is column 0.
//  PixelTile   one byte per pixel, row by row (the pixels of an 8x8 sprite).
//  GenesisTile Mega Drive: 4 bytes per row, two pixels per byte, the left
//              pixel in the high nibble.
#pragma once

#include <array>
#include <cstdint>

namespace tiles {

struct SmsTile {
    std::array<uint8_t, 32> bytes;
};

struct PixelTile {
    std::array<uint8_t, 64> pixels;
};

struct GenesisTile {
    std::array<uint8_t, 32> bytes;
};

// Writes all 64 pixels, each 0..15.
void DecodeSmsTile(const SmsTile& source, PixelTile& destination);
// Writes all 32 bytes; only the low four bits of each pixel are used.
void PackGenesisTile(const PixelTile& source, GenesisTile& destination);

}  // namespace tiles
