#include "formats/mission_codec.h"

#include <gtest/gtest.h>

#include <vector>

namespace missions {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Encoded(const MissionRecord& mission) {
    std::array<uint8_t, kMaxEntryBytes> out;
    out.fill(0xEE);
    const size_t size = EncodeEntry(mission, out);
    if (size < out.size()) {
        EXPECT_EQ(out[size], 0xEE) << "wrote past the entry";
    }
    return Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size));
}

TEST(MissionCodec, EntryIsHeaderThenPlayfieldRowsWithHasBlock6Computed) {
    MissionRecord m = DefaultMission();
    m.width = 3;
    m.height = 2;
    m.bombs = 1;
    m.extended = 2;
    m.countdown = 3;
    m.hasBlock6 = 1;  // stale: no 6 in the playfield
    m.singleCount = 4;
    m.doubleCount = 5;
    m.tripleCount = 6;
    m.morlixCount = 7;
    m.speed = 8;
    m.preview = 9;
    m.cells[CellIndex(0, 0)] = 1;
    m.cells[CellIndex(2, 0)] = 2;
    m.cells[CellIndex(1, 1)] = 17;
    m.cells[CellIndex(3, 0)] = 6;  // outside the playfield
    m.cells[CellIndex(0, 2)] = 6;

    EXPECT_EQ(Encoded(m), (Bytes{3, 2, 1, 2, 3, 0, 4, 5, 6, 7, 8, 9, 1, 0, 2, 0, 17, 0}));
    EXPECT_EQ(m.hasBlock6, 1);  // the record is not touched
    EXPECT_EQ(EntrySize(m), 18u);

    m.cells[CellIndex(2, 1)] = 6;
    EXPECT_EQ(Encoded(m), (Bytes{3, 2, 1, 2, 3, 1, 4, 5, 6, 7, 8, 9, 1, 0, 2, 0, 17, 6}));
}

TEST(MissionCodec, LargestAndEmptyPlayfields) {
    MissionRecord full = DefaultMission();
    full.width = kGridColumns;
    full.height = kGridRows;
    for (int i = 0; i < kGridCells; ++i) full.cells[i] = static_cast<uint8_t>(i % 7);
    const Bytes bytes = Encoded(full);
    ASSERT_EQ(bytes.size(), 477u);
    EXPECT_EQ(bytes[5], 1);
    EXPECT_EQ(bytes[12 + 464], 464 % 7);

    MissionRecord none = DefaultMission();
    none.width = 0;
    none.cells.fill(6);
    EXPECT_EQ(Encoded(none), (Bytes{0, 22, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}));
}

TEST(MissionCodec, DecodeSetsTheHeaderInFileOrderAndTheCellsRowByRow) {
    const std::array<uint8_t, kHeaderBytes> header = {2, 3, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    MissionRecord m = DefaultMission();
    m.cells.fill(9);
    DecodeHeader(header, m);
    EXPECT_EQ(HeaderBytes(m), header);
    EXPECT_EQ(m.width, 2);
    EXPECT_EQ(m.height, 3);
    EXPECT_EQ(m.hasBlock6, 13);
    EXPECT_EQ(m.morlixCount, 17);
    EXPECT_EQ(m.preview, 19);

    const Bytes cells = {1, 2, 3, 4, 5, 6};
    DecodeCells(cells, m);
    EXPECT_EQ(m.cells[CellIndex(0, 0)], 1);
    EXPECT_EQ(m.cells[CellIndex(1, 0)], 2);
    EXPECT_EQ(m.cells[CellIndex(0, 1)], 3);
    EXPECT_EQ(m.cells[CellIndex(1, 2)], 6);
    EXPECT_EQ(m.cells[CellIndex(2, 0)], 9);  // outside the playfield: kept
}

TEST(MissionCodec, OnlySizesThatFitTheGridDecode) {
    struct Case {
        uint8_t width, height;
        bool fits;
    };
    for (const Case c :
         {Case{15, 31, true}, Case{0, 0, true}, Case{16, 1, false}, Case{1, 32, false}, Case{255, 255, false}}) {
        std::array<uint8_t, kHeaderBytes> header{};
        header[0] = c.width;
        header[1] = c.height;
        EXPECT_EQ(HeaderFitsGrid(header), c.fits) << int{c.width} << "x" << int{c.height};
    }
}

}  // namespace
}  // namespace missions
