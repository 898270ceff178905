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

// One tile a benchmark iteration: Step on the 256 inputs in turn, its result
// kept from the optimiser.
template <class In, class Out, void (*Step)(const In&, Out&)>
void EachTile(benchmark::State& state, const std::array<In, 256>& inputs) {
    Out out{};
    size_t i = 0;
    for (auto _ : state) {
        Step(inputs[i++ & 255], out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_DecodeSmsTile(benchmark::State& state) {
    EachTile<tiles::SmsTile, tiles::PixelTile, tiles::DecodeSmsTile>(state, MakeTiles());
}
BENCHMARK(BM_DecodeSmsTile);

void BM_PackGenesisTile(benchmark::State& state) {
    const auto set = MakeTiles();
    std::array<tiles::PixelTile, 256> decoded{};
    for (size_t i = 0; i < set.size(); ++i) tiles::DecodeSmsTile(set[i], decoded[i]);
    EachTile<tiles::PixelTile, tiles::GenesisTile, tiles::PackGenesisTile>(state, decoded);
}
BENCHMARK(BM_PackGenesisTile);

// Both steps, as one tile of the converter's work.
void DecodeAndPack(const tiles::SmsTile& tile, tiles::GenesisTile& packed) {
    tiles::PixelTile pixels;
    tiles::DecodeSmsTile(tile, pixels);
    tiles::PackGenesisTile(pixels, packed);
}

void BM_DecodeAndPackTile(benchmark::State& state) {
    EachTile<tiles::SmsTile, tiles::GenesisTile, DecodeAndPack>(state, MakeTiles());
}
BENCHMARK(BM_DecodeAndPackTile);

}  // namespace
