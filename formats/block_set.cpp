#include "formats/block_set.h"

#include <algorithm>

namespace blockfile {

void DecodeBlockSet(std::span<const uint8_t, kBlockFileBytes> bytes, BlockSet& blocks) {
    static_assert(sizeof(tiles::SmsTile::bytes) == kTileBytes);
    blocks.sprites[0].pixels.fill(0);
    for (int kind = 1; kind <= kBlockKinds; ++kind) {
        tiles::SmsTile tile;
        const auto from = bytes.subspan(static_cast<size_t>(kind - 1) * kTileBytes, kTileBytes);
        std::copy(from.begin(), from.end(), tile.bytes.begin());
        tiles::DecodeSmsTile(tile, blocks.sprites[kind]);
    }
}

}  // namespace blockfile
