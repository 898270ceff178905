#include "display/canvas.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "display/font.h"
#include "display/vga.h"
#include "runtime/run_error.h"

namespace display {

namespace {

constexpr int kMaxTextLength = 255;

constexpr ClipRect kClip{0, kScreenWidth - 1, 0, kScreenHeight - 1};

// Reserved once and kept until the program ends.
Canvas* g_canvas = nullptr;

}  // namespace

void InitCanvas() {
    if (g_canvas == nullptr) g_canvas = new (std::nothrow) Canvas;
    if (g_canvas == nullptr) rt::RunError(rt::kOutOfMemory);
    ClearCanvas(*g_canvas);
}

// Coordinates are wide so that a text running far to the right cannot wrap
// round. A cell that crosses the canvas edge is cut to the part inside, so
// nothing is ever written outside the canvas.
void DrawGlyph(int32_t x, int32_t y, uint8_t colour, uint8_t character) {
    if (x > kScreenWidth - 1 || x + 7 < 0 || y > kScreenHeight - 1 || y + 7 < 0) return;
    const int32_t r0 = std::max<int32_t>(0, -y);
    const int32_t r1 = std::min<int32_t>(7, kScreenHeight - 1 - y);
    // Bit 7 is column 0: keep the bits of the columns inside the canvas.
    unsigned mask = 0xFF;
    if (x < 0) mask &= 0xFFu >> -x;
    if (x + 7 > kScreenWidth - 1) mask &= (0xFFu << (x + 7 - (kScreenWidth - 1))) & 0xFFu;

    const uint8_t* rows = kFont8x8.data() + 8 * character;
    for (int32_t r = r0; r <= r1; ++r) {
        const unsigned bits = rows[r] & mask;
        if (bits == 0) continue;
        // Only set bits are visited, and they all lie inside the canvas, so
        // the negative column offsets of a left-cut cell are never written.
        uint8_t* row = g_canvas->data() + static_cast<ptrdiff_t>(kScreenWidth) * (y + r);
        for (int32_t c = 0; c < 8; ++c) {
            if (bits & (0x80u >> c)) row[x + c] = colour;
        }
    }
}

Canvas& TheCanvas() { return *g_canvas; }

void ClearCanvas(Canvas& frame) { std::memset(frame.data(), 0, frame.size()); }

void DrawSprite(int16_t x, int16_t y, const Sprite& sprite) {
    const int32_t w = sprite.width;
    const int32_t h = sprite.height;
    if (w == 0 || h == 0) return;
    const int32_t left = x;
    const int32_t top = y;
    const int32_t right = left + w - 1;
    const int32_t bottom = top + h - 1;
    if (right < kClip.xMin || left > kClip.xMax || bottom < kClip.yMin || top > kClip.yMax) return;

    const int32_t c0 = std::max<int32_t>(left, kClip.xMin);
    const int32_t c1 = std::min<int32_t>(right, kClip.xMax);
    const int32_t r0 = std::max<int32_t>(top, kClip.yMin);
    const int32_t r1 = std::min<int32_t>(bottom, kClip.yMax);
    const size_t run = static_cast<size_t>(c1 - c0 + 1);

    const uint8_t* src =
        sprite.pixels + static_cast<size_t>(r0 - top) * static_cast<size_t>(w) + static_cast<size_t>(c0 - left);
    uint8_t* dst = g_canvas->data() + static_cast<size_t>(r0) * kScreenWidth + static_cast<size_t>(c0);
    for (int32_t row = r0; row <= r1; ++row) {
        for (size_t i = 0; i < run; ++i) {
            const uint8_t pixel = src[i];
            if (pixel != 0) dst[i] = pixel;
        }
        src += w;
        dst += kScreenWidth;
    }
}

namespace {

// Cuts the run of `count` pixels from `start` to the limits lo..hi; false
// when nothing of it is left.
bool ClipRun(int32_t& start, int32_t& count, int32_t lo, int32_t hi) {
    if (start > hi) return false;
    if (start < lo) {
        count -= lo - start;
        start = lo;
    }
    if (start + count - 1 > hi) count = hi - start + 1;
    return count > 0;
}

}  // namespace

void DrawHLine(int16_t x, int16_t y, int16_t length, uint8_t colour) {
    if (y < kClip.yMin || y > kClip.yMax) return;
    int32_t start = x;
    int32_t count = length;
    if (!ClipRun(start, count, kClip.xMin, kClip.xMax)) return;
    std::memset(g_canvas->data() + static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(start), colour,
                static_cast<size_t>(count));
}

void DrawVLine(int16_t x, int16_t y, int16_t length, uint8_t colour) {
    if (x < kClip.xMin || x > kClip.xMax) return;
    int32_t start = y;
    int32_t count = length;
    if (!ClipRun(start, count, kClip.yMin, kClip.yMax)) return;
    uint8_t* p = g_canvas->data() + static_cast<size_t>(start) * kScreenWidth + static_cast<size_t>(x);
    for (int32_t i = 0; i < count; ++i, p += kScreenWidth) *p = colour;
}

void DrawText(int16_t x, int16_t y, uint8_t colour, std::string_view text) {
    const size_t length = std::min<size_t>(text.size(), kMaxTextLength);
    for (size_t i = 0; i < length; ++i) {
        DrawGlyph(x + 8 * static_cast<int32_t>(i), y, colour, static_cast<uint8_t>(text[i]));
    }
}

}  // namespace display
