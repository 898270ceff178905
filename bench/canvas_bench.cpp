// DrawSprite on the canvas, whole and clipped at the edges.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "display/canvas.h"

namespace {

// Every fourth pixel transparent, the rest in colours 1..15.
template <size_t N>
std::array<uint8_t, N> SpritePixels() {
    std::array<uint8_t, N> pixels{};
    for (size_t i = 0; i < N; ++i) pixels[i] = i % 4 == 3 ? 0 : static_cast<uint8_t>(1 + i % 15);
    return pixels;
}

const std::array<uint8_t, 64> kSmall = SpritePixels<64>();
const std::array<uint8_t, 400 * 16> kWide = SpritePixels<400 * 16>();

struct Placement {
    int16_t x;
    int16_t y;
};

void DrawAt(benchmark::State& state, const display::Sprite& sprite, Placement at) {
    display::InitCanvas();
    for (auto _ : state) {
        display::DrawSprite(at.x, at.y, sprite);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(display::TheCanvas().data());
}

void BM_DrawSprite8x8_Unclipped(benchmark::State& state) { DrawAt(state, {8, 8, kSmall.data()}, {100, 100}); }
BENCHMARK(BM_DrawSprite8x8_Unclipped);

// Cut on the left and at the top: 5 x 5 pixels show.
void BM_DrawSprite8x8_ClippedTopLeft(benchmark::State& state) { DrawAt(state, {8, 8, kSmall.data()}, {-3, -3}); }
BENCHMARK(BM_DrawSprite8x8_ClippedTopLeft);

// Cut on the right and at the bottom: 4 x 5 pixels show.
void BM_DrawSprite8x8_ClippedBottomRight(benchmark::State& state) { DrawAt(state, {8, 8, kSmall.data()}, {316, 195}); }
BENCHMARK(BM_DrawSprite8x8_ClippedBottomRight);

// Wholly outside: the clipping alone.
void BM_DrawSprite8x8_Outside(benchmark::State& state) { DrawAt(state, {8, 8, kSmall.data()}, {320, 10}); }
BENCHMARK(BM_DrawSprite8x8_Outside);

// 400 x 16 cut on both sides: every visible row is 320 pixels.
void BM_DrawSprite400x16_ClippedBothSides(benchmark::State& state) {
    DrawAt(state, {400, 16, kWide.data()}, {-40, 50});
}
BENCHMARK(BM_DrawSprite400x16_ClippedBothSides);

// The same 320 x 16 visible pixels from a sprite that fits.
void BM_DrawSprite320x16_Unclipped(benchmark::State& state) { DrawAt(state, {320, 16, kWide.data()}, {0, 50}); }
BENCHMARK(BM_DrawSprite320x16_Unclipped);

}  // namespace
