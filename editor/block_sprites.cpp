#include "editor/block_sprites.h"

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

void LoadBlockSet(blockfile::BlockSet& blocks) {
    std::array<uint8_t, blockfile::kBlockFileBytes> bytes;
    constexpr size_t kTileBytes = blockfile::kTileBytes;
    rt::File file;
    rt::Open(file, blockfile::kBlockFileName);
    // One read per tile, as the file is laid out; a short file ends inside
    // tile at / 32 (tile 0 is block 1's).
    for (size_t at = 0; at < bytes.size(); at += kTileBytes)
        rt::ReadBlock(file, std::span(bytes).subspan(at, kTileBytes),
                      rt::Inside{"tile", static_cast<int64_t>(at / kTileBytes)});
    rt::Close(file);
    blockfile::DecodeBlockSet(bytes, blocks);
}

display::Sprite BlockSprite(const blockfile::BlockSet& blocks, uint8_t kind) {
    if (kind > blockfile::kBlockKinds) return UnknownBlockSprite();
    return {kSpriteSize, kSpriteSize, blocks.sprites[kind].pixels.data()};
}

display::Sprite UnknownBlockSprite() { return {kSpriteSize, kSpriteSize, kUnknownPixels.data()}; }

}  // namespace editor
