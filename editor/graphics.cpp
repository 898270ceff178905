#include "editor/graphics.h"

namespace editor {

namespace {

constexpr uint16_t kPointerSize = 8;

// 0 transparent, 8 green outline, 15 bright yellow fill.
constexpr std::array<uint8_t, kPointerSize* kPointerSize> kPointerPixels = {
    8, 8,  0,  0,  0,  0, 0, 0, 8, 15, 8,  0,  0,  0,  0, 0, 8, 15, 15, 8,  0, 0, 0, 0, 8, 15, 15, 15, 8, 0, 0, 0,
    8, 15, 15, 15, 15, 8, 0, 0, 8, 15, 15, 15, 15, 15, 8, 0, 8, 8,  8,  15, 8, 8, 8, 8, 0, 0,  8,  8,  8, 8, 0, 0,
};

}  // namespace

display::Sprite PointerSprite() { return {kPointerSize, kPointerSize, kPointerPixels.data()}; }

}  // namespace editor
