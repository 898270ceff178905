#include "display/font.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using display::kFont8x8;

std::array<uint8_t, 8> GlyphRows(int code) {
    std::array<uint8_t, 8> rows{};
    for (int r = 0; r < 8; ++r) {
        rows[r] = kFont8x8[8 * code + r];
    }
    return rows;
}

struct KnownGlyph {
    int code;
    const char* what;
    std::array<uint8_t, 8> rows;
};

// Glyphs whose exact bitmaps are fixed: the rows by which this font is told
// apart from any other code page 850 font.
constexpr KnownGlyph kKnownGlyphs[] = {
    {0x01, "smiling face", {0x7E, 0x81, 0xA5, 0x81, 0xBD, 0x99, 0x81, 0x7E}},
    {0x30, "digit zero", {0x38, 0x6C, 0xC6, 0xD6, 0xC6, 0x6C, 0x38, 0x00}},
    {0x41, "capital A", {0x38, 0x6C, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00}},
    {0x61, "small a", {0x00, 0x00, 0x78, 0x0C, 0x7C, 0xCC, 0x76, 0x00}},
    {0xB0, "light shade", {0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88}},
    {0xC4, "box-drawing horizontal", {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00}},
    {0xDB, "full block", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
};

TEST(Font, KnownGlyphsHaveTheirExactRows) {
    for (const KnownGlyph& glyph : kKnownGlyphs) {
        EXPECT_EQ(GlyphRows(glyph.code), glyph.rows)
            << "glyph 0x" << std::hex << glyph.code << " (" << glyph.what << ")";
    }
}

bool IsBlank(int code) { return GlyphRows(code) == std::array<uint8_t, 8>{}; }

TEST(Font, OnlyNullSpaceAndNoBreakSpaceAreBlank) {
    for (int code = 0; code < 256; ++code) {
        const bool shouldBeBlank = code == 0x00 || code == 0x20 || code == 0xFF;
        EXPECT_EQ(IsBlank(code), shouldBeBlank) << "glyph 0x" << std::hex << code;
    }
}

}  // namespace
