// The block sprites the editor draws: the block set read from "BLOCKS.BIN"
// (formats/block_set.h) and the sprite for cell kinds that have no block.
// The palette and the pointer are in graphics.h.
#pragma once

#include <cstdint>

#include "display/canvas.h"
#include "formats/block_set.h"

namespace editor {

constexpr int kSpriteSize = 8;

// Fills the block sprites from the first 512 bytes of "BLOCKS.BIN". A file
// that is missing or unreadable, or shorter than 512 bytes, stops the
// program with the run-time error report (2, 100, ...).
void LoadBlockSet(blockfile::BlockSet& blocks);

// The 8x8 sprite that shows a cell of this kind. Kinds above 16, which only
// a mission file from elsewhere can hold, get a sprite of their own that
// says "unknown block".
display::Sprite BlockSprite(const blockfile::BlockSet& blocks, uint8_t kind);

// The sprite drawn for cell kinds above 16.
display::Sprite UnknownBlockSprite();

}  // namespace editor
