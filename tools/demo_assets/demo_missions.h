// Our own demo mission file: three missions built from the demo blocks,
// encoded as the editor saves "MISSION.MLX" (formats/mission_codec.h).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "formats/mission_codec.h"

namespace demo {

constexpr int kMissionCount = 3;
// Room for three entries of the largest playfield.
constexpr int kMissionFileCapacity = kMissionCount * missions::kMaxEntryBytes;

struct MissionFile {
    std::array<uint8_t, kMissionFileCapacity> bytes;
    int size;
    std::span<const uint8_t> view() const { return {bytes.data(), static_cast<size_t>(size)}; }
};

MissionFile DemoMissionFile();

}  // namespace demo
