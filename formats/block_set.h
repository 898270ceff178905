// The block file "BLOCKS.BIN": the game's 16 block tiles in the Master
// System layout (32 bytes a tile, tile_codec.h), tile 0 for block kind 1 up
// to tile 15 for kind 16. Bytes after the first 512 are not read. Pixel
// values 0..15 are colours of the editor's palette; 0 is transparent.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "formats/tile_codec.h"

namespace blockfile {

constexpr const char* kBlockFileName = "BLOCKS.BIN";
constexpr int kBlockKinds = 16;
constexpr int kTileBytes = 32;
// The part of "BLOCKS.BIN" that is read: 16 tiles of 32 bytes.
constexpr int kBlockFileBytes = kBlockKinds * kTileBytes;

// The pixels of the blocks: index = block kind, 0 blank, 1..16 the tiles
// of "BLOCKS.BIN" in file order.
struct BlockSet {
    std::array<tiles::PixelTile, kBlockKinds + 1> sprites;
};

// Fills the block pixels from the 16 tiles as they stand in the file.
void DecodeBlockSet(std::span<const uint8_t, kBlockFileBytes> tiles, BlockSet& blocks);

}  // namespace blockfile
