// What `mtool tiles` writes: the tile sheet picture, Master System tile
// bytes, and the Mega Drive layout (the layout MERVANTO writes) as raw
// bytes, as GNU assembler source for the 68000 and as C source.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mtool/tile_input.h"

namespace mtool {

// The tiles laid out left to right, top to bottom, `columns` to a row, as an
// indexed PNG in the editor's palette whose pixel values are the tiles'
// values; cells after the last tile are 0. Each pixel is scale x scale. The
// sheet's note (tile_input.h) records the tiles, the columns and the scale.
std::vector<uint8_t> TileSheetPicture(const TileList& tiles, uint32_t columns, uint32_t scale);

// 32 bytes a tile in the Master System layout.
std::vector<uint8_t> SmsTileBytes(const TileList& tiles);
// 32 bytes a tile in the Mega Drive layout.
std::vector<uint8_t> GenesisTileBytes(const TileList& tiles);

// GNU as source (m68k, no options needed): the label made global, then one
// ".long 0xXXXXXXXX" a tile row.
std::string GasSource(const TileList& tiles, std::string_view label);
// C99 source: `const uint32_t LABEL[]`, one value a tile row, and
// `const unsigned LABEL_count`, the number of tiles.
std::string CSource(const TileList& tiles, std::string_view label);

// True for a C identifier that is not a keyword of C.
bool IsValidLabel(std::string_view label);
// The label for an input file: its name without folders, every character
// that cannot stand in a C identifier made "_", and "_" in front when it
// begins with a digit or is a keyword of C.
std::string DefaultLabel(std::string_view path);

}  // namespace mtool
