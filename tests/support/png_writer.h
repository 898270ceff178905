// PNG files written with libpng directly, for the tests: every colour type,
// bit depth, interlacing, palette, transparency and text chunk that a paint
// program may write, independent of the tool set's own PNG writer.
#pragma once

#include <png.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct PngFields {
    uint32_t width = 0;
    uint32_t height = 0;
    int colourType = PNG_COLOR_TYPE_PALETTE;  // libpng's PNG_COLOR_TYPE_...
    int bitDepth = 8;
    int interlace = PNG_INTERLACE_NONE;
    // PLTE: red, green and blue bytes an entry.
    std::vector<uint8_t> palette{};
    // tRNS of a palette: the alpha of the first entries.
    std::vector<uint8_t> paletteAlpha{};
    // tRNS of a greyscale (the first value) or RGB picture: the colour that
    // is transparent, in samples of the bit depth.
    std::optional<std::vector<uint16_t>> transparentColour{};
    // tEXt chunks, keyword and text, written before the picture data.
    std::vector<std::pair<std::string, std::string>> text{};
    // One value a sample (an index, a grey level, a channel), row after row,
    // each within the bit depth.
    std::vector<uint16_t> samples{};
};

// The channels a pixel of the colour type has.
int ChannelsOf(int colourType);

// The file; fields that libpng refuses is a test failure and gives no bytes.
std::vector<uint8_t> EncodePng(const PngFields& fields);

}  // namespace testsupport
