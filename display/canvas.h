// The off-screen canvas and its drawing primitives.
//
// All drawing goes to one 320x200 frame of palette indexes held in memory.
// Sprites and runs are clipped to the clip rectangle (the whole canvas).
// Glyphs and texts are meant to lie wholly inside the canvas; any part of
// them outside it is simply not drawn, so nothing lands outside the frame.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace display {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kCanvasBytes = kScreenWidth * kScreenHeight;  // 64000

// Pixel (x, y) is byte 320*y + x.
using Canvas = std::array<uint8_t, kCanvasBytes>;

// A sprite: width x height palette indexes row by row; index 0 is
// transparent. The pixels belong to the sprite's owner.
struct Sprite {
    uint16_t width;
    uint16_t height;
    const uint8_t* pixels;
};

// Inclusive limits; fixed at the whole canvas.
struct ClipRect {
    int16_t xMin;
    int16_t xMax;
    int16_t yMin;
    int16_t yMax;
};

// 256 glyphs of 8 row bytes, code page 850 order; bit 7 is the left pixel.
using Font8x8 = std::array<uint8_t, 2048>;

// Reserves and clears the canvas. Called once before the program's main
// steps; a failed reservation stops the program with run-time error 203.
void InitCanvas();

// The module's canvas, which every Draw* operation draws into.
Canvas& TheCanvas();

void ClearCanvas(Canvas& frame);
// Hands the frame to the display (platform layer's ShowFrame).
void PresentCanvas(const Canvas& frame);

void DrawSprite(int16_t x, int16_t y, const Sprite& sprite);
void DrawHLine(int16_t x, int16_t y, int16_t length, uint8_t colour);
void DrawVLine(int16_t x, int16_t y, int16_t length, uint8_t colour);
// One glyph of the built-in font (font.h), its set bits in `colour`.
void DrawGlyph(int32_t x, int32_t y, uint8_t colour, uint8_t character);
// Texts longer than 255 characters are cut at 255.
void DrawText(int16_t x, int16_t y, uint8_t colour, std::string_view text);

}  // namespace display
