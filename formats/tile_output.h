// What the tool set writes of tiles, for `mtool tiles` and the web tile
// page alike (mtool's own tile sheet PNG aside, mtool/tile_output.h); first
// what `mtool tiles` writes: the tile sheet picture, Master System tile
// bytes, and the Mega Drive layout (the layout MERVANTO writes) as raw
// bytes, as GNU assembler source for the 68000 and as C source.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/tile_codec.h"

namespace tiles {

using TileList = std::vector<PixelTile>;

// The side of a tile in pixels.
inline constexpr uint32_t kTileSide = 8;

// A count and what it counts, as the messages say it: "1 tile", "3 tiles".
std::string Plural(uint64_t n, std::string_view word);

// The tiles laid out left to right, top to bottom, `columns` to a row, as
// pixel values row after row (columns * 8 wide); cells after the last tile
// are 0.
std::vector<uint8_t> SheetPixels(const TileList& tiles, uint32_t columns);

// 32 bytes a tile in the Master System layout.
std::vector<uint8_t> SmsTileBytes(const TileList& tiles);
// 32 bytes a tile in the Mega Drive layout.
std::vector<uint8_t> GenesisTileBytes(const TileList& tiles);

// One array of data for a build: a label, elements of 1, 2 or 4 bytes
// (big-endian in the bytes, as the 68000 reads them), how many stand on a
// line of source and how many make one item of the count (a tile is 8 rows,
// a palette colour 1 word), and a few more numbers to publish beside it.
struct DataArray {
    std::string label;
    unsigned elementBytes = 4;
    std::vector<uint32_t> values;
    size_t perLine = 1;
    size_t perItem = 1;
    // What an item is, for the comments ("tile", "colour", "cell"); a
    // "/* tile N */" comment opens each item when the items span lines.
    std::string item;
    // Published as LABEL_<name>, beside LABEL_size (bytes) and LABEL_count
    // (items).
    std::vector<std::pair<std::string, uint32_t>> extra;
};

// The tiles' rows in the Mega Drive layout: 4-byte values, 8 a tile.
DataArray TileArray(const TileList& tiles, std::string label);

// GNU as source (m68k, no options needed), in ".section .rodata": for each
// array its label made global, ".balign 2", one ".long", ".word" or
// ".byte" line of values per source line, then the 32-bit values
// LABEL_size (the array's bytes) and LABEL_count (its items), and the
// extras, each global.
std::string GasSource(std::span<const DataArray> arrays, std::string_view what);
// C99 source: for each array `const uintN_t LABEL[]` and `const uint32_t`
// LABEL_size, LABEL_count and the extras, each declared extern first.
std::string CSource(std::span<const DataArray> arrays, std::string_view what);
// The C header that declares what GasSource and CSource define, guarded by
// a macro made from `path`.
std::string CHeader(std::span<const DataArray> arrays, std::string_view path);
// The values' bytes, big-endian.
std::vector<uint8_t> ArrayBytes(const DataArray& array);

// The source text (`format` "gas" or "c") or the bytes ("bin") of the
// arrays, the text saying it holds `what`.
std::vector<uint8_t> Rendered(std::span<const DataArray> arrays, const std::string& format, std::string_view what);
// What a TileArray of that many tiles holds, in words for the text.
std::string TileArrayWhat(size_t tiles);

// True for a C identifier that is not a keyword of C.
bool IsValidLabel(std::string_view label);
// The label for an input file: its name without folders, every character
// that cannot stand in a C identifier made "_", and "_" in front when it
// begins with a digit or is a keyword of C.
std::string DefaultLabel(std::string_view path);

}  // namespace tiles
