// The tiles that `mtool tiles` takes in, read from its files: the readings
// themselves are the formats library's (formats/tile_input.h); here a PNG
// is decoded with libpng and read in the editor's colours
// (editor_picture.h), and a fault is trouble for the input's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/png_image.h"
#include "formats/tile_codec.h"
#include "formats/tile_input.h"
#include "formats/tile_output.h"
#include "mtool/io.h"

namespace mtool {

using TileList = tiles::TileList;
using tiles::IsMervantoText;
using tiles::kMaxPicturePixels;
using tiles::kMaxSheetColumns;
using tiles::kMaxSheetScale;
using tiles::kMaxTileInputBytes;
using tiles::kSheetNoteKeyword;
using tiles::ParseSheetNote;
using tiles::SheetNote;
using tiles::SheetNoteText;
using tiles::TileInput;
using tiles::TileRequest;
using tiles::TilesFromSmsBytes;

// MERVANTO's text (tiles::TilesFromMervantoText); a line of another kind is
// trouble for `name`, naming the line.
TileInput TilesFromMervantoText(std::string_view text, const std::string& name);

// A PNG file's tiles, 8x8 cells (8s x 8s pixels at scale s) left to right,
// top to bottom. A sheet's note gives the scale and the number of tiles
// where the request does not, and must then fit the picture's size. Trouble
// for `name`, naming the tile and the pixel where one is at fault, when the
// file is not a PNG of at most `maxPixels` pixels, its sides are not
// multiples of a tile, a pixel of a tile taken is none of the 16 colours
// ("tile 3, pixel (5, 2) is #123456, which is not one of the 16 colours"),
// partly transparent, or not of the colour of its square.
TileList TilesFromPng(std::span<const uint8_t> file, const TileRequest& request, const std::string& name,
                      uint64_t maxPixels = kMaxPicturePixels);

// The tiles of a whole file by what it holds: a PNG picture (by its
// signature), MERVANTO's text (by its first line), else tile bytes.
TileInput TilesFromBytes(std::span<const uint8_t> bytes, const TileRequest& request, const std::string& name);

// Reads the rest of the file and takes its tiles as TilesFromBytes does.
TileInput ReadTileInput(InputFile& file, const TileRequest& request);

// Keeps the first `count` tiles (all when count is 0); more than there are
// is trouble for `name`.
void KeepFirst(TileList& tiles, size_t count, const std::string& name);

}  // namespace mtool
