// Presenting: the finished frame through the palette into the window's
// texture buffer, as the SDL backend does on every changed frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "display/canvas.h"
#include "display/frame_pixels.h"
#include "display/vga.h"

namespace {

void BM_PresentThroughPalette(benchmark::State& state) {
    // Every index in use, so that the lookups spread over the whole table.
    static display::Canvas frame;
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + i / 320);
    display::PixelColours colours{};
    for (size_t i = 0; i < colours.size(); ++i) {
        const auto level = static_cast<uint8_t>(i & 63);
        colours[i] = 0xFF000000u | uint32_t{display::DacLevelTo8Bit(level)} << 16 |
                     uint32_t{display::DacLevelTo8Bit(static_cast<uint8_t>(63 - level))} << 8 |
                     uint32_t{display::DacLevelTo8Bit(static_cast<uint8_t>(i >> 2))};
    }
    // A streaming texture of 320 ARGB pixels a row.
    constexpr ptrdiff_t kPitch = display::kScreenWidth * 4;
    std::vector<uint8_t> texture(static_cast<size_t>(kPitch) * display::kScreenHeight);
    for (auto _ : state) {
        display::ConvertFrame(frame, colours, texture.data(), kPitch);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(texture.data());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * display::kCanvasBytes);
}
BENCHMARK(BM_PresentThroughPalette)->Unit(benchmark::kMicrosecond);

}  // namespace
