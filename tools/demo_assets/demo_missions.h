// Our own demo mission file: three missions built from the demo blocks, in
// the layout of "MISSION.MLX" (each entry its 12 header bytes, then its
// width x height cells row by row).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace demo {

constexpr int kMissionCount = 3;
// Room for three entries of the largest playfield (15 x 31).
constexpr int kMissionFileCapacity = kMissionCount * (12 + 15 * 31);

struct MissionFile {
    std::array<uint8_t, kMissionFileCapacity> bytes;
    int size;
    std::span<const uint8_t> view() const { return {bytes.data(), static_cast<size_t>(size)}; }
};

MissionFile DemoMissionFile();

}  // namespace demo
