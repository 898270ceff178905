#include "formats/tile_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

#include "tests/formats/literal_tile.h"

namespace {

struct RowCase {
    std::array<uint8_t, 4> planes;
    std::array<uint8_t, 8> pixels;
    std::array<uint8_t, 4> packed;
};

// One row per case, as plane bytes 0..3, pixel values left to right, and the
// packed Mega Drive bytes.
constexpr std::array<RowCase, 9> kRows = {{
    {{0x80, 0x00, 0x00, 0x00}, {1, 0, 0, 0, 0, 0, 0, 0}, {0x10, 0x00, 0x00, 0x00}},
    {{0xFF, 0x00, 0x00, 0x00}, {1, 1, 1, 1, 1, 1, 1, 1}, {0x11, 0x11, 0x11, 0x11}},
    {{0x00, 0x00, 0x00, 0xFF}, {8, 8, 8, 8, 8, 8, 8, 8}, {0x88, 0x88, 0x88, 0x88}},
    {{0xF0, 0xCC, 0xAA, 0x01}, {7, 3, 5, 1, 6, 2, 4, 8}, {0x73, 0x51, 0x62, 0x48}},
    {{0x01, 0x02, 0x04, 0x08}, {0, 0, 0, 0, 8, 4, 2, 1}, {0x00, 0x00, 0x84, 0x21}},
    {{0x3C, 0x42, 0x81, 0x00}, {4, 2, 1, 1, 1, 1, 2, 4}, {0x42, 0x11, 0x11, 0x24}},
    {{0xFF, 0xFF, 0xFF, 0xFF}, {15, 15, 15, 15, 15, 15, 15, 15}, {0xFF, 0xFF, 0xFF, 0xFF}},
    {{0x00, 0x00, 0x00, 0x80}, {8, 0, 0, 0, 0, 0, 0, 0}, {0x80, 0x00, 0x00, 0x00}},
    {{0x01, 0x00, 0x00, 0x00}, {0, 0, 0, 0, 0, 0, 0, 1}, {0x00, 0x00, 0x00, 0x01}},
}};

// A tile whose row r is case (r + shift) of the table, so that every row of
// the table is seen in every position and a swap of rows shows.
tiles::SmsTile TileOfRows(size_t shift) {
    tiles::SmsTile tile{};
    for (size_t r = 0; r < 8; ++r) {
        const RowCase& row = kRows[(r + shift) % kRows.size()];
        for (size_t p = 0; p < 4; ++p) tile.bytes[4 * r + p] = row.planes[p];
    }
    return tile;
}

TEST(TileCodec, DecodesAndPacksEveryRowOfTheTableInPlace) {
    for (size_t shift = 0; shift < kRows.size(); ++shift) {
        SCOPED_TRACE(shift);
        tiles::PixelTile pixels;
        pixels.pixels.fill(0xAA);  // what the destination held must not show
        tiles::DecodeSmsTile(TileOfRows(shift), pixels);
        tiles::GenesisTile packed;
        packed.bytes.fill(0x55);
        tiles::PackGenesisTile(pixels, packed);
        for (size_t r = 0; r < 8; ++r) {
            const RowCase& row = kRows[(r + shift) % kRows.size()];
            for (size_t c = 0; c < 8; ++c) EXPECT_EQ(pixels.pixels[8 * r + c], row.pixels[c]) << r << "," << c;
            for (size_t k = 0; k < 4; ++k) EXPECT_EQ(packed.bytes[4 * r + k], row.packed[k]) << r << "," << k;
        }
    }
}

TEST(TileCodec, TheInversesGiveEveryRowOfTheTableBack) {
    for (size_t shift = 0; shift < kRows.size(); ++shift) {
        SCOPED_TRACE(shift);
        tiles::PixelTile pixels;
        tiles::DecodeSmsTile(TileOfRows(shift), pixels);
        tiles::SmsTile encoded;
        encoded.bytes.fill(0x55);
        tiles::EncodeSmsTile(pixels, encoded);
        EXPECT_EQ(encoded.bytes, TileOfRows(shift).bytes);
        tiles::GenesisTile packed;
        tiles::PackGenesisTile(pixels, packed);
        tiles::PixelTile unpacked;
        unpacked.pixels.fill(0xAA);
        tiles::UnpackGenesisTile(packed, unpacked);
        EXPECT_EQ(unpacked.pixels, pixels.pixels);
    }
    // Any pixels of 0..15 come back through the encoder and the decoder; the
    // encoder drops the high bits as the packer does.
    std::mt19937 random(4711);
    for (int n = 0; n < 200; ++n) {
        tiles::PixelTile pixels;
        for (uint8_t& v : pixels.pixels) v = static_cast<uint8_t>(random() % 256);
        tiles::SmsTile encoded;
        tiles::EncodeSmsTile(pixels, encoded);
        tiles::PixelTile decoded;
        tiles::DecodeSmsTile(encoded, decoded);
        for (size_t i = 0; i < 64; ++i) ASSERT_EQ(decoded.pixels[i], pixels.pixels[i] & 0x0F) << i;
    }
}

// A whole tile against its pixels and its Mega Drive bytes as written out by
// hand, both ways, and row by row through GenesisRow.
TEST(TileCodec, LiteralTileInAllThreeLayouts) {
    tiles::SmsTile sms{literal_tile::kSms};
    tiles::PixelTile pixels;
    pixels.pixels.fill(0xAA);
    tiles::DecodeSmsTile(sms, pixels);
    EXPECT_EQ(pixels.pixels, literal_tile::kPixels);

    tiles::PixelTile source{literal_tile::kPixels};
    tiles::GenesisTile genesis;
    genesis.bytes.fill(0x55);
    tiles::PackGenesisTile(source, genesis);
    EXPECT_EQ(genesis.bytes, literal_tile::kGenesis);

    for (size_t r = 0; r < 8; ++r) {
        const uint32_t row =
            uint32_t{literal_tile::kGenesis[4 * r]} | uint32_t{literal_tile::kGenesis[4 * r + 1]} << 8 |
            uint32_t{literal_tile::kGenesis[4 * r + 2]} << 16 | uint32_t{literal_tile::kGenesis[4 * r + 3]} << 24;
        EXPECT_EQ(tiles::GenesisRow(&literal_tile::kSms[4 * r]), row) << "row " << r;
    }

    tiles::SmsTile encoded;
    tiles::EncodeSmsTile(source, encoded);
    EXPECT_EQ(encoded.bytes, literal_tile::kSms);
    tiles::PixelTile unpacked;
    tiles::UnpackGenesisTile(tiles::GenesisTile{literal_tile::kGenesis}, unpacked);
    EXPECT_EQ(unpacked.pixels, literal_tile::kPixels);
}

TEST(TileCodec, DecodeOfUniformTiles) {
    tiles::SmsTile tile{};
    tiles::PixelTile pixels;
    pixels.pixels.fill(0xAA);
    tiles::DecodeSmsTile(tile, pixels);
    for (uint8_t v : pixels.pixels) EXPECT_EQ(v, 0);
    tile.bytes.fill(0xFF);
    tiles::DecodeSmsTile(tile, pixels);
    for (uint8_t v : pixels.pixels) EXPECT_EQ(v, 15);
}

TEST(TileCodec, PackUsesOnlyTheLowNibbleOfEachPixel) {
    tiles::PixelTile pixels;
    for (size_t i = 0; i < pixels.pixels.size(); ++i) pixels.pixels[i] = i % 2 == 0 ? 0x1F : 0x2E;
    tiles::GenesisTile packed;
    tiles::PackGenesisTile(pixels, packed);
    for (uint8_t b : packed.bytes) EXPECT_EQ(b, 0xFE);
}

// Each single bit of the input lands in exactly one pixel: plane p of row r,
// bit 7 - c gives value 1 << p at (r, c) and nothing anywhere else.
TEST(TileCodec, EverySingleBitLandsInItsOwnPixel) {
    for (size_t byte = 0; byte < 32; ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            tiles::SmsTile tile{};
            tile.bytes[byte] = static_cast<uint8_t>(1 << bit);
            tiles::PixelTile pixels;
            tiles::DecodeSmsTile(tile, pixels);
            size_t r = byte / 4, p = byte % 4, c = 7 - static_cast<size_t>(bit);
            for (size_t i = 0; i < 64; ++i) {
                uint8_t expected = i == 8 * r + c ? static_cast<uint8_t>(1 << p) : 0;
                ASSERT_EQ(pixels.pixels[i], expected) << "byte " << byte << " bit " << bit;
            }
        }
    }
}

}  // namespace

// GenesisRow is DecodeSmsTile and then PackGenesisTile, row for row: every
// value of each plane alone, then rows of random planes in every row of a
// tile.
TEST(GenesisRow, IsDecodeThenPackOfTheRow) {
    auto expected = [](const tiles::SmsTile& sms, size_t r) {
        tiles::PixelTile pixels;
        tiles::DecodeSmsTile(sms, pixels);
        tiles::GenesisTile genesis;
        tiles::PackGenesisTile(pixels, genesis);
        uint32_t row = 0;
        for (size_t k = 0; k < 4; ++k) row |= uint32_t{genesis.bytes[4 * r + k]} << (8 * k);
        return row;
    };
    tiles::SmsTile sms{};
    for (size_t p = 0; p < 4; ++p) {
        for (unsigned v = 0; v < 256; ++v) {
            sms.bytes = {};
            sms.bytes[p] = static_cast<uint8_t>(v);
            ASSERT_EQ(tiles::GenesisRow(&sms.bytes[0]), expected(sms, 0)) << "plane " << p << " value " << v;
        }
    }
    uint32_t seed = 14;
    for (int t = 0; t < 2000; ++t) {
        for (uint8_t& b : sms.bytes) {
            seed = seed * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(seed >> 24);
        }
        for (size_t r = 0; r < 8; ++r) ASSERT_EQ(tiles::GenesisRow(&sms.bytes[4 * r]), expected(sms, r)) << t;
    }
}
