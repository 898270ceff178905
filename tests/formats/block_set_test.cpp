#include "formats/block_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "tests/formats/literal_tile.h"

namespace blockfile {
namespace {

// A block file whose first and last tiles are the literal tile, and whose
// tiles 1 to 14 are solid in colour 1 to 14 (plane p all set when bit p of
// the colour is): each block kind shows whether it took its own tile.
TEST(BlockSet, TileKIsBlockKindKPlusOneAsTheFileHoldsIt) {
    std::array<uint8_t, kBlockFileBytes> file{};
    std::copy(literal_tile::kSms.begin(), literal_tile::kSms.end(), file.begin());
    std::copy(literal_tile::kSms.begin(), literal_tile::kSms.end(), file.begin() + 15 * kTileBytes);
    for (int t = 1; t <= 14; ++t) {
        for (int i = 0; i < kTileBytes; ++i) file[t * kTileBytes + i] = (t >> (i % 4)) & 1 ? 0xFF : 0x00;
    }
    BlockSet blocks;
    for (tiles::PixelTile& sprite : blocks.sprites) sprite.pixels.fill(0xAA);
    DecodeBlockSet(file, blocks);

    EXPECT_EQ(blocks.sprites[0].pixels, (std::array<uint8_t, 64>{}));
    EXPECT_EQ(blocks.sprites[1].pixels, literal_tile::kPixels);
    for (int kind = 2; kind <= 15; ++kind) {
        std::array<uint8_t, 64> solid;
        solid.fill(static_cast<uint8_t>(kind - 1));
        EXPECT_EQ(blocks.sprites[kind].pixels, solid) << "block kind " << kind;
    }
    EXPECT_EQ(blocks.sprites[16].pixels, literal_tile::kPixels);
}

}  // namespace
}  // namespace blockfile
