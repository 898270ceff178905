// The block set: the 17 block sprites read from "BLOCKS.BIN" (16 tiles in
// the Master System layout) and the sprite for cell kinds that have no
// block. The palette and the pointer are in graphics.h.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "common/tile_codec.h"
#include "display/canvas.h"

namespace editor {

constexpr const char* kBlockFileName = "BLOCKS.BIN";
constexpr int kBlockKinds = 16;
constexpr int kSpriteSize = 8;
// The part of "BLOCKS.BIN" that the editor reads: 16 tiles of 32 bytes.
constexpr int kBlockFileBytes = kBlockKinds * 32;

// The pixels of the block sprites: index = block kind, 0 blank, 1..16 the
// tiles of "BLOCKS.BIN" in file order.
struct BlockSet {
    std::array<tiles::PixelTile, kBlockKinds + 1> sprites;
};

// Fills the block sprites from the first 512 bytes of "BLOCKS.BIN". A file
// that is missing or unreadable, or shorter than 512 bytes, stops the
// program with the run-time error report (2, 100, ...).
void LoadBlockSet(BlockSet& blocks);

// Fills the block sprites from the 16 tiles as they stand in the file, with
// no file access (for programs that read the file themselves).
void DecodeBlockSet(std::span<const uint8_t, kBlockFileBytes> tiles, BlockSet& blocks);

// The 8x8 sprite that shows a cell of this kind. Kinds above 16, which only
// a mission file from elsewhere can hold, get a sprite of their own that
// says "unknown block".
display::Sprite BlockSprite(const BlockSet& blocks, uint8_t kind);

// The sprite drawn for cell kinds above 16.
display::Sprite UnknownBlockSprite();

}  // namespace editor
