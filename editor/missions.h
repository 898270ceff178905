// The mission set and the mission file "MISSION.MLX": up to 100 missions
// (mission_codec.h), read at start-up and written on the save key.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "editor/mission_codec.h"

namespace editor {

constexpr int kMaxMissions = 100;

constexpr const char* kMissionFileName = "MISSION.MLX";
// Where the editor keeps changes that a run ended without saving.
constexpr const char* kUnsavedFileName = "MISSION.MLX.unsaved";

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
    Loaded,     // the set holds the file's missions, or was left as it was
    TooLarge,   // an entry's width is above 15 or its height above 31
    TooMany,    // more than 100 entries
    Truncated,  // the file ends inside an entry (the editor stops with 100)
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
        if (set.count == kMaxMissions) return {LoadStatus::TooMany, 0};
        std::array<uint8_t, kHeaderBytes> header;
        if (!source.Read(std::span<uint8_t>(header))) return {LoadStatus::Truncated, set.count};
        // Checked before any cell is read, so nothing lands outside the grid.
        if (!HeaderFitsGrid(header)) return {LoadStatus::TooLarge, set.count};
        MissionRecord& mission = set.missions[set.count];
        DecodeHeader(header, mission);
        std::array<uint8_t, kGridCells> buffer;
        const std::span<uint8_t> cells(buffer.data(), EntrySize(mission) - kHeaderBytes);
        if (!source.Read(cells)) return {LoadStatus::Truncated, set.count};
        DecodeCells(cells, mission);
        ++set.count;
    }
    return {LoadStatus::Loaded, 0};
}

// Replaces the set by the missions of "MISSION.MLX" when FileExists says it
// can be opened; otherwise leaves the set as it is. Relies on ResetMissions
// having run first. An empty file leaves the single default mission. A file
// that ends inside an entry stops the program with run-time error 100.
// Entries that the grid cannot hold are refused (before their cells are
// read); the set then holds only part of the file.
LoadResult LoadMissions(MissionSet& set);

// The text the editor shows for a refused file, without a line end.
struct MessageText {
    std::array<char, 64> chars;
    uint8_t size;
    std::string_view view() const { return {chars.data(), size}; }
};
MessageText RefusalMessage(const LoadResult& result);

// Writes missions 0..count-1 to "MISSION.MLX" without ever destroying the
// old file, through the run-time's replacement (runtime/replace_file.h): the
// new contents take the old file's place only when all of them are on the
// disk; its permission bits carry over, a link stays a link, and an existing
// "MISSION.MLX" that cannot be opened for writing is not replaced. Each
// entry's hasBlock6 byte is computed from its playfield (EncodeEntry); the
// set itself is not changed.
// Returns 0 on success, else the run-time error number of the failure; then
// the old file is as it was and no temporary file is left behind.
int SaveMissions(const MissionSet& set);

// The whole mission file as a save of the set would write it.
struct MissionFileImage {
    std::array<uint8_t, kMaxMissions * kMaxEntryBytes> bytes;
    size_t size;
    bool operator==(const MissionFileImage& other) const;
};
void EncodeMissionFile(const MissionSet& set, MissionFileImage& image);

// Writes the set, in the mission file's format, to `name` as a save does;
// 0 or the run-time error number.
int SaveMissionsAs(const MissionSet& set, const char* name);

// True when the file exists and opens for reading and writing.
bool FileExists(const char* name);

}  // namespace editor
