#include "mtool/mission_picture.h"

#include <array>
#include <memory>

#include "editor/editor_state.h"
#include "editor/screen.h"
#include "mtool/io.h"
#include "mtool/report.h"
#include "mtool/tile_output.h"

namespace mtool {

blockfile::BlockSet ReadBlockSet(InputFile& input, const TileRequest* asTiles) {
    std::vector<uint8_t> bytes(blockfile::kBlockFileBytes);
    bytes.resize(input.ReadFull(bytes));
    if (asTiles != nullptr && (png::HasSignature(bytes) || IsMervantoText(bytes))) {
        const std::vector<uint8_t> rest = ReadAll(input, kMaxTileInputBytes);
        bytes.insert(bytes.end(), rest.begin(), rest.end());
        TileInput tiles = TilesFromBytes(bytes, *asTiles, input.name());
        if (tiles.tiles.size() < blockfile::kBlockKinds) {
            throw Trouble(input.name(), "holds " + Plural(tiles.tiles.size(), "tile") + "; the editor needs 16");
        }
        tiles.tiles.resize(blockfile::kBlockKinds);
        bytes = SmsTileBytes(tiles.tiles);
    } else if (bytes.size() < blockfile::kBlockFileBytes) {
        throw Trouble(input.name(),
                      "holds " + std::to_string(bytes.size()) + " bytes; the editor needs 512 (16 tiles)");
    }
    blockfile::BlockSet blocks;
    blockfile::DecodeBlockSet(
        std::span<const uint8_t, blockfile::kBlockFileBytes>(bytes.data(), blockfile::kBlockFileBytes), blocks);
    return blocks;
}

std::vector<uint8_t> PlayfieldPixels(const blockfile::BlockSet& blocks, const missions::MissionRecord& mission) {
    constexpr size_t kSide = editor::kSpriteSize;
    const size_t width = mission.width * kSide;
    std::vector<uint8_t> pixels(width * mission.height * kSide, 0);
    for (size_t y = 0; y < mission.height; ++y) {
        for (size_t x = 0; x < mission.width; ++x) {
            // Drawn over a cleared picture, a sprite's transparent pixels
            // and its pixels of index 0 are the same.
            const display::Sprite sprite = editor::BlockSprite(
                blocks, mission.cells[missions::CellIndex(static_cast<int>(x), static_cast<int>(y))]);
            for (size_t r = 0; r < kSide; ++r) {
                for (size_t c = 0; c < kSide; ++c) {
                    pixels[(y * kSide + r) * width + x * kSide + c] = sprite.pixels[r * kSide + c];
                }
            }
        }
    }
    return pixels;
}

display::Canvas ScreenPixels(const missions::MissionSet& set, uint8_t mission, const blockfile::BlockSet& blocks) {
    auto state = std::make_unique<editor::EditorState>();
    state->set = set;
    state->set.current = mission;
    state->set.selectedBlock = 1;
    state->blocks = blocks;
    display::InitCanvas();
    editor::DrawEditorPanel(*state, missions::CurrentMission(state->set));
    display::Canvas frame = display::TheCanvas();
    display::ClearCanvas(display::TheCanvas());
    return frame;
}

}  // namespace mtool
