#include "formats/mission_codec.h"

namespace missions {

MissionRecord DefaultMission() {
    MissionRecord mission{};
    mission.width = 10;
    mission.height = 22;
    mission.speed = 1;
    mission.preview = 2;
    return mission;
}

std::array<uint8_t, kHeaderBytes> HeaderBytes(const MissionRecord& mission) {
    std::array<uint8_t, kHeaderBytes> bytes{};
    for (size_t i = 0; i < kHeaderFields.size(); ++i) bytes[i] = mission.*kHeaderFields[i].field;
    return bytes;
}

bool HeaderFitsGrid(std::span<const uint8_t, kHeaderBytes> header) {
    return header[kWidthByte] <= kGridColumns && header[kHeightByte] <= kGridRows;
}

void DecodeHeader(std::span<const uint8_t, kHeaderBytes> header, MissionRecord& mission) {
    for (size_t i = 0; i < kHeaderFields.size(); ++i) mission.*kHeaderFields[i].field = header[i];
}

void DecodeCells(std::span<const uint8_t> cells, MissionRecord& mission) {
    size_t at = 0;
    for (int y = 0; y < mission.height; ++y) {
        for (int x = 0; x < mission.width; ++x) mission.cells[CellIndex(x, y)] = cells[at++];
    }
}

size_t EntrySize(const MissionRecord& mission) {
    return kHeaderBytes + static_cast<size_t>(mission.width) * mission.height;
}

size_t EncodeEntry(const MissionRecord& mission, std::span<uint8_t, kMaxEntryBytes> out) {
    return EncodeEntry(mission, out, Block6Byte::kComputed);
}

size_t EncodeEntry(const MissionRecord& mission, std::span<uint8_t, kMaxEntryBytes> out, Block6Byte block6) {
    const std::array<uint8_t, kHeaderBytes> header = HeaderBytes(mission);
    size_t used = 0;
    for (uint8_t byte : header) out[used++] = byte;
    if (block6 == Block6Byte::kComputed) out[kHasBlock6Byte] = HasBlock6(mission) ? 1 : 0;
    for (int y = 0; y < mission.height; ++y) {
        for (int x = 0; x < mission.width; ++x) out[used++] = mission.cells[CellIndex(x, y)];
    }
    return used;
}

bool HasBlock6(const MissionRecord& mission) {
    for (int y = 0; y < mission.height; ++y) {
        for (int x = 0; x < mission.width; ++x) {
            if (mission.cells[CellIndex(x, y)] == 6) return true;
        }
    }
    return false;
}

}  // namespace missions
