// The tiles that `mtool tiles` takes in: Master System tile bytes,
// MERVANTO's assembler text read back, or an indexed-colour PNG picture.
// Every source gives the same thing, a list of 8x8 tiles of pixel values
// 0..15.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/png_image.h"
#include "formats/tile_codec.h"
#include "mtool/io.h"

namespace mtool {

using TileList = std::vector<tiles::PixelTile>;

// The most bytes a tile input may hold (a million tiles as bytes).
constexpr size_t kMaxTileInputBytes = size_t{32} << 20;
// The largest picture read: a million tiles.
constexpr uint64_t kMaxPicturePixels = uint64_t{64} << 20;

struct TileInput {
    TileList tiles;
    // What was left out, for a warning; empty when nothing was.
    std::string leftOut;
};

// True when the bytes begin with the first line of MERVANTO's text.
bool IsMervantoText(std::span<const uint8_t> bytes);

// Master System tiles, 32 bytes each; a partial tile at the end is left out.
TileInput TilesFromSmsBytes(std::span<const uint8_t> bytes);

// MERVANTO's text: every "dc.l $XXXXXXXX" line is one tile row in the Mega
// Drive layout, eight rows a tile; the other lines MERVANTO writes (the
// first line, the label, the separators, empty lines) are passed over, and
// rows after the last whole tile are left out. Any other line is trouble
// for `name`, naming the line.
TileInput TilesFromMervantoText(std::string_view text, const std::string& name);

// The tiles of an indexed picture, 8x8 cells left to right, top to bottom;
// at most `limit` of them are taken and looked at. Trouble for `name` when
// the size is not a multiple of 8 or a pixel taken uses an index above 15
// ("tile 3, pixel (5, 2) uses colour 17").
TileList TilesFromPicture(const png::IndexedImage& picture, size_t limit, const std::string& name);

// A PNG file's tiles as TilesFromPicture takes them; trouble for `name` when
// the file is not an indexed-colour PNG of at most `maxPixels` pixels.
TileList TilesFromPng(std::span<const uint8_t> file, size_t limit, const std::string& name,
                      uint64_t maxPixels = kMaxPicturePixels);

// Reads the rest of the file and takes its tiles by what it holds: a PNG
// picture (by its signature), MERVANTO's text (by its first line), else
// tile bytes. `limit` is as for TilesFromPicture.
TileInput ReadTileInput(InputFile& file, size_t limit);

// Keeps the first `count` tiles (all when count is 0); more than there are
// is trouble for `name`.
void KeepFirst(TileList& tiles, size_t count, const std::string& name);

}  // namespace mtool
