// Fuzz target: any bytes as the picture of `mtool tiles pack`, in this
// process.
//
// The input is refused with a reason, or its tiles are taken; then the
// sheet that `tiles preview` draws of them, packed again, gives the same
// tiles, and so do their Master System bytes read back. A refusal without a
// reason, a sheet that does not read back, or tiles that change are oracle
// mismatches.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mtool/report.h"
#include "mtool/tile_input.h"
#include "mtool/tile_output.h"

namespace {

// Far smaller than the tool's limit, to keep each run quick.
constexpr uint64_t kFuzzPixels = uint64_t{1} << 20;

[[noreturn]] void Mismatch(const std::string& what) {
    std::fprintf(stderr, "oracle mismatch: %s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    mtool::TileList tiles;
    try {
        tiles = mtool::TilesFromPng(file, {}, "in.png", kFuzzPixels);
    } catch (const mtool::Trouble& refused) {
        if (std::string(refused.what()).empty() || refused.file != "in.png") Mismatch("a refusal without its reason");
        return 0;
    }
    if (tiles.empty()) Mismatch("a picture of no tiles was taken");

    const uint32_t columns = static_cast<uint32_t>(1 + size % 17);
    const std::vector<uint8_t> sheet = mtool::TileSheetPicture(tiles, columns, 1);
    mtool::TileList again;
    try {
        again = mtool::TilesFromPng(sheet, {}, "sheet.png");
    } catch (const mtool::Trouble& t) {
        Mismatch(std::string("the preview of the tiles does not pack: ") + t.what());
    }
    if (again.size() != tiles.size()) Mismatch("the preview gives another number of tiles");
    for (size_t i = 0; i < tiles.size(); ++i) {
        if (again[i].pixels != tiles[i].pixels) Mismatch("tile " + std::to_string(i) + " changes through preview");
    }
    const mtool::TileInput bytes = mtool::TilesFromSmsBytes(mtool::SmsTileBytes(tiles));
    if (!bytes.leftOut.empty() || bytes.tiles.size() != tiles.size()) Mismatch("the packed bytes are not whole tiles");
    for (size_t i = 0; i < tiles.size(); ++i) {
        if (bytes.tiles[i].pixels != tiles[i].pixels) Mismatch("tile " + std::to_string(i) + " changes as bytes");
    }
    return 0;
}
