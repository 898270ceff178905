// The web build's CRC-32 (the tables) must give zlib's values, piece by
// piece and combined, or the web patch page would call every file a
// mismatch.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "formats/crc32.h"

namespace {

uint32_t ZlibCrc(std::span<const uint8_t> bytes) {
    return static_cast<uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

TEST(Crc32, TablesGiveZlibsValuesForEveryLengthAndAlignment) {
    std::mt19937 random(21);
    std::vector<uint8_t> bytes(4133);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    for (size_t start : {0, 1, 3, 7}) {
        for (size_t n : {0, 1, 7, 8, 9, 63, 64, 1000, 4096}) {
            const std::span<const uint8_t> piece = std::span(bytes).subspan(start, n);
            EXPECT_EQ(patchfile::Crc32Tables(piece), ZlibCrc(piece)) << start << "+" << n;
            EXPECT_EQ(patchfile::Crc32(piece), ZlibCrc(piece)) << start << "+" << n;
        }
    }
}

TEST(Crc32, PiecesContinuedOrCombinedGiveTheWholesCrc) {
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(200000);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    const uint32_t whole = ZlibCrc(bytes);
    for (size_t cut : {0, 1, 65536, 131071, 200000}) {
        const std::span<const uint8_t> first = std::span(bytes).first(cut);
        const std::span<const uint8_t> second = std::span(bytes).subspan(cut);
        EXPECT_EQ(patchfile::Crc32Tables(second, patchfile::Crc32Tables(first)), whole) << cut;
        EXPECT_EQ(patchfile::Crc32CombineTables(ZlibCrc(first), ZlibCrc(second), static_cast<int64_t>(second.size())),
                  whole)
            << cut;
        EXPECT_EQ(patchfile::Crc32Combine(ZlibCrc(first), ZlibCrc(second), static_cast<int64_t>(second.size())), whole)
            << cut;
    }
    // n zeros, without a pass over them.
    for (int64_t n : {0, 1, 65536, 1000003}) {
        const std::vector<uint8_t> zeros(static_cast<size_t>(n));
        EXPECT_EQ(patchfile::ZerosCrc32(n), ZlibCrc(zeros)) << n;
    }
    // The check value of the CRC-32: "123456789".
    const std::string check = "123456789";
    EXPECT_EQ(patchfile::Crc32Tables({reinterpret_cast<const uint8_t*>(check.data()), check.size()}), 0xCBF43926u);
}

}  // namespace
