#include "mtool/tile_output.h"

#include "mtool/editor_picture.h"

namespace mtool {

std::vector<uint8_t> TileSheetPicture(const TileList& tiles, uint32_t columns, uint32_t scale) {
    const uint64_t rows = (tiles.size() + columns - 1) / columns;
    const uint64_t width = uint64_t{columns} * tiles::kTileSide;
    const uint64_t height = rows * tiles::kTileSide;
    CheckPictureSize(width, height, scale);
    const std::vector<uint8_t> pixels = tiles::SheetPixels(tiles, columns);
    const png::TextChunk note[] = {{std::string(kSheetNoteKeyword), SheetNoteText({tiles.size(), columns, scale})}};
    return EditorPicture(pixels, static_cast<uint32_t>(width), static_cast<uint32_t>(height), scale, note);
}

}  // namespace mtool
