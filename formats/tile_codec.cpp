#include "formats/tile_codec.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace tiles {

namespace {

// For each plane byte: the eight columns' bits spread out to one per byte,
// column c (bit 7 - c of the plane byte) in byte c of the 64-bit value. One
// lookup per plane decodes a whole row.
constexpr std::array<uint64_t, 256> kColumnBits = [] {
    std::array<uint64_t, 256> table{};
    for (size_t b = 0; b < 256; ++b) {
        uint64_t spread = 0;
        for (size_t c = 0; c < 8; ++c) spread |= uint64_t{(b >> (7 - c)) & 1} << (8 * c);
        table[b] = spread;
    }
    return table;
}();

}  // namespace

// value(r, c) = sum over planes p of (bit 7 - c of source[4r + p]) << p: the
// planes' spread bits, each shifted to its own bit of every pixel byte.
void DecodeSmsTile(const SmsTile& source, PixelTile& destination) {
    for (size_t r = 0; r < 8; ++r) {
        const uint8_t* planes = &source.bytes[4 * r];
        uint64_t row = kColumnBits[planes[0]] | kColumnBits[planes[1]] << 1 | kColumnBits[planes[2]] << 2 |
                       kColumnBits[planes[3]] << 3;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&destination.pixels[8 * r], &row, sizeof row);
        } else {
            for (size_t c = 0; c < 8; ++c) destination.pixels[8 * r + c] = static_cast<uint8_t>(row >> (8 * c));
        }
    }
}

void PackGenesisTile(const PixelTile& source, GenesisTile& destination) {
    for (size_t r = 0; r < 8; ++r) {
#pragma GCC unroll 4
        for (size_t k = 0; k < 4; ++k) {
            uint8_t left = source.pixels[8 * r + 2 * k] & 0x0F;
            uint8_t right = source.pixels[8 * r + 2 * k + 1] & 0x0F;
            destination.bytes[4 * r + k] = static_cast<uint8_t>((left << 4) | right);
        }
    }
}

void EncodeSmsTile(const PixelTile& source, SmsTile& destination) {
    for (size_t r = 0; r < 8; ++r) {
        for (size_t p = 0; p < 4; ++p) {
            uint8_t plane = 0;
            for (size_t c = 0; c < 8; ++c)
                plane = static_cast<uint8_t>(plane | ((source.pixels[8 * r + c] >> p) & 1) << (7 - c));
            destination.bytes[4 * r + p] = plane;
        }
    }
}

void UnpackGenesisTile(const GenesisTile& source, PixelTile& destination) {
    for (size_t i = 0; i < source.bytes.size(); ++i) {
        destination.pixels[2 * i] = source.bytes[i] >> 4;
        destination.pixels[2 * i + 1] = source.bytes[i] & 0x0F;
    }
}

}  // namespace tiles
