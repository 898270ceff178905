// The demo assets: the block set is 16 distinct blocks, the mission file is three
// well-formed entries, and the tool never replaces a file that is there.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "formats/tile_codec.h"
#include "tests/support/run_process.h"
#include "tools/demo_assets/demo_blocks.h"
#include "tools/demo_assets/demo_missions.h"

namespace {

tiles::PixelTile Decode(const tiles::SmsTile& tile) {
    tiles::PixelTile pixels{};
    tiles::DecodeSmsTile(tile, pixels);
    return pixels;
}

TEST(DemoAssets, BlockFileHoldsSixteenDistinctVisibleBlocks) {
    const auto file = demo::DemoBlockFile();
    std::set<std::array<uint8_t, 64>> seen;
    for (int k = 0; k < demo::kBlockCount; ++k) {
        tiles::SmsTile tile{};
        std::copy(file.begin() + 32 * k, file.begin() + 32 * k + 32, tile.bytes.begin());
        const tiles::PixelTile pixels = Decode(tile);
        EXPECT_EQ(pixels.pixels, demo::DemoBlocks()[k].pixels) << "block " << k + 1;
        int visible = 0;
        for (uint8_t v : pixels.pixels) visible += v != 0;
        EXPECT_GE(visible, 16) << "block " << k + 1;
        seen.insert(pixels.pixels);
    }
    EXPECT_EQ(seen.size(), 16u);
}

TEST(DemoAssets, MissionFileHoldsThreeWellFormedEntries) {
    const demo::MissionFile file = demo::DemoMissionFile();
    const auto bytes = file.view();
    size_t at = 0;
    int entries = 0;
    while (at < bytes.size()) {
        ASSERT_LE(at + 12, bytes.size());
        const uint8_t width = bytes[at];
        const uint8_t height = bytes[at + 1];
        EXPECT_GE(width, 6);
        EXPECT_LE(width, 14);
        EXPECT_GE(height, 20);
        EXPECT_LE(height, 24);  // every row of a demo mission is on the screen
        EXPECT_LE(bytes[at + 2], 1);
        EXPECT_LE(bytes[at + 3], 1);
        EXPECT_GE(bytes[at + 10], 1);
        EXPECT_LE(bytes[at + 10], 9);
        EXPECT_LE(bytes[at + 11], 4);
        ASSERT_LE(at + 12 + width * height, bytes.size());
        bool hasBlock6 = false;
        int blocks = 0;
        for (int i = 0; i < width * height; ++i) {
            const uint8_t kind = bytes[at + 12 + i];
            EXPECT_LE(kind, 16);
            hasBlock6 = hasBlock6 || kind == 6;
            blocks += kind != 0;
        }
        EXPECT_EQ(bytes[at + 5], hasBlock6 ? 1 : 0) << "entry " << entries;
        EXPECT_GT(blocks, 10) << "entry " << entries;
        at += 12 + width * height;
        ++entries;
    }
    EXPECT_EQ(at, bytes.size());
    EXPECT_EQ(entries, 3);
}

TEST(DemoAssets, ToolWritesMissingFilesAndKeepsExistingOnes) {
    testsupport::TempDir dir;
    const std::string mine = "my own missions";
    testsupport::WriteFile(dir.File("MISSION.MLX"), mine);

    testsupport::ProcessOptions run;
    run.program = DEMO_ASSETS_PATH;
    run.args = {dir.path()};
    testsupport::ProcessResult result = testsupport::RunProcess(run);
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(testsupport::ReadFile(dir.File("MISSION.MLX")), mine);
    const auto blocks = demo::DemoBlockFile();
    EXPECT_EQ(testsupport::ReadFile(dir.File("BLOCKS.BIN")), std::string(blocks.begin(), blocks.end()));

    // Into an empty folder both files are written; a second run changes nothing.
    testsupport::TempDir fresh;
    run.args = {fresh.path()};
    EXPECT_EQ(testsupport::RunProcess(run).exitCode, 0);
    const demo::MissionFile missions = demo::DemoMissionFile();
    const std::string expected(missions.view().begin(), missions.view().end());
    EXPECT_EQ(testsupport::ReadFile(fresh.File("MISSION.MLX")), expected);
    testsupport::WriteFile(fresh.File("BLOCKS.BIN"), "changed by the user");
    EXPECT_EQ(testsupport::RunProcess(run).exitCode, 0);
    EXPECT_EQ(testsupport::ReadFile(fresh.File("BLOCKS.BIN")), "changed by the user");

    run.args = {fresh.File("no such folder")};
    result = testsupport::RunProcess(run);
    EXPECT_EQ(result.exitCode, 3);  // the path does not exist
    EXPECT_TRUE(testsupport::IsRunErrorReport(result.out, 3)) << result.out;
}

}  // namespace
