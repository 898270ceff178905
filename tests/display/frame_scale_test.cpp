#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/frame_pixels.h"
#include "display/letterbox.h"

namespace {

using display::ScaleFrameRows;

// Each canvas pixel its own colour index pattern; colour n is pixel value n.
struct Fixture {
    display::Canvas frame{};
    display::PixelColours colours{};
    Fixture() {
        for (int i = 0; i < 256; ++i) colours[i] = 0xFF000000u | static_cast<uint32_t>(i);
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) frame[320 * y + x] = static_cast<uint8_t>((x * 7 + y * 13) & 255);
        }
    }
};

TEST(FrameScale, EveryPixelShowsTheCanvasPixelThePointerMapsItTo) {
    Fixture f;
    for (const auto& [w, h] : {std::pair{960, 720}, std::pair{320, 200}, std::pair{1001, 751}, std::pair{333, 250}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const int pitch = w * 4 + 12;
        std::vector<uint8_t> pixels(static_cast<size_t>(pitch) * h, 0xEE);
        const auto rows = ScaleFrameRows(f.frame, f.colours, w, h, 0, 199, pixels.data(), pitch);
        EXPECT_EQ(rows.firstOut, 0);
        EXPECT_EQ(rows.endOut, h);
        const display::ViewRect view{0, 0, w, h};
        for (int oy = 0; oy < h; oy += 3) {
            for (int ox = 0; ox < w; ox += 5) {
                const auto p = display::WindowToCanvas(view, ox, oy);
                uint32_t value;
                std::memcpy(&value, pixels.data() + oy * pitch + ox * 4, 4);
                ASSERT_EQ(value, f.colours[f.frame[320 * p.y + p.x]]) << ox << "," << oy;
            }
        }
        EXPECT_EQ(pixels[static_cast<size_t>(w) * 4], 0xEE);  // the pitch's padding stays
    }
}

TEST(FrameScale, ABandOfRowsWritesExactlyThePictureRowsThatShowThem) {
    Fixture f;
    const int w = 960;
    const int h = 720;  // 3.6 picture rows per canvas row
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * 4 * h, 0xEE);
    const auto rows = ScaleFrameRows(f.frame, f.colours, w, h, 10, 12, pixels.data(), w * 4);
    const display::ViewRect view{0, 0, w, h};
    for (int oy = 0; oy < h; ++oy) {
        const int row = display::WindowToCanvas(view, 0, oy).y;
        const bool inBand = row >= 10 && row <= 12;
        EXPECT_EQ(oy >= rows.firstOut && oy < rows.endOut, inBand) << oy;
        EXPECT_EQ(pixels[static_cast<size_t>(oy) * w * 4] != 0xEE, inBand) << oy;
    }
}

}  // namespace
