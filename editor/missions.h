// The mission set and the mission file "MISSION.MLX".
//
// A mission is a 12-byte header of settings and a grid of 31 rows by 15
// columns of block kinds (0 empty, 1..16 a block). Only the top-left
// width x height part is the playfield: it alone is drawn, edited and saved.
// Cells outside it keep their contents for the rest of the run.
//
// The file holds the missions one after the other, each as its 12 header
// bytes followed by its width x height playfield cells, row by row. There is
// no signature, no count and no checksum.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace editor {

constexpr int kGridColumns = 15;
constexpr int kGridRows = 31;
constexpr int kGridCells = kGridColumns * kGridRows;  // 465
constexpr int kHeaderBytes = 12;
constexpr int kMaxMissions = 100;
constexpr int kMaxEntryBytes = kHeaderBytes + kGridCells;

constexpr const char* kMissionFileName = "MISSION.MLX";

// The fields are in file order: field n is header byte n.
struct MissionRecord {
    uint8_t width;
    uint8_t height;
    uint8_t bombs;
    uint8_t extended;
    uint8_t countdown;
    uint8_t hasBlock6;
    uint8_t singleCount;
    uint8_t doubleCount;
    uint8_t tripleCount;
    uint8_t morlixCount;
    uint8_t speed;
    uint8_t preview;
    // Cell at column x, row y is element 15*y + x.
    std::array<uint8_t, kGridCells> cells;
};

struct MissionSet {
    std::array<MissionRecord, kMaxMissions> missions;
    uint8_t count;    // 1..100: slots 0..count-1 are the set
    uint8_t current;  // 0..count-1: the slot being edited
    // The block kind (1..16) that the left button paints. Editing state kept
    // beside the set; it is not stored in the file.
    uint8_t selectedBlock;
};

// The default mission: 10 x 22, speed 1, preview 2, everything else 0.
MissionRecord DefaultMission();

// The mission being edited: slot `current`.
MissionRecord& CurrentMission(MissionSet& set);
const MissionRecord& CurrentMission(const MissionSet& set);

// The header as its 12 file bytes, and back.
std::array<uint8_t, kHeaderBytes> HeaderBytes(const MissionRecord& mission);
void SetHeader(MissionRecord& mission, std::span<const uint8_t, kHeaderBytes> bytes);

// All 100 slots default, one mission, current 0, selectedBlock 1.
void ResetMissions(MissionSet& set);

// Why a mission file was refused; the file is then left alone and the
// editor must not run on it.
enum class LoadStatus {
    Loaded,    // the set holds the file's missions, or was left as it was
    TooLarge,  // an entry's width is above 15 or its height above 31
    TooMany,   // more than 100 entries
};

struct LoadResult {
    LoadStatus status;
    uint8_t mission;  // the refused entry, counting from 0 (TooLarge)
};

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
// old file: the new contents go to a temporary file in the same folder,
// which is flushed to disk and renamed over the old one only when every
// write and the close succeeded. The old file's permission bits carry over.
// An existing "MISSION.MLX" that cannot be opened for writing is not
// replaced. Sets each saved slot's hasBlock6 first.
// Returns 0 on success, else the run-time error number of the failure; then
// the old file is as it was and no temporary file is left behind.
int SaveMissions(MissionSet& set);

// True when a playfield cell (x < width, y < height) holds block kind 6.
bool HasBlock6(const MissionRecord& mission);

// True when the file exists and opens for reading and writing.
bool FileExists(const char* name);

}  // namespace editor
