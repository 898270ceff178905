#include "editor/block_sprites.h"
#include "editor/graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "display/fake/fake_platform.h"
#include "runtime/error_numbers.h"
#include "tests/editor/scratch_dir.h"
#include "tests/support/run_process.h"

namespace editor {
namespace {

using editor_test::Bytes;

// Tile t is solid colour t: plane p of every row is FF when bit p of t is
// set. Tile 2's top row instead holds the planes F0 CC AA 01.
Bytes SolidTiles() {
    Bytes file;
    for (int t = 0; t < blockfile::kBlockKinds; ++t) {
        for (int row = 0; row < 8; ++row) {
            for (int plane = 0; plane < 4; ++plane) file.push_back((t >> plane) & 1 ? 0xFF : 0x00);
        }
    }
    const uint8_t topRow[] = {0xF0, 0xCC, 0xAA, 0x01};
    std::copy(std::begin(topRow), std::end(topRow), file.begin() + 64);
    return file;
}

class BlockSetTest : public ::testing::Test {
  protected:
    void SetUp() override { fake::LoadScript(""); }

    testsupport::TempDir dir_{testsupport::FolderUse::kWorkIn};
    std::unique_ptr<blockfile::BlockSet> blocks_ = std::make_unique<blockfile::BlockSet>();
};

void ExpectSolidTiles(const blockfile::BlockSet& blocks) {
    EXPECT_TRUE(std::all_of(blocks.sprites[0].pixels.begin(), blocks.sprites[0].pixels.end(),
                            [](uint8_t p) { return p == 0; }));
    for (int kind = 1; kind <= blockfile::kBlockKinds; ++kind) {
        const auto& pixels = blocks.sprites[kind].pixels;
        const int first = kind == 3 ? 8 : 0;  // tile 2's top row is checked below
        for (int i = first; i < 64; ++i) ASSERT_EQ(pixels[i], kind - 1) << "sprite " << kind << " pixel " << i;
    }
    const uint8_t topRow[] = {7, 3, 5, 1, 6, 2, 4, 8};
    EXPECT_TRUE(std::equal(std::begin(topRow), std::end(topRow), blocks.sprites[3].pixels.begin()));
}

TEST_F(BlockSetTest, PaletteHoldsTheSixteenEditorColoursAndBlackAbove) {
    const uint8_t expected[16][3] = {
        {0, 0, 0},  {15, 15, 15}, {31, 31, 31}, {63, 63, 63}, {15, 0, 0}, {31, 0, 0},  {63, 0, 0},  {0, 15, 0},
        {0, 31, 0}, {0, 63, 0},   {0, 0, 15},   {0, 0, 31},   {0, 0, 63}, {15, 15, 0}, {31, 31, 0}, {63, 63, 0},
    };
    auto palette = std::make_unique<PaletteBuffer>();
    SetEditorPalette(*palette);
    const display::Dac& dac = fake::TheRecord().dac;
    for (int i = 0; i < 256; ++i) {
        const uint8_t* rgb = i < 16 ? expected[i] : expected[0];
        EXPECT_EQ((*palette)[i].red, rgb[0]) << i;
        EXPECT_EQ((*palette)[i].green, rgb[1]) << i;
        EXPECT_EQ((*palette)[i].blue, rgb[2]) << i;
        EXPECT_EQ(dac[i].red, rgb[0]) << i;
        EXPECT_EQ(dac[i].green, rgb[1]) << i;
        EXPECT_EQ(dac[i].blue, rgb[2]) << i;
    }
    EXPECT_EQ(fake::TheRecord().paletteUploads, 1);
    EXPECT_EQ(fake::TheRecord().events, std::vector<std::string>{"palette 256 0 0"});
}

TEST_F(BlockSetTest, LoadsSixteenTilesFromTheFirst512Bytes) {
    Bytes file = SolidTiles();
    editor_test::WriteFile(blockfile::kBlockFileName, file);
    blocks_->sprites[0].pixels.fill(9);
    LoadBlockSet(*blocks_);
    ExpectSolidTiles(*blocks_);

    // Bytes after the first 512 are not read.
    file.resize(600, 0x5A);
    editor_test::WriteFile(blockfile::kBlockFileName, file);
    auto longer = std::make_unique<blockfile::BlockSet>();
    LoadBlockSet(*longer);
    ExpectSolidTiles(*longer);
}

TEST_F(BlockSetTest, MissingShortOrReadOnlyFileStopsTheProgram) {
    EXPECT_EXIT(LoadBlockSet(*blocks_), ::testing::ExitedWithCode(rt::kFileNotFound), "");
    Bytes file = SolidTiles();
    file.resize(500);
    editor_test::WriteFile(blockfile::kBlockFileName, file);
    EXPECT_EXIT(LoadBlockSet(*blocks_), ::testing::ExitedWithCode(rt::kShortRead), "");

    editor_test::WriteFile(blockfile::kBlockFileName, SolidTiles());
    std::filesystem::permissions(blockfile::kBlockFileName, std::filesystem::perms::owner_read |
                                                                std::filesystem::perms::group_read |
                                                                std::filesystem::perms::others_read);
    EXPECT_EQ(testsupport::RunUnprivileged([this] {
                  LoadBlockSet(*blocks_);
                  return 0;
              }),
              5);
}

TEST_F(BlockSetTest, SpritesForEveryCellKind) {
    editor_test::WriteFile(blockfile::kBlockFileName, SolidTiles());
    LoadBlockSet(*blocks_);
    for (int kind = 0; kind <= blockfile::kBlockKinds; ++kind) {
        display::Sprite sprite = BlockSprite(*blocks_, static_cast<uint8_t>(kind));
        EXPECT_EQ(sprite.width, 8);
        EXPECT_EQ(sprite.height, 8);
        EXPECT_EQ(sprite.pixels, blocks_->sprites[kind].pixels.data());
    }
    // Kinds with no block get a sprite of their own, visible in every row
    // and unlike any solid block.
    const display::Sprite unknown = UnknownBlockSprite();
    for (int kind : {17, 100, 255}) EXPECT_EQ(BlockSprite(*blocks_, static_cast<uint8_t>(kind)).pixels, unknown.pixels);
    ASSERT_EQ(unknown.width, 8);
    ASSERT_EQ(unknown.height, 8);
    for (int row = 0; row < 8; ++row) {
        const uint8_t* pixels = unknown.pixels + 8 * row;
        EXPECT_TRUE(std::any_of(pixels, pixels + 8, [](uint8_t p) { return p != 0; })) << row;
    }
    EXPECT_GT(std::count(unknown.pixels, unknown.pixels + 64, 3), 0);
    EXPECT_GT(std::count(unknown.pixels, unknown.pixels + 64, 6), 0);
}

TEST_F(BlockSetTest, PointerIsTheGreenAndYellowArrow) {
    const uint8_t expected[64] = {
        8, 8,  0,  0,  0,  0, 0, 0, 8, 15, 8,  0,  0,  0,  0, 0, 8, 15, 15, 8,  0, 0, 0, 0, 8, 15, 15, 15, 8, 0, 0, 0,
        8, 15, 15, 15, 15, 8, 0, 0, 8, 15, 15, 15, 15, 15, 8, 0, 8, 8,  8,  15, 8, 8, 8, 8, 0, 0,  8,  8,  8, 8, 0, 0,
    };
    const display::Sprite pointer = PointerSprite();
    ASSERT_EQ(pointer.width, 8);
    ASSERT_EQ(pointer.height, 8);
    EXPECT_TRUE(std::equal(pointer.pixels, pointer.pixels + 64, expected));
}

}  // namespace
}  // namespace editor
