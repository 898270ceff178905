// One 8x8 tile written out by hand in all three layouts, for the tile codecs
// and the block file. Each of the first four rows sets one bit plane in one
// column, so that a plane or a column taken for another shows.
#pragma once

#include <array>
#include <cstdint>

namespace literal_tile {

// Master System: per row the plane bytes 0, 1, 2, 3 (plane p gives bit p of
// each pixel; bit 7 of a plane byte is column 0).
constexpr std::array<uint8_t, 32> kSms = {
    0x80, 0x00, 0x00, 0x00,  // row 0
    0x00, 0x40, 0x00, 0x00,  // row 1
    0x00, 0x00, 0x20, 0x00,  // row 2
    0x00, 0x00, 0x00, 0x10,  // row 3
    0xF0, 0xCC, 0xAA, 0x01,  // row 4
    0x0F, 0x33, 0x55, 0xFE,  // row 5
    0x01, 0x02, 0x04, 0x08,  // row 6
    0xFF, 0x00, 0xFF, 0x00,  // row 7
};

// The pixel values, row by row, left to right.
constexpr std::array<uint8_t, 64> kPixels = {
    1, 0,  0,  0,  0, 0,  0,  0,  //
    0, 2,  0,  0,  0, 0,  0,  0,  //
    0, 0,  4,  0,  0, 0,  0,  0,  //
    0, 0,  0,  8,  0, 0,  0,  0,  //
    7, 3,  5,  1,  6, 2,  4,  8,  //
    8, 12, 10, 14, 9, 13, 11, 7,  //
    0, 0,  0,  0,  8, 4,  2,  1,  //
    5, 5,  5,  5,  5, 5,  5,  5,  //
};

// Mega Drive: per row four bytes, two pixels each, the left one in the high
// nibble.
constexpr std::array<uint8_t, 32> kGenesis = {
    0x10, 0x00, 0x00, 0x00,  // row 0
    0x02, 0x00, 0x00, 0x00,  // row 1
    0x00, 0x40, 0x00, 0x00,  // row 2
    0x00, 0x08, 0x00, 0x00,  // row 3
    0x73, 0x51, 0x62, 0x48,  // row 4
    0x8C, 0xAE, 0x9D, 0xB7,  // row 5
    0x00, 0x00, 0x84, 0x21,  // row 6
    0x55, 0x55, 0x55, 0x55,  // row 7
};

}  // namespace literal_tile
