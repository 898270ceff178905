// The three byte layouts of an 8x8 tile of 16 colours, and the conversions
// between them, both ways.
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

// The inverses, for tiles that come from elsewhere (pictures, assembler
// text): bit p of each pixel goes to plane byte p of its row, column c to
// bit 7 - c; only the low four bits of each pixel are used.
void EncodeSmsTile(const PixelTile& source, SmsTile& destination);
// Writes all 64 pixels, each 0..15: the high nibble of a byte is the left
// pixel.
void UnpackGenesisTile(const GenesisTile& source, PixelTile& destination);

}  // namespace tiles
