#include "editor/block_set.h"

#include <algorithm>

#include "runtime/files.h"

namespace editor {

namespace {

// A white question mark on bright red: no block of the game looks like it.
constexpr std::array<uint8_t, 64> kUnknownPixels = {
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 3, 3, 3, 3, 6, 6, 6, 3, 3, 6, 6, 3, 3, 6, 6, 6, 6, 6, 3, 3, 6, 6,
    6, 6, 6, 3, 3, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 3, 3, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
};

}  // namespace

void LoadBlockSet(BlockSet& blocks) {
    std::array<uint8_t, kBlockFileBytes> bytes;
    constexpr size_t kTileBytes = sizeof(tiles::SmsTile::bytes);
    rt::File file;
    rt::Open(file, kBlockFileName);
    // One read per tile, as the file is laid out; a short file ends inside
    // tile at / 32 (tile 0 is block 1's).
    for (size_t at = 0; at < bytes.size(); at += kTileBytes)
        rt::ReadBlock(file, std::span(bytes).subspan(at, kTileBytes),
                      rt::Inside{"tile", static_cast<int64_t>(at / kTileBytes)});
    rt::Close(file);
    DecodeBlockSet(bytes, blocks);
}

void DecodeBlockSet(std::span<const uint8_t, kBlockFileBytes> bytes, BlockSet& blocks) {
    blocks.sprites[0].pixels.fill(0);
    for (int kind = 1; kind <= kBlockKinds; ++kind) {
        tiles::SmsTile tile;
        const auto from = bytes.subspan(static_cast<size_t>(kind - 1) * tile.bytes.size(), tile.bytes.size());
        std::copy(from.begin(), from.end(), tile.bytes.begin());
        tiles::DecodeSmsTile(tile, blocks.sprites[kind]);
    }
}

display::Sprite BlockSprite(const BlockSet& blocks, uint8_t kind) {
    if (kind > kBlockKinds) return UnknownBlockSprite();
    return {kSpriteSize, kSpriteSize, blocks.sprites[kind].pixels.data()};
}

display::Sprite UnknownBlockSprite() { return {kSpriteSize, kSpriteSize, kUnknownPixels.data()}; }

}  // namespace editor
