// Storing palette entries the way the DAC takes them.
#include <gtest/gtest.h>

#include <vector>

#include "display/vga.h"

namespace {

using display::Dac;
using display::PaletteEntry;

bool Same(const PaletteEntry& a, const PaletteEntry& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Entry i of a batch: red i % 64, green i / 64, blue i % 7; never the
// untouched colour, whose blue is 63.
std::vector<PaletteEntry> Entries(int count) {
    std::vector<PaletteEntry> e;
    for (int i = 0; i < count; ++i) {
        e.push_back({static_cast<uint8_t>(i % 64), static_cast<uint8_t>(i / 64), static_cast<uint8_t>(i % 7)});
    }
    return e;
}

TEST(DacTest, EntriesGoToSuccessiveIndexesWrappingAt256) {
    const PaletteEntry untouched{63, 0, 63};
    struct Index {
        int index;
        PaletteEntry entry;
    };
    const struct {
        const char* name;
        uint16_t count;
        uint8_t first;
        int changed;  // indexes that no longer hold the untouched colour
        std::vector<Index> expected;
    } cases[] = {
        {"nothing", 0, 77, 0, {{77, untouched}}},
        {"one entry", 1, 5, 1, {{4, untouched}, {5, {0, 0, 0}}, {6, untouched}}},
        {"three from 254 wrap to 0", 3, 254, 3, {{253, untouched}, {254, {0, 0, 0}}, {255, {1, 0, 1}}, {0, {2, 0, 2}}}},
        {"the full palette", 256, 0, 256, {{0, {0, 0, 0}}, {100, {36, 1, 2}}, {255, {63, 3, 3}}}},
        {"the full palette from 200",
         256,
         200,
         256,
         {{200, {0, 0, 0}}, {255, {55, 0, 6}}, {0, {56, 0, 0}}, {199, {63, 3, 3}}}},
        // Entries 256 to 299 land on 10 to 53 again; 54 keeps entry 44.
        {"more than 256: later entries overwrite",
         300,
         10,
         256,
         {{9, {63, 3, 3}}, {10, {0, 4, 4}}, {53, {43, 4, 5}}, {54, {44, 0, 2}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dac dac;
        dac.fill(untouched);
        const std::vector<PaletteEntry> entries = Entries(c.count);
        display::StoreDacEntries(dac, entries.data(), c.count, c.first);
        for (const Index& e : c.expected) EXPECT_TRUE(Same(dac[static_cast<size_t>(e.index)], e.entry)) << e.index;
        int changed = 0;
        for (const PaletteEntry& entry : dac) changed += Same(entry, untouched) ? 0 : 1;
        EXPECT_EQ(changed, c.changed);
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
