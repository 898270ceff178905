// One mission and its entry in the mission file, with no file access: the
// record, the table of its header fields, and the pure encoder and decoder
// that every reader and writer of the format uses (the editor, mtool, the
// demo assets, the tests).
//
// A mission is a 12-byte header of settings and a grid of 31 rows by 15
// columns of block kinds (0 empty, 1..16 a block). Only the top-left
// width x height part is the playfield: it alone is drawn, edited and saved.
// Cells outside it keep their contents for the rest of the run.
//
// An entry is the 12 header bytes followed by the width x height playfield
// cells, row by row. The file is its entries one after the other, with no
// signature, no count and no checksum.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace missions {

constexpr int kGridColumns = 15;
constexpr int kGridRows = 31;
constexpr int kGridCells = kGridColumns * kGridRows;  // 465
constexpr int kHeaderBytes = 12;
constexpr int kMaxEntryBytes = kHeaderBytes + kGridCells;

// The header bytes that say the playfield's size.
constexpr int kWidthByte = 0;
constexpr int kHeightByte = 1;
// The header byte that a save computes from the playfield.
constexpr int kHasBlock6Byte = 5;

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
    // Cell at column x, row y is element CellIndex(x, y).
    std::array<uint8_t, kGridCells> cells;
};

// The grid element of the cell at column x, row y.
constexpr int CellIndex(int x, int y) { return kGridColumns * y + x; }

// One header byte: its name (as mtool's tables and JSON spell it) and field.
struct HeaderField {
    std::string_view name;
    uint8_t MissionRecord::*field;
};

// The header in file order: entry n is header byte n.
constexpr std::array<HeaderField, kHeaderBytes> kHeaderFields = {{
    {"width", &MissionRecord::width},
    {"height", &MissionRecord::height},
    {"bombs", &MissionRecord::bombs},
    {"extended", &MissionRecord::extended},
    {"countdown", &MissionRecord::countdown},
    {"has_block6", &MissionRecord::hasBlock6},
    {"single", &MissionRecord::singleCount},
    {"double", &MissionRecord::doubleCount},
    {"triple", &MissionRecord::tripleCount},
    {"morlix", &MissionRecord::morlixCount},
    {"speed", &MissionRecord::speed},
    {"preview", &MissionRecord::preview},
}};
static_assert(kHeaderFields[kWidthByte].field == &MissionRecord::width);
static_assert(kHeaderFields[kHeightByte].field == &MissionRecord::height);
static_assert(kHeaderFields[kHasBlock6Byte].field == &MissionRecord::hasBlock6);

// The default mission: 10 x 22, speed 1, preview 2, everything else 0.
MissionRecord DefaultMission();

// The header as the record holds it, byte for byte (hasBlock6 as it stands).
std::array<uint8_t, kHeaderBytes> HeaderBytes(const MissionRecord& mission);

// True when the header's size fits the grid (width <= 15, height <= 31), so
// that its cells can be read into a record.
bool HeaderFitsGrid(std::span<const uint8_t, kHeaderBytes> header);

// Sets the record's 12 header fields from the bytes; the cells stay.
void DecodeHeader(std::span<const uint8_t, kHeaderBytes> header, MissionRecord& mission);

// Sets the playfield cells from width x height bytes row by row (as they
// follow the header in the file); the cells outside the playfield stay.
// `cells` holds exactly mission.width * mission.height bytes.
void DecodeCells(std::span<const uint8_t> cells, MissionRecord& mission);

// The number of bytes of the mission's entry: 12 + width * height. The size
// must fit the grid.
size_t EntrySize(const MissionRecord& mission);

// Writes the mission's entry as a save stores it, with hasBlock6 computed
// from the playfield (the record is not changed), and returns its size.
size_t EncodeEntry(const MissionRecord& mission, std::span<uint8_t, kMaxEntryBytes> out);

// Which hasBlock6 byte an entry is written with.
enum class Block6Byte {
    kComputed,  // from the playfield, as a save writes it
    kAsStored,  // the record's own, as it was read (mtool's pack and import)
};
size_t EncodeEntry(const MissionRecord& mission, std::span<uint8_t, kMaxEntryBytes> out, Block6Byte block6);

// True when a playfield cell (x < width, y < height) holds block kind 6.
bool HasBlock6(const MissionRecord& mission);

}  // namespace missions
