#include "formats/mission_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>
#include <vector>

#include "formats/mission_set.h"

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

// One entry written out byte by byte, every header byte a value of its own,
// so that a field taken from or put into another field's place shows.
constexpr std::array<uint8_t, 18> kEntry = {
    0x03,              // width
    0x02,              // height
    0x11,              // bombs
    0x22,              // extended
    0x33,              // countdown
    0x01,              // hasBlock6: cell (2, 1) holds block 6
    0x44,              // single
    0x55,              // double
    0x66,              // triple
    0x77,              // morlix
    0x88,              // speed
    0x99,              // preview
    0x0F, 0x02, 0x0D,  // row 0, columns 0..2
    0x04, 0x10, 0x06,  // row 1
};

void ExpectTheFieldsOfTheLiteralEntry(const MissionRecord& m) {
    EXPECT_EQ(m.width, 0x03);
    EXPECT_EQ(m.height, 0x02);
    EXPECT_EQ(m.bombs, 0x11);
    EXPECT_EQ(m.extended, 0x22);
    EXPECT_EQ(m.countdown, 0x33);
    EXPECT_EQ(m.hasBlock6, 0x01);
    EXPECT_EQ(m.singleCount, 0x44);
    EXPECT_EQ(m.doubleCount, 0x55);
    EXPECT_EQ(m.tripleCount, 0x66);
    EXPECT_EQ(m.morlixCount, 0x77);
    EXPECT_EQ(m.speed, 0x88);
    EXPECT_EQ(m.preview, 0x99);
    EXPECT_EQ(m.cells[CellIndex(0, 0)], 0x0F);
    EXPECT_EQ(m.cells[CellIndex(1, 0)], 0x02);
    EXPECT_EQ(m.cells[CellIndex(2, 0)], 0x0D);
    EXPECT_EQ(m.cells[CellIndex(0, 1)], 0x04);
    EXPECT_EQ(m.cells[CellIndex(1, 1)], 0x10);
    EXPECT_EQ(m.cells[CellIndex(2, 1)], 0x06);
}

TEST(MissionCodec, LiteralEntryDecodesFieldByFieldAndEncodesBack) {
    MissionRecord decoded = DefaultMission();
    DecodeHeader(std::span<const uint8_t, kHeaderBytes>(kEntry.data(), kHeaderBytes), decoded);
    DecodeCells(std::span<const uint8_t>(kEntry).subspan(kHeaderBytes), decoded);
    ExpectTheFieldsOfTheLiteralEntry(decoded);
    EXPECT_EQ(Encoded(decoded), Bytes(kEntry.begin(), kEntry.end()));

    // The same record made field by field encodes to the same bytes.
    MissionRecord made{};
    made.width = 0x03;
    made.height = 0x02;
    made.bombs = 0x11;
    made.extended = 0x22;
    made.countdown = 0x33;
    made.singleCount = 0x44;
    made.doubleCount = 0x55;
    made.tripleCount = 0x66;
    made.morlixCount = 0x77;
    made.speed = 0x88;
    made.preview = 0x99;
    const uint8_t cells[2][3] = {{0x0F, 0x02, 0x0D}, {0x04, 0x10, 0x06}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) made.cells[CellIndex(x, y)] = cells[y][x];
    }
    EXPECT_EQ(Encoded(made), Bytes(kEntry.begin(), kEntry.end()));
}

// The entry twice as a mission file, read by the file's loading rules and
// written back as a save writes it.
TEST(MissionCodec, LiteralFileOfTwoEntriesReadsAndSavesBack) {
    struct Source {
        std::span<const uint8_t> bytes;
        bool BeforeEnd() const { return !bytes.empty(); }
        bool Read(std::span<uint8_t> buffer) {
            if (bytes.size() < buffer.size()) return false;
            std::copy_n(bytes.begin(), buffer.size(), buffer.begin());
            bytes = bytes.subspan(buffer.size());
            return true;
        }
    };
    Bytes file(kEntry.begin(), kEntry.end());
    file.insert(file.end(), kEntry.begin(), kEntry.end());
    Source source{file};
    auto set = std::make_unique<MissionSet>();
    ResetMissions(*set);
    ASSERT_EQ(ReadMissionEntries(source, *set).status, LoadStatus::kLoaded);
    ASSERT_EQ(set->count, 2);
    ExpectTheFieldsOfTheLiteralEntry(set->missions[0]);
    ExpectTheFieldsOfTheLiteralEntry(set->missions[1]);

    auto image = std::make_unique<MissionFileImage>();
    EncodeMissionFile(*set, *image);
    EXPECT_EQ(Bytes(image->bytes.begin(), image->bytes.begin() + static_cast<std::ptrdiff_t>(image->size)), file);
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
