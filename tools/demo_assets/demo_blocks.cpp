#include "tools/demo_assets/demo_blocks.h"

#include <string_view>

#include "runtime/hex_text.h"

namespace demo {

namespace {

// Each block as 8 rows of 8 hexadecimal digits, one palette index a pixel:
// 1-3 greys, 4-6 reds, 7-9 greens, A-C blues, D-F yellows, each dark, mid,
// bright; 0 is the black background.
constexpr std::array<std::array<std::string_view, 8>, kBlockCount> kArt = {{
    // 1: grey block
    {"33333332", "32222221", "32222221", "32222221", "32222221", "32222221", "32222221", "21111111"},
    // 2: red block
    {"66666665", "65555554", "65555554", "65555554", "65555554", "65555554", "65555554", "54444444"},
    // 3: green block
    {"99999998", "98888887", "98888887", "98888887", "98888887", "98888887", "98888887", "87777777"},
    // 4: blue block
    {"CCCCCCCB", "CBBBBBBA", "CBBBBBBA", "CBBBBBBA", "CBBBBBBA", "CBBBBBBA", "CBBBBBBA", "BAAAAAAA"},
    // 5: yellow block
    {"FFFFFFFE", "FEEEEEED", "FEEEEEED", "FEEEEEED", "FEEEEEED", "FEEEEEED", "FEEEEEED", "EDDDDDDD"},
    // 6: bomb with a burning fuse
    {"000006F0", "0000D060", "00222D00", "02322210", "02222210", "02222110", "02211110", "00111100"},
    // 7: stone
    {"01222210", "12232221", "22221122", "32212221", "22122322", "21222212", "12211121", "01111110"},
    // 8: brick wall
    {"66651665", "55541554", "11111111", "51666651", "41555541", "11111111", "66651665", "55541554"},
    // 9: red block with a sunken face
    {"66666664", "65555554", "65444454", "65455654", "65455654", "65666654", "65555554", "44444444"},
    // 10: green block with a sunken face
    {"99999997", "98888887", "98777787", "98788987", "98788987", "98999987", "98888887", "77777777"},
    // 11: blue block with a sunken face
    {"CCCCCCCA", "CBBBBBBA", "CBAAAABA", "CBABBCBA", "CBABBCBA", "CBCCCCBA", "CBBBBBBA", "AAAAAAAA"},
    // 12: yellow block with a sunken face
    {"FFFFFFFD", "FEEEEEED", "FEDDDDED", "FEDEEFED", "FEDEEFED", "FEFFFFED", "FEEEEEED", "DDDDDDDD"},
    // 13: diamond
    {"000CC000", "00C3CB00", "0CCCCBB0", "CCCCBBBA", "0BBBBBA0", "00BBBA00", "000BA000", "00000000"},
    // 14: star
    {"000FE000", "000FE000", "FFFFEEED", "0FFFEED0", "00FEED00", "0FED0ED0", "0ED000D0", "00000000"},
    // 15: heart
    {"06600550", "63665554", "66655554", "66555554", "05555540", "00555400", "00054000", "00000000"},
    // 16: skull
    {"02333320", "23333332", "31133113", "31133113", "23333332", "02322320", "00333300", "00313100"},
}};

std::array<tiles::PixelTile, kBlockCount> MakeBlocks() {
    std::array<tiles::PixelTile, kBlockCount> blocks{};
    for (int k = 0; k < kBlockCount; ++k) {
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) {
                blocks[k].pixels[8 * r + c] = static_cast<uint8_t>(hex::HexDigitValue(kArt[k][r][c]));
            }
        }
    }
    return blocks;
}

}  // namespace

const std::array<tiles::PixelTile, kBlockCount>& DemoBlocks() {
    static const std::array<tiles::PixelTile, kBlockCount> blocks = MakeBlocks();
    return blocks;
}

std::array<uint8_t, kBlockFileBytes> DemoBlockFile() {
    std::array<uint8_t, kBlockFileBytes> file{};
    for (int k = 0; k < kBlockCount; ++k) {
        tiles::SmsTile tile;
        tiles::EncodeSmsTile(DemoBlocks()[k], tile);
        for (int i = 0; i < 32; ++i) file[32 * k + i] = tile.bytes[i];
    }
    return file;
}

}  // namespace demo
