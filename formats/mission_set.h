// The mission set and the mission file "MISSION.MLX": up to 100 missions
// (mission_codec.h) one entry after the other, the rules by which a file is
// read, and the bytes a save of a set writes. No file access: every
// reader and writer of the file (the editor, mtool, the demo assets, the
// tests) brings its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/mission_codec.h"

namespace missions {

constexpr int kMaxMissions = 100;

constexpr const char* kMissionFileName = "MISSION.MLX";

struct MissionSet {
    std::array<MissionRecord, kMaxMissions> missions;
    uint8_t count;    // 1..100: slots 0..count-1 are the set
    uint8_t current;  // 0..count-1: the slot being edited
    // The block kind (1..16) that the left button paints. Editing state kept
    // beside the set; it is not stored in the file.
    uint8_t selectedBlock;
};

// The mission being edited: slot `current`.
MissionRecord& CurrentMission(MissionSet& set);
const MissionRecord& CurrentMission(const MissionSet& set);

// All 100 slots default, one mission, current 0, selectedBlock 1.
void ResetMissions(MissionSet& set);

// Why a mission file was refused; the file is then left alone and the
// editor must not run on it.
enum class LoadStatus {
    kLoaded,     // the set holds the file's missions, or was left as it was
    kTooLarge,   // an entry's width is above 15 or its height above 31
    kTooMany,    // more than 100 entries
    kTruncated,  // the file ends inside an entry (the editor stops with 100)
};

struct LoadResult {
    LoadStatus status;
    uint8_t mission;  // the refused entry, counting from 0 (TooLarge, Truncated)
};

// The loading rules of the mission file, for the editor and for every tool
// that must give the editor's verdict on a file. Entries are read from the
// start of the file until it ends: a 101st entry refuses the file
// (TooMany), as does a header whose size the grid cannot hold (TooLarge,
// decided before any of its cells is read); an entry that the file ends
// inside makes it Truncated. Slots 0 on take the entries read whole, and
// `count` says how many they are (the slot after them may hold a header
// read in part); nothing else of the set changes.
//
// `source` gives the file's bytes: source.BeforeEnd() is true while bytes
// are left, and source.Read(buffer) fills the whole buffer, or gives false
// when the file ends first.
template <typename Source>
LoadResult ReadMissionEntries(Source& source, MissionSet& set) {
    set.count = 0;
    while (source.BeforeEnd()) {
        if (set.count == kMaxMissions) return {LoadStatus::kTooMany, 0};
        std::array<uint8_t, kHeaderBytes> header;
        if (!source.Read(std::span<uint8_t>(header))) return {LoadStatus::kTruncated, set.count};
        // Checked before any cell is read, so nothing lands outside the grid.
        if (!HeaderFitsGrid(header)) return {LoadStatus::kTooLarge, set.count};
        MissionRecord& mission = set.missions[set.count];
        DecodeHeader(header, mission);
        std::array<uint8_t, kGridCells> buffer;
        const std::span<uint8_t> cells(buffer.data(), EntrySize(mission) - kHeaderBytes);
        if (!source.Read(cells)) return {LoadStatus::kTruncated, set.count};
        DecodeCells(cells, mission);
        ++set.count;
    }
    return {LoadStatus::kLoaded, 0};
}

// The whole mission file as a save of the set would write it.
struct MissionFileImage {
    std::array<uint8_t, kMaxMissions * kMaxEntryBytes> bytes;
    size_t size;
    bool operator==(const MissionFileImage& other) const;
};
void EncodeMissionFile(const MissionSet& set, MissionFileImage& image);

}  // namespace missions
