#include "mtool/editor_picture.h"

#include <string>

#include "display/vga.h"
#include "editor/graphics.h"
#include "formats/png_image.h"
#include "mtool/report.h"

namespace mtool {

std::vector<uint8_t> EditorPaletteRgb() {
    std::vector<uint8_t> rgb;
    for (const display::PaletteEntry& e : editor::kEditorPalette) {
        for (uint8_t level : {e.red, e.green, e.blue}) rgb.push_back(display::DacLevelTo8Bit(level));
    }
    return rgb;
}

void CheckPictureSize(uint64_t width, uint64_t height, uint32_t scale) {
    const uint64_t across = width * scale;
    const uint64_t down = height * scale;
    if (across > png::kLargestSide || down > png::kLargestSide) {
        throw Trouble("", "the picture would be " + std::to_string(across) + " x " + std::to_string(down) +
                              " pixels, more than PNG readers take (" + std::to_string(png::kLargestSide) + " a side)");
    }
}

std::vector<uint8_t> EditorPicture(std::span<const uint8_t> pixels, uint32_t width, uint32_t height, uint32_t scale,
                                   std::span<const png::TextChunk> text) {
    CheckPictureSize(width, height, scale);
    return png::EncodeIndexed(pixels, width, height, EditorPaletteRgb(), scale, text);
}

}  // namespace mtool
