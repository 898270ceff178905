// Storing palette entries the way the DAC takes them.
#include <gtest/gtest.h>

#include <vector>

#include "display/vga.h"

namespace {

using display::Dac;
using display::PaletteEntry;

std::vector<PaletteEntry> Entries(int count) {
    std::vector<PaletteEntry> e;
    for (int i = 0; i < count; ++i) {
        e.push_back({static_cast<uint8_t>(i % 64), static_cast<uint8_t>((i / 64) % 64), static_cast<uint8_t>(i % 7)});
    }
    return e;
}

bool Same(const PaletteEntry& a, const PaletteEntry& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

struct DacCase {
    const char* name;
    uint16_t count;
    uint8_t first;
};

const DacCase kCases[] = {
    {"nothing", 0, 77},
    {"one entry", 1, 5},
    {"three from 254 wrap to 0", 3, 254},
    {"the full palette", 256, 0},
    {"the full palette from 200", 256, 200},
    {"more than 256: later entries overwrite", 300, 10},
};

TEST(DacTest, EntriesGoToSuccessiveIndexesWrappingAt256) {
    const PaletteEntry untouched{63, 0, 63};
    for (const DacCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Dac dac;
        dac.fill(untouched);
        const std::vector<PaletteEntry> entries = Entries(c.count);
        display::StoreDacEntries(dac, entries.data(), c.count, c.first);
        for (int index = 0; index < 256; ++index) {
            // The last entry that lands on this index, if any.
            const int offset = (index - c.first + 256) % 256;
            int last = -1;
            for (int i = offset; i < c.count; i += 256) last = i;
            const PaletteEntry want = last >= 0 ? entries[static_cast<size_t>(last)] : untouched;
            EXPECT_TRUE(Same(dac[static_cast<size_t>(index)], want)) << "index " << index;
        }
    }
}

TEST(DacTest, ThreeFrom254SetIndexes254_255And0) {
    Dac dac{};
    const PaletteEntry e[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    display::StoreDacEntries(dac, e, 3, 254);
    EXPECT_TRUE(Same(dac[254], e[0]));
    EXPECT_TRUE(Same(dac[255], e[1]));
    EXPECT_TRUE(Same(dac[0], e[2]));
    EXPECT_TRUE(Same(dac[1], PaletteEntry{0, 0, 0}));
}

TEST(DacTest, LevelsBecomeEightBitIntensities) {
    const struct { uint8_t level, intensity; } cases[] = {{0, 0}, {1, 4}, {16, 65}, {32, 130}, {62, 251}, {63, 255}};
    for (const auto& c : cases) EXPECT_EQ(display::DacLevelTo8Bit(c.level), c.intensity) << int(c.level);
}

}  // namespace
