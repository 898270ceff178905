// The tiles that `mtool tiles` takes in: Master System tile bytes,
// MERVANTO's assembler text read back, or a PNG picture. Every source gives
// the same thing, a list of 8x8 tiles of pixel values 0..15.
//
// A picture's pixels are read by their colour: each pixel's colour is one
// of the editor's 16 (editor_picture.h), and its value is that colour's
// number, whatever the file's colour type, bit depth or palette order; a
// fully transparent pixel is colour 0. Asked to keep the indexes, an
// indexed-colour picture's stored indexes are the values, whatever their
// colours.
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
#include "mtool/io.h"

namespace mtool {

using TileList = std::vector<tiles::PixelTile>;

// The most bytes a tile input may hold (a million tiles as bytes).
constexpr size_t kMaxTileInputBytes = size_t{32} << 20;
// The largest picture read: a million tiles.
constexpr uint64_t kMaxPicturePixels = uint64_t{64} << 20;

// The most tiles to a row and the largest scale of a sheet.
constexpr uint32_t kMaxSheetColumns = 4096;
constexpr uint32_t kMaxSheetScale = 64;

// The note that `tiles preview` leaves in its sheets, a PNG text chunk
// "mtool tile sheet" of the text "tiles 20, columns 16, scale 4": how many
// of the cells are tiles, how many tiles make a row, and how many pixels a
// side each tile pixel is drawn.
struct SheetNote {
    size_t tiles = 0;
    uint32_t columns = 0;
    uint32_t scale = 0;
};

constexpr std::string_view kSheetNoteKeyword = "mtool tile sheet";

std::string SheetNoteText(const SheetNote& note);
// The note of that text; nothing for any other text, or numbers out of
// the ranges that preview writes.
std::optional<SheetNote> ParseSheetNote(std::string_view text);

// How the tiles are taken.
struct TileRequest {
    // The first `count` tiles are taken and looked at (0: all of them; of a
    // sheet with a note, the note's tiles).
    size_t count = 0;
    // A picture's stored indexes are the values, not its colours.
    bool keepIndexes = false;
    // Each tile pixel of a picture is a scale x scale square of one colour
    // (0: as the sheet's note says, else 1).
    uint32_t scale = 0;
};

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
