// The tile codecs, per tile: decoding a Master System tile and packing the
// result for the Mega Drive, as the tile converter does for every tile.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "formats/tile_codec.h"

namespace {

// 256 different tiles, so that the branch predictor cannot learn one.
std::array<tiles::SmsTile, 256> MakeTiles() {
    std::array<tiles::SmsTile, 256> set{};
    uint32_t seed = 12345;
    for (tiles::SmsTile& tile : set) {
        for (uint8_t& b : tile.bytes) {
            seed = seed * 1103515245u + 12345u;
            b = static_cast<uint8_t>(seed >> 16);
        }
    }
    return set;
}

void BM_DecodeSmsTile(benchmark::State& state) {
    const auto set = MakeTiles();
    tiles::PixelTile pixels{};
    size_t i = 0;
    for (auto _ : state) {
        tiles::DecodeSmsTile(set[i++ & 255], pixels);
        benchmark::DoNotOptimize(pixels);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_DecodeSmsTile);

void BM_PackGenesisTile(benchmark::State& state) {
    const auto set = MakeTiles();
    std::array<tiles::PixelTile, 256> decoded{};
    for (size_t i = 0; i < set.size(); ++i) tiles::DecodeSmsTile(set[i], decoded[i]);
    tiles::GenesisTile packed{};
    size_t i = 0;
    for (auto _ : state) {
        tiles::PackGenesisTile(decoded[i++ & 255], packed);
        benchmark::DoNotOptimize(packed);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PackGenesisTile);

// Both steps, as one tile of the converter's work.
void BM_DecodeAndPackTile(benchmark::State& state) {
    const auto set = MakeTiles();
    tiles::PixelTile pixels{};
    tiles::GenesisTile packed{};
    size_t i = 0;
    for (auto _ : state) {
        tiles::DecodeSmsTile(set[i++ & 255], pixels);
        tiles::PackGenesisTile(pixels, packed);
        benchmark::DoNotOptimize(packed);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_DecodeAndPackTile);

}  // namespace
