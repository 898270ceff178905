// The canvas and its primitives: clipping of sprites and runs, glyphs and
// texts, clearing and presenting.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/canvas.h"
#include "display/fake/fake_platform.h"
#include "display/font.h"

namespace {

using display::Canvas;
using display::TheCanvas;

constexpr int kW = display::kScreenWidth;
constexpr int kH = display::kScreenHeight;

uint8_t At(int x, int y) { return TheCanvas()[static_cast<size_t>(y) * kW + x]; }

class CanvasTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::LoadScript("");
        display::InitCanvas();
    }
    static void Fill(uint8_t value) { std::fill(TheCanvas().begin(), TheCanvas().end(), value); }
};

// A sprite whose every pixel is non-zero and tells its own row and column.
struct TestSprite {
    int width;
    int height;
    std::vector<uint8_t> pixels;
    uint8_t at(int col, int row) const { return pixels[static_cast<size_t>(row) * width + col]; }
    display::Sprite view() const {
        return {static_cast<uint16_t>(width), static_cast<uint16_t>(height), pixels.data()};
    }
};

TestSprite MakeSprite(int width, int height) {
    TestSprite s{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height)};
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            s.pixels[static_cast<size_t>(r) * width + c] = static_cast<uint8_t>((r * 31 + c) % 255 + 1);
        }
    }
    return s;
}

TEST_F(CanvasTest, StartsClearedAndClipsToTheWholeCanvas) {
    Fill(0x5A);
    display::InitCanvas();
    EXPECT_TRUE(std::all_of(TheCanvas().begin(), TheCanvas().end(), [](uint8_t b) { return b == 0; }));
    // A sprite larger than the canvas on every side fills exactly the canvas:
    // the clip rectangle is (0, 0) to (319, 199).
    const std::vector<uint8_t> pixels(static_cast<size_t>(kW + 2) * (kH + 2), 3);
    display::DrawSprite(-1, -1, {static_cast<uint16_t>(kW + 2), static_cast<uint16_t>(kH + 2), pixels.data()});
    EXPECT_TRUE(std::all_of(TheCanvas().begin(), TheCanvas().end(), [](uint8_t b) { return b == 3; }));
}

TEST_F(CanvasTest, ClearCanvasZeroesTheFrameItIsGiven) {
    Canvas other;
    other.fill(0xFF);
    Fill(0x33);
    display::ClearCanvas(other);
    EXPECT_TRUE(std::all_of(other.begin(), other.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(At(0, 0), 0x33) << "only the frame given is cleared";
    display::ClearCanvas(TheCanvas());
    EXPECT_TRUE(std::all_of(TheCanvas().begin(), TheCanvas().end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(CanvasTest, PresentCanvasShowsTheFrameUnchanged) {
    for (size_t i = 0; i < TheCanvas().size(); ++i) TheCanvas()[i] = static_cast<uint8_t>(i * 7 + i / 320);
    display::PresentCanvas(TheCanvas());
    ASSERT_EQ(fake::TheRecord().framesPresented, 1);
    EXPECT_TRUE(fake::TheRecord().lastFrame == TheCanvas());
}

// Where a sprite lands: sprite column firstCol appears at canvas column x0,
// and so on up to x1; rows likewise. x0 > x1 means nothing is drawn.
struct SpriteCase {
    const char* name;
    int16_t x, y;
    int width, height;
    int x0, x1, firstCol;
    int y0, y1, firstRow;
};

const SpriteCase kSpriteCases[] = {
    {"inside", 100, 50, 8, 8, 100, 107, 0, 50, 57, 0},
    {"cut on the left", -3, 10, 8, 8, 0, 4, 3, 10, 17, 0},
    {"cut on the right", 316, 10, 8, 8, 316, 319, 0, 10, 17, 0},
    {"bottom row free", 100, 191, 8, 8, 100, 107, 0, 191, 198, 0},
    {"cut at the bottom", 100, 195, 8, 8, 100, 107, 0, 195, 199, 0},
    {"cut at the top", 40, -5, 8, 8, 40, 47, 0, 0, 2, 5},
    {"one pixel in the top-left corner", -7, -7, 8, 8, 0, 0, 7, 0, 0, 7},
    {"bottom-right corner", 312, 192, 8, 8, 312, 319, 0, 192, 199, 0},
    {"left of the canvas", -8, 10, 8, 8, 1, 0, 0, 1, 0, 0},
    {"right of the canvas", 320, 10, 8, 8, 1, 0, 0, 1, 0, 0},
    {"above the canvas", 10, -8, 8, 8, 1, 0, 0, 1, 0, 0},
    {"below the canvas", 10, 200, 8, 8, 1, 0, 0, 1, 0, 0},
    {"far corner of the coordinates", 32767, 32767, 8, 8, 1, 0, 0, 1, 0, 0},
    {"most negative coordinates", -32768, -32768, 8, 8, 1, 0, 0, 1, 0, 0},
    {"wider than the canvas, cut on both sides", -40, 20, 400, 3, 0, 319, 40, 20, 22, 0},
    {"taller than the canvas", 5, -100, 2, 400, 5, 6, 0, 0, 199, 100},
    {"widest sprite from the most negative x", -32768, 7, 65535, 1, 0, 319, 32768, 7, 7, 0},
    {"widest sprite that just misses", -32768, 7, 32768, 1, 1, 0, 0, 1, 0, 0},
    {"width 0", 10, 10, 0, 8, 1, 0, 0, 1, 0, 0},
    {"height 0", 10, 10, 8, 0, 1, 0, 0, 1, 0, 0},
};

TEST_F(CanvasTest, SpritesAreClippedToTheCanvas) {
    for (const SpriteCase& c : kSpriteCases) {
        SCOPED_TRACE(c.name);
        display::ClearCanvas(TheCanvas());
        const TestSprite s = MakeSprite(c.width, c.height);
        display::DrawSprite(c.x, c.y, s.view());
        int mismatches = 0;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const bool inside = x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
                const uint8_t want = inside ? s.at(c.firstCol + x - c.x0, c.firstRow + y - c.y0) : 0;
                if (At(x, y) != want && mismatches++ < 5) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(At(x, y)) << ", want " << int(want);
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST_F(CanvasTest, SpriteZeroPixelsAreTransparent) {
    Fill(9);
    const std::vector<uint8_t> pixels = {0, 4, 0, 5, 0, 6};  // 3 x 2
    display::DrawSprite(-1, 0, {3, 2, pixels.data()});
    EXPECT_EQ(At(0, 0), 4);
    EXPECT_EQ(At(1, 0), 9);
    EXPECT_EQ(At(0, 1), 9);
    EXPECT_EQ(At(1, 1), 6);
    EXPECT_EQ(At(2, 0), 9);
}

// A run covers first..last of its row or column; first > last: nothing.
struct RunCase {
    int16_t x, y, length;
    int first, last;
};

const RunCase kHLineCases[] = {
    {-5, 10, 10, 0, 4},        {-20, 10, 10, 1, 0},      {310, 10, 20, 310, 319},   {5, 10, 0, 1, 0},
    {5, 10, -3, 1, 0},         {0, 0, 320, 0, 319},      {319, 199, 1, 319, 319},   {320, 10, 5, 1, 0},
    {10, -1, 5, 1, 0},         {10, 200, 5, 1, 0},       {-10, 3, 10, 1, 0},        {-10, 3, 11, 0, 0},
    {100, 5, 32767, 100, 319}, {-32768, 5, 32767, 1, 0}, {-32768, 6, -32768, 1, 0},
};

const RunCase kVLineCases[] = {
    {6, 6, 244, 6, 199},      {6, -5, 10, 0, 4},     {6, -20, 10, 1, 0},    {6, 190, 20, 190, 199},
    {6, 10, 0, 1, 0},         {6, 10, -1, 1, 0},     {-1, 5, 5, 1, 0},      {320, 5, 5, 1, 0},
    {6, 200, 1, 1, 0},        {319, 0, 200, 0, 199}, {0, 199, 1, 199, 199}, {6, 100, 32767, 100, 199},
    {6, -32768, 32767, 1, 0},
};

void CheckRun(bool horizontal, const RunCase& c, uint8_t colour, uint8_t background) {
    int mismatches = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const int along = horizontal ? x : y;
            const bool onLine = horizontal ? y == c.y : x == c.x;
            const uint8_t want = onLine && along >= c.first && along <= c.last ? colour : background;
            if (At(x, y) != want && mismatches++ < 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(At(x, y)) << ", want " << int(want);
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(CanvasTest, HorizontalRunsAreClipped) {
    for (const RunCase& c : kHLineCases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y << " length " << c.length);
        Fill(0xEE);
        display::DrawHLine(c.x, c.y, c.length, 7);
        CheckRun(true, c, 7, 0xEE);
    }
}

TEST_F(CanvasTest, VerticalRunsAreClipped) {
    for (const RunCase& c : kVLineCases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y << " length " << c.length);
        Fill(0xEE);
        display::DrawVLine(c.x, c.y, c.length, 7);
        CheckRun(false, c, 7, 0xEE);
    }
}

TEST_F(CanvasTest, RunsWriteColourZero) {
    Fill(0xAA);
    display::DrawHLine(10, 10, 5, 0);
    CheckRun(true, {10, 10, 5, 10, 14}, 0, 0xAA);
    Fill(0xAA);
    display::DrawVLine(50, 20, 5, 0);
    CheckRun(false, {50, 20, 5, 20, 24}, 0, 0xAA);
}

// The pixels of the glyph of `character` drawn at (x, y) that lie on the
// canvas, over `background`.
Canvas ExpectedGlyphs(std::string_view text, int x, int y, uint8_t colour, uint8_t background) {
    Canvas want;
    want.fill(background);
    for (size_t i = 0; i < text.size(); ++i) {
        const auto ch = static_cast<uint8_t>(text[i]);
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) {
                const int px = x + 8 * static_cast<int>(i) + c;
                const int py = y + r;
                if ((display::kFont8x8[8 * ch + r] & (0x80 >> c)) && px >= 0 && px < kW && py >= 0 && py < kH) {
                    want[static_cast<size_t>(py) * kW + px] = colour;
                }
            }
        }
    }
    return want;
}

TEST_F(CanvasTest, GlyphOfCapitalAIsInkOnly) {
    Fill(0x11);
    display::DrawGlyph(10, 20, 5, 'A');
    const uint8_t rows[8] = {0x38, 0x6C, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00};
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            EXPECT_EQ(At(10 + c, 20 + r), (rows[r] & (0x80 >> c)) ? 5 : 0x11) << "row " << r << " column " << c;
        }
    }
    EXPECT_TRUE(TheCanvas() == ExpectedGlyphs("A", 10, 20, 5, 0x11));
}

struct TextCase {
    const char* name;
    std::string text;
    int16_t x, y;
};

const TextCase kTextCases[] = {
    {"a blank glyph changes nothing", " ", 40, 40},
    {"two letters side by side", "AB", 128, 8},
    {"control codes draw their own glyphs", std::string("\x01\x00\x1F\x0D", 4), 0, 0},
    {"code page 850 glyphs", "\xB0\xC4\xDB", 200, 100},
    {"the bottom-right cell", "Z", 312, 192},
    {"the empty text", "", 100, 100},
    {"a cell across the left edge is cut", "A", -3, 50},
    {"a cell across the bottom edge is cut", "A", 50, 196},
    {"a text running off the right edge is cut", "ABCDEFGH", 300, 10},
    {"a text far outside draws nothing", "ABC", -500, -500},
};

TEST_F(CanvasTest, TextsDrawOneGlyphEveryEightPixels) {
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(c.name);
        Fill(0x22);
        display::DrawText(c.x, c.y, 9, c.text);
        EXPECT_TRUE(TheCanvas() == ExpectedGlyphs(c.text, c.x, c.y, 9, 0x22));
    }
}

TEST_F(CanvasTest, TwoLettersLandInTheirOwnCells) {
    display::DrawText(128, 8, 1, "AB");
    // "A" fills x 128..135 and "B" x 136..143, both on rows 8..15.
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            EXPECT_EQ(At(128 + c, 8 + r) != 0, (display::kFont8x8[8 * 'A' + r] & (0x80 >> c)) != 0);
            EXPECT_EQ(At(136 + c, 8 + r) != 0, (display::kFont8x8[8 * 'B' + r] & (0x80 >> c)) != 0);
        }
    }
    EXPECT_EQ(At(128, 11), 1);  // the crossbar of the A: row 3 is FE
    EXPECT_EQ(At(134, 11), 1);
}

TEST_F(CanvasTest, TextIsCutAt255Characters) {
    // Characters 0..254 lie left of the canvas; the 256th would start at x 0.
    const std::string text(300, 'A');
    display::DrawText(-8 * 255, 0, 3, text);
    EXPECT_TRUE(std::all_of(TheCanvas().begin(), TheCanvas().end(), [](uint8_t b) { return b == 0; }));
    display::DrawText(-8 * 254, 0, 3, text);
    EXPECT_TRUE(TheCanvas() == ExpectedGlyphs("A", 0, 0, 3, 0));
}

TEST_F(CanvasTest, WorkingFontCopyMatchesTheBuiltInFont) {
    // Every glyph drawn into its own cell shows exactly the built-in rows.
    for (int ch = 0; ch < 256; ++ch) {
        display::ClearCanvas(TheCanvas());
        display::DrawGlyph(0, 0, 1, static_cast<uint8_t>(ch));
        for (int r = 0; r < 8; ++r) {
            uint8_t row = 0;
            for (int c = 0; c < 8; ++c) row = static_cast<uint8_t>(row | (At(c, r) ? 0x80 >> c : 0));
            ASSERT_EQ(row, display::kFont8x8[8 * ch + r]) << "glyph " << ch << " row " << r;
        }
    }
}

}  // namespace
