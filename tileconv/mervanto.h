// MERVANTO, the tile converter: turns a file of Master System tiles into
// 68000 assembler source that defines the same tiles in the Mega Drive
// layout, one "dc.l" line per tile row under one global label.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "formats/tile_codec.h"
#include "runtime/files.h"
#include "runtime/text_out.h"

namespace tileconv {

// Exit codes besides the run-time error numbers.
enum Outcome : int {
    kDone = 0,
    kUsage = 1,          // fewer than three arguments
    kOutputIsInput = 1,  // the output names the input file; nothing is touched
};

// The number in argument 1: optional leading blanks, an optional sign, then
// decimal digits or "$" and hexadecimal digits, and nothing else. Any other
// text gives 0.
int32_t ParseTileCount(std::string_view text);

// How many tiles a count asks for: the count modulo 65536 when that lies in
// 1..32768, else 0.
uint32_t TilesToConvert(int32_t count);

// The label: an underscore, then the argument with every "-", "." and
// control character (codes 0 to 31 and 127) made an underscore. The result is a view into `out`, which should hold
// argument.size() + 1 characters; a longer argument is cut to fit.
std::string_view MakeLabel(std::string_view argument, std::span<char> out);

// The eight row lines of one tile, from its Master System bytes: tab,
// "dc.l $", the eight hexadecimal digits of the row's GenesisTile bytes, CR
// LF. Writes kTileTextSize characters at `out`.
inline constexpr size_t kSmsTileSize = 32;
inline constexpr size_t kRowLineSize = 17;
inline constexpr size_t kTileTextSize = 8 * kRowLineSize;
void FormatTileRows(std::span<const uint8_t, kSmsTileSize> tile, char* out);

// The input file, read front to back in batches of whole tiles, never
// beyond the last tile asked for.
inline constexpr size_t kBatchTiles = 2048;
struct TileInput {
    rt::File file;
    uint64_t tilesWanted = 0;  // tiles the run converts
    uint64_t tilesFetched = 0;
    bool ended = false;  // a read found the end of the file
    size_t next = 0;     // byte in `data` of the next tile to hand out
    size_t filled = 0;   // bytes of complete tiles in `data`
    std::array<uint8_t, kBatchTiles * kSmsTileSize> data;
};

// Opens the input file named `name` for a run that converts `tiles` tiles.
void OpenTileInput(TileInput& input, const char* name, uint64_t tiles);

// Reads the next tile and writes its eight row lines.
void ConvertTile(TileInput& input, rt::TextFile& output);

// The whole program; returns the exit code. A failed file operation ends
// the process through the run-time error report instead.
int RunMervanto(int argc, char** argv);

}  // namespace tileconv
