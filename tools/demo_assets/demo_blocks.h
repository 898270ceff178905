// Our own demo block set: 16 8x8 blocks drawn in the editor's 16 colours,
// and the Master System tile layout they are stored in ("BLOCKS.BIN").
#pragma once

#include <array>
#include <cstdint>

#include "formats/tile_codec.h"

namespace demo {

constexpr int kBlockCount = 16;
constexpr int kBlockFileBytes = kBlockCount * 32;  // 512

// The pixels of block kind k (1..16) at index k - 1.
const std::array<tiles::PixelTile, kBlockCount>& DemoBlocks();

// "BLOCKS.BIN": the 16 blocks encoded, tile k - 1 at offset 32 (k - 1).
std::array<uint8_t, kBlockFileBytes> DemoBlockFile();

}  // namespace demo
