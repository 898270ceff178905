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
#include <cstddef>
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

// For each plane byte: its eight column bits placed where a GenesisTile row
// keeps them, columns 2k and 2k + 1 in bits 4 and 0 of byte k.
inline constexpr std::array<uint32_t, 256> kGenesisRowBits = [] {
    std::array<uint32_t, 256> table{};
    for (size_t b = 0; b < 256; ++b) {
        uint32_t bits = 0;
        for (size_t k = 0; k < 4; ++k) {
            uint32_t left = (b >> (7 - 2 * k)) & 1;
            uint32_t right = (b >> (6 - 2 * k)) & 1;
            bits |= (left << 4 | right) << (8 * k);
        }
        table[b] = bits;
    }
    return table;
}();

// One row of a Master System tile (its four plane bytes, plane 0 first) as
// the four bytes of that row of the GenesisTile, byte k in bits 8k..8k+7:
// what DecodeSmsTile and then PackGenesisTile make of the row, in one
// lookup per plane. Plane p gives bit p of each pixel.
inline uint32_t GenesisRow(const uint8_t* planes) {
    return kGenesisRowBits[planes[0]] | kGenesisRowBits[planes[1]] << 1 | kGenesisRowBits[planes[2]] << 2 |
           kGenesisRowBits[planes[3]] << 3;
}

}  // namespace tiles
