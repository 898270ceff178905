// The editor's graphic assets: its 16-colour palette, the 17 block sprites
// read from "BLOCKS.BIN", the sprite for cell kinds that have no block, and
// the mouse pointer.
#pragma once

#include <array>
#include <cstdint>

#include "common/tile_codec.h"
#include "display/canvas.h"
#include "display/vga.h"

namespace editor {

constexpr const char* kBlockFileName = "BLOCKS.BIN";
constexpr int kBlockKinds = 16;
constexpr int kSpriteSize = 8;

// All 256 DAC entries; only 0..15 are ever set, the rest stay black.
using PaletteBuffer = display::Dac;

// The pixels of the block sprites: index = block kind, 0 blank, 1..16 the
// tiles of "BLOCKS.BIN" in file order.
struct BlockSet {
    std::array<tiles::PixelTile, kBlockKinds + 1> sprites;
};

// Writes the editor palette into entries 0..15 and uploads all 256 entries.
void SetEditorPalette(PaletteBuffer& palette);

// Fills the block sprites from the first 512 bytes of "BLOCKS.BIN". A file
// that is missing or unreadable, or shorter than 512 bytes, stops the
// program with the run-time error report (2, 100, ...).
void LoadBlockSet(BlockSet& blocks);

// The 8x8 sprite that shows a cell of this kind. Kinds above 16, which only
// a mission file from elsewhere can hold, get a sprite of their own that
// says "unknown block".
display::Sprite BlockSprite(const BlockSet& blocks, uint8_t kind);

// The mouse pointer; its top-left pixel, the arrow's tip, is the hot spot.
display::Sprite PointerSprite();

// The sprite drawn for cell kinds above 16.
display::Sprite UnknownBlockSprite();

}  // namespace editor
