// The tiles the tool set takes in, for `mtool tiles` and the web tile page
// alike: Master System tile bytes, MERVANTO's assembler text read back, or
// a picture's pixels (decoded by the caller: mtool with libpng, the page
// with the browser). Every source gives the same thing, a list of 8x8 tiles
// of pixel values 0..15.
//
// A picture's pixels are read by their colour: each pixel's colour is one
// of the editor's 16 (given by the caller), and its value is that colour's
// number, whatever the file's colour type, bit depth or palette order; a
// fully transparent pixel is colour 0. Asked to keep the indexes, an
// indexed-colour picture's stored indexes are the values, whatever their
// colours.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "formats/png_image.h"
#include "formats/tile_output.h"

namespace tiles {

// The most bytes a tile input may hold (a million tiles as bytes).
inline constexpr size_t kMaxTileInputBytes = size_t{32} << 20;
// The largest picture read: a million tiles.
inline constexpr uint64_t kMaxPicturePixels = uint64_t{64} << 20;

// The most tiles to a row and the largest scale of a sheet.
inline constexpr uint32_t kMaxSheetColumns = 4096;
inline constexpr uint32_t kMaxSheetScale = 64;

// The note that `tiles preview` leaves in its sheets, a PNG text chunk
// "mtool tile sheet" of the text "tiles 20, columns 16, scale 4": how many
// of the cells are tiles, how many tiles make a row, and how many pixels a
// side each tile pixel is drawn.
struct SheetNote {
    size_t tiles = 0;
    uint32_t columns = 0;
    uint32_t scale = 0;
};

inline constexpr std::string_view kSheetNoteKeyword = "mtool tile sheet";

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

// Why an input gives no tiles, in words that follow the input's name.
class InputFault : public std::runtime_error {
  public:
    explicit InputFault(const std::string& words);
};

// The 16 colours, 0xRRGGBB, colour n at n.
using Colours = std::array<uint32_t, 16>;

// True when the bytes begin with the first line of MERVANTO's text.
bool IsMervantoText(std::span<const uint8_t> bytes);

// Master System tiles, 32 bytes each; a partial tile at the end is left out.
TileInput TilesFromSmsBytes(std::span<const uint8_t> bytes);

// MERVANTO's text: every "dc.l $XXXXXXXX" line is one tile row in the Mega
// Drive layout, eight rows a tile; the other lines MERVANTO writes (the
// first line, the label, the separators, empty lines) are passed over, and
// rows after the last whole tile are left out. Any other line is a fault,
// naming the line.
TileInput TilesFromMervantoText(std::string_view text);

// A picture's tiles, 8x8 cells (8s x 8s pixels at scale s) left to right,
// top to bottom. A sheet's note gives the scale and the number of tiles
// where the request does not, and must then fit the picture's size. A
// fault, naming the tile and the pixel where one is at fault, when its
// sides are not multiples of a tile, a pixel of a tile taken is none of the
// 16 colours ("tile 3, pixel (5, 2) is #123456, which is not one of the 16
// colours"), partly transparent, or not of the colour of its square.
TileList TilesOfIndexedPicture(const png::IndexedImage& picture, const TileRequest& request, const Colours& colours);
TileList TilesOfColourPicture(const png::ColourImage& picture, const TileRequest& request, const Colours& colours);

// Keeps the first `count` tiles (all when count is 0); more than there are
// is a fault.
void KeepFirst(TileList& tiles, size_t count);

}  // namespace tiles
