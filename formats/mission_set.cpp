#include "formats/mission_set.h"

#include <algorithm>

namespace missions {

MissionRecord& CurrentMission(MissionSet& set) { return set.missions[set.current]; }
const MissionRecord& CurrentMission(const MissionSet& set) { return set.missions[set.current]; }

void ResetMissions(MissionSet& set) {
    set.missions.fill(DefaultMission());
    set.current = 0;
    set.count = 1;
    set.selectedBlock = 1;
}

bool MissionFileImage::operator==(const MissionFileImage& other) const {
    return size == other.size &&
           std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size), other.bytes.begin());
}

void EncodeMissionFile(const MissionSet& set, MissionFileImage& image) {
    image.size = 0;
    for (int i = 0; i < set.count; ++i) {
        const std::span<uint8_t, kMaxEntryBytes> entry(image.bytes.data() + image.size, kMaxEntryBytes);
        image.size += EncodeEntry(set.missions[i], entry);
    }
}

}  // namespace missions
