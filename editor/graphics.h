// The editor's own graphics besides the block tiles: its 16-colour palette
// and the mouse pointer. Plain data with no platform, so that another
// program can show the editor's pictures in the same colours.
#pragma once

#include <array>
#include <cstdint>

#include "display/canvas.h"
#include "display/vga.h"

namespace editor {

// Black, then grey, red, green, blue and yellow at the levels 15, 31, 63.
// Palette index n is entry n; the indexes above 15 are black.
constexpr std::array<display::PaletteEntry, 16> kEditorPalette = {{
    {0, 0, 0},
    {15, 15, 15},
    {31, 31, 31},
    {63, 63, 63},
    {15, 0, 0},
    {31, 0, 0},
    {63, 0, 0},
    {0, 15, 0},
    {0, 31, 0},
    {0, 63, 0},
    {0, 0, 15},
    {0, 0, 31},
    {0, 0, 63},
    {15, 15, 0},
    {31, 31, 0},
    {63, 63, 0},
}};

// All 256 DAC entries; only 0..15 are ever set, the rest stay black.
using PaletteBuffer = display::Dac;

// Writes the editor palette into entries 0..15 and uploads all 256 entries.
void SetEditorPalette(PaletteBuffer& palette);

// The mouse pointer, 8 x 8; its top-left pixel, the arrow's tip, is the hot
// spot.
display::Sprite PointerSprite();

}  // namespace editor
