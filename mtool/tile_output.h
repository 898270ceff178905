// What `mtool tiles` writes: the tile sheet picture here; the tile bytes,
// the arrays of data as GNU as and C source and their header are the
// formats library's (formats/tile_output.h).
#pragma once

#include <cstdint>
#include <vector>

#include "formats/tile_output.h"
#include "mtool/tile_input.h"

namespace mtool {

using tiles::ArrayBytes;
using tiles::CHeader;
using tiles::CSource;
using tiles::DataArray;
using tiles::DefaultLabel;
using tiles::GasSource;
using tiles::GenesisTileBytes;
using tiles::IsValidLabel;
using tiles::Rendered;
using tiles::SmsTileBytes;
using tiles::TileArray;
using tiles::TileArrayWhat;

// The tiles laid out left to right, top to bottom, `columns` to a row, as an
// indexed PNG in the editor's palette whose pixel values are the tiles'
// values; cells after the last tile are 0. Each pixel is scale x scale. The
// sheet's note (tile_input.h) records the tiles, the columns and the scale.
std::vector<uint8_t> TileSheetPicture(const TileList& tiles, uint32_t columns, uint32_t scale);

}  // namespace mtool
