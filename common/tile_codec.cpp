#include "common/tile_codec.h"

#include <cstddef>

namespace tiles {

void DecodeSmsTile(const SmsTile& source, PixelTile& destination) {
    destination.pixels.fill(0);
    for (size_t r = 0; r < 8; ++r) {
        for (size_t c = 0; c < 8; ++c) {
            uint8_t& pixel = destination.pixels[8 * r + c];
            // Plane 3 first, so that after four shifts plane p's bit sits in
            // bit p of the value.
            for (size_t p = 4; p-- > 0;) {
                uint8_t bit = (source.bytes[4 * r + p] >> (7 - c)) & 1;
                pixel = static_cast<uint8_t>((pixel << 1) | bit);
            }
        }
    }
}

void PackGenesisTile(const PixelTile& source, GenesisTile& destination) {
    for (size_t r = 0; r < 8; ++r) {
        for (size_t k = 0; k < 4; ++k) {
            uint8_t left = source.pixels[8 * r + 2 * k] & 0x0F;
            uint8_t right = source.pixels[8 * r + 2 * k + 1] & 0x0F;
            destination.bytes[4 * r + k] = static_cast<uint8_t>((left << 4) | right);
        }
    }
}

}  // namespace tiles
