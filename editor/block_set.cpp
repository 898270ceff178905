#include "editor/block_set.h"

#include "runtime/files.h"

namespace editor {

namespace {

// Black, then grey, red, green, blue and yellow at the levels 15, 31, 63.
constexpr std::array<display::PaletteEntry, 16> kEditorPalette = {{
    {0, 0, 0},
    {15, 15, 15},
    {31, 31, 31},
    {63, 63, 63},
    {15, 0, 0},
    {31, 0, 0},
    {63, 0, 0},
    {0, 15, 0},
    {0, 31, 0},
    {0, 63, 0},
    {0, 0, 15},
    {0, 0, 31},
    {0, 0, 63},
    {15, 15, 0},
    {31, 31, 0},
    {63, 63, 0},
}};

// 0 transparent, 8 green outline, 15 bright yellow fill.
constexpr std::array<uint8_t, 64> kPointerPixels = {
    8, 8,  0,  0,  0,  0, 0, 0, 8, 15, 8,  0,  0,  0,  0, 0, 8, 15, 15, 8,  0, 0, 0, 0, 8, 15, 15, 15, 8, 0, 0, 0,
    8, 15, 15, 15, 15, 8, 0, 0, 8, 15, 15, 15, 15, 15, 8, 0, 8, 8,  8,  15, 8, 8, 8, 8, 0, 0,  8,  8,  8, 8, 0, 0,
};

// A white question mark on bright red: no block of the game looks like it.
constexpr std::array<uint8_t, 64> kUnknownPixels = {
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 3, 3, 3, 3, 6, 6, 6, 3, 3, 6, 6, 3, 3, 6, 6, 6, 6, 6, 3, 3, 6, 6,
    6, 6, 6, 3, 3, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 3, 3, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
};

}  // namespace

void SetEditorPalette(PaletteBuffer& palette) {
    for (size_t i = 0; i < kEditorPalette.size(); ++i) palette[i] = kEditorPalette[i];
    display::UploadPalette(palette.data(), static_cast<uint16_t>(palette.size()), 0, 0);
}

void LoadBlockSet(BlockSet& blocks) {
    blocks.sprites[0].pixels.fill(0);
    rt::File file;
    rt::Open(file, kBlockFileName);
    for (int kind = 1; kind <= kBlockKinds; ++kind) {
        tiles::SmsTile tile;
        rt::ReadBlock(file, tile.bytes);
        tiles::DecodeSmsTile(tile, blocks.sprites[kind]);
    }
    rt::Close(file);
}

display::Sprite BlockSprite(const BlockSet& blocks, uint8_t kind) {
    if (kind > kBlockKinds) return UnknownBlockSprite();
    return {kSpriteSize, kSpriteSize, blocks.sprites[kind].pixels.data()};
}

display::Sprite PointerSprite() { return {kSpriteSize, kSpriteSize, kPointerPixels.data()}; }

display::Sprite UnknownBlockSprite() { return {kSpriteSize, kSpriteSize, kUnknownPixels.data()}; }

}  // namespace editor
