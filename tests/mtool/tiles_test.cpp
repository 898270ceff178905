// `mtool tiles` run as a program: the sheet keeps the tile data and the
// editor's palette, and notes how it is laid out; pack gives the bytes back,
// reading pictures of every kind by their colours; convert writes what GNU
// as, gcc and MERVANTO agree on, and every refusal leaves no output.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "formats/png_image.h"
#include "mtool/tile_output.h"
#include "tests/mtool/mtool_run.h"
#include "tests/support/png_writer.h"
#include "tests/support/run_process.h"

namespace {

using mtool_test::Bytes;
using mtool_test::kEditorRgb;
using mtool_test::Mtool;
using mtool_test::MustRun;
using mtool_test::ReadPicture;
using testsupport::EncodePng;
using testsupport::PngFields;
using testsupport::ProcessResult;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

std::string RandomTiles(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(count * 32, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    return bytes;
}

std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// An indexed picture in the editor's colours, the entries after the 16
// #808080.
std::string PictureFile(std::span<const uint8_t> pixels, uint32_t width, uint32_t height, size_t entries) {
    std::vector<uint8_t> rgb(entries * 3, 0x80);
    std::copy_n(kEditorRgb.begin(), std::min(rgb.size(), kEditorRgb.size()), rgb.begin());
    return Text(png::EncodeIndexed(pixels, width, height, rgb));
}

// Tile values laid out as a sheet, one a pixel.
struct Grid {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> values;

    uint8_t& at(uint32_t x, uint32_t y) { return values[size_t{y} * width + x]; }
    uint8_t at(uint32_t x, uint32_t y) const { return values[size_t{y} * width + x]; }
};

// Master System tiles as a sheet `across` tiles wide: bit 7 - c of plane
// byte p of row r is bit p of the tile's pixel (c, r).
Grid GridOfTiles(const std::string& bytes, uint32_t across) {
    const size_t tiles = bytes.size() / 32;
    Grid grid{across * 8, static_cast<uint32_t>((tiles + across - 1) / across * 8), {}};
    grid.values.assign(size_t{grid.width} * grid.height, 0);
    for (size_t t = 0; t < tiles; ++t) {
        for (uint32_t r = 0; r < 8; ++r) {
            for (uint32_t c = 0; c < 8; ++c) {
                uint8_t v = 0;
                for (int p = 0; p < 4; ++p)
                    v |= ((static_cast<uint8_t>(bytes[32 * t + 4 * r + p]) >> (7 - c)) & 1) << p;
                grid.at(t % across * 8 + c, t / across * 8 + r) = v;
            }
        }
    }
    return grid;
}

// The Master System bytes of the sheet's tiles, left to right, top to
// bottom.
std::string SmsBytesOf(const Grid& grid) {
    std::string bytes;
    for (uint32_t top = 0; top < grid.height; top += 8) {
        for (uint32_t left = 0; left < grid.width; left += 8) {
            for (uint32_t r = 0; r < 8; ++r) {
                for (int p = 0; p < 4; ++p) {
                    uint8_t plane = 0;
                    for (uint32_t c = 0; c < 8; ++c) plane |= ((grid.at(left + c, top + r) >> p) & 1) << (7 - c);
                    bytes.push_back(static_cast<char>(plane));
                }
            }
        }
    }
    return bytes;
}

// The grid as a picture of the colour type, one sample a channel made from
// each tile value.
PngFields Picture(const Grid& grid, int colourType, const std::function<std::vector<uint16_t>(uint8_t)>& samples) {
    PngFields fields{.width = grid.width, .height = grid.height, .colourType = colourType};
    for (uint8_t v : grid.values) {
        const std::vector<uint16_t> s = samples(v);
        fields.samples.insert(fields.samples.end(), s.begin(), s.end());
    }
    return fields;
}

std::vector<uint16_t> EditorColour(uint8_t v) {
    return {kEditorRgb[3 * v], kEditorRgb[3 * v + 1], kEditorRgb[3 * v + 2]};
}

// The editor's colours as a palette in the order `order` gives them:
// entry i is colour order[i].
std::vector<uint8_t> PaletteInOrder(const std::vector<uint8_t>& order) {
    std::vector<uint8_t> rgb;
    for (uint8_t c : order) rgb.insert(rgb.end(), kEditorRgb.begin() + 3 * c, kEditorRgb.begin() + 3 * c + 3);
    return rgb;
}

// The place of a value in `order`.
uint16_t PlaceIn(const std::vector<uint8_t>& order, uint8_t v) {
    return static_cast<uint16_t>(std::find(order.begin(), order.end(), v) - order.begin());
}

TEST(MtoolTiles, PreviewKeepsThePixelValuesInTheEditorsPalette) {
    TempDir dir;
    // Tile t is solid colour t + 1: every plane byte is 0xFF or 0.
    std::string bytes;
    for (int t = 0; t < 4; ++t) {
        for (int row = 0; row < 8; ++row) {
            for (int plane = 0; plane < 4; ++plane) bytes.push_back(((t + 1) >> plane) & 1 ? '\xFF' : '\0');
        }
    }
    WriteFile(dir.File("four.bin"), bytes);
    ProcessResult r = Mtool(dir, {"tiles", "preview", "four.bin", "sheet.png", "--columns", "3", "--scale", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "sheet.png: 4 tiles, 48 x 32 pixels\n");
    EXPECT_EQ(r.err, "");

    const png::IndexedImage p = ReadPicture(dir, "sheet.png");
    EXPECT_EQ(p.rgb, std::vector<uint8_t>(kEditorRgb.begin(), kEditorRgb.end()));
    EXPECT_EQ(p.text, (std::vector<png::TextChunk>{{"mtool tile sheet", "tiles 4, columns 3, scale 2"}}));
    EXPECT_EQ(p.bitDepth, 4);
    ASSERT_EQ(p.width, 48u);
    ASSERT_EQ(p.height, 32u);
    auto at = [&](uint32_t x, uint32_t y) { return p.pixels[y * p.width + x]; };
    EXPECT_EQ(at(0, 0), 1);
    EXPECT_EQ(at(15, 15), 1);
    EXPECT_EQ(at(16, 0), 2);
    EXPECT_EQ(at(47, 15), 3);
    EXPECT_EQ(at(0, 16), 4);  // the fourth tile starts the second row
    EXPECT_EQ(at(15, 31), 4);
    EXPECT_EQ(at(16, 16), 0);  // cells after the last tile
    EXPECT_EQ(at(47, 31), 0);
}

TEST(MtoolTiles, PreviewThenPackGivesTheBytesBackAlsoFromMervantosText) {
    TempDir dir;
    const std::string tiles = RandomTiles(37, 12);
    WriteFile(dir.File("tiles.bin"), tiles + "12345");  // a partial tile at the end
    ProcessResult r = Mtool(dir, {"tiles", "preview", "tiles.bin", "sheet.png", "--columns", "5"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "mtool: tiles.bin: warning: the last 5 bytes make no whole tile; left out\n");
    r = Mtool(dir, {"tiles", "pack", "sheet.png", "back.bin"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "back.bin: 37 tiles, 1184 bytes\n");
    EXPECT_EQ(ReadFile(dir.File("back.bin")), tiles);
    // With --count the empty cells of the last row come back as tiles.
    ASSERT_EQ(Mtool(dir, {"tiles", "pack", "sheet.png", "all.bin", "--count", "40"}).exitCode, 0);
    EXPECT_EQ(ReadFile(dir.File("all.bin")), tiles + std::string(3 * 32, '\0'));

    WriteFile(dir.File("tiles.bin"), tiles);
    MustRun(dir, MERVANTO_PATH, {"37", "tiles.bin", "tiles.s"});
    r = Mtool(dir, {"tiles", "preview", "tiles.s", "text.png", "--columns", "5", "--count", "20"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(Mtool(dir, {"tiles", "pack", "text.png", "text.bin"}).exitCode, 0);
    EXPECT_EQ(ReadFile(dir.File("text.bin")), tiles.substr(0, 20 * 32));
}

// Each kind of PNG a paint program writes, of tiles in the colours it can
// hold: pack gives the tiles' bytes.
TEST(MtoolTiles, PicturesOfEveryKindAreReadByTheirColours) {
    const std::vector<uint8_t> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const std::vector<uint8_t> shuffled = {9, 3, 14, 0, 7, 12, 1, 15, 5, 10, 2, 13, 8, 4, 11, 6};
    const std::vector<uint8_t> four = {12, 0, 9, 5};
    const std::vector<uint8_t> two = {6, 3};
    const std::vector<uint8_t> greys = {0, 1, 2, 3};
    const uint16_t kGreyLevels[] = {0, 60, 125, 255};
    const struct {
        const char* what;
        std::vector<uint8_t> colours;  // the tile values the picture holds
        std::function<PngFields(const Grid&)> make;
    } kinds[] = {
        {"indexed, 8 bits, the palette reversed and longer", all,
         [&](const Grid& g) {
             std::vector<uint8_t> order(all.rbegin(), all.rend());
             order.insert(order.end(), 40, 4);  // unused entries, and one colour twice
             PngFields fields = Picture(g, PNG_COLOR_TYPE_PALETTE, [](uint8_t v) -> std::vector<uint16_t> {
                 return {static_cast<uint16_t>(v == 4 ? 50 : 15 - v)};
             });
             fields.palette = PaletteInOrder(order);
             return fields;
         }},
        {"indexed, 4 bits, the palette shuffled, opaque entries in the transparency", all,
         [&](const Grid& g) {
             PngFields fields = Picture(g, PNG_COLOR_TYPE_PALETTE,
                                        [&](uint8_t v) -> std::vector<uint16_t> { return {PlaceIn(shuffled, v)}; });
             fields.bitDepth = 4;
             fields.palette = PaletteInOrder(shuffled);
             fields.paletteAlpha = {255, 255};
             return fields;
         }},
        {"indexed, 2 bits", four,
         [&](const Grid& g) {
             PngFields fields = Picture(g, PNG_COLOR_TYPE_PALETTE,
                                        [&](uint8_t v) -> std::vector<uint16_t> { return {PlaceIn(four, v)}; });
             fields.bitDepth = 2;
             fields.palette = PaletteInOrder(four);
             return fields;
         }},
        {"indexed, 1 bit", two,
         [&](const Grid& g) {
             PngFields fields = Picture(g, PNG_COLOR_TYPE_PALETTE,
                                        [&](uint8_t v) -> std::vector<uint16_t> { return {PlaceIn(two, v)}; });
             fields.bitDepth = 1;
             fields.palette = PaletteInOrder(two);
             return fields;
         }},
        {"indexed, transparent entries are colour 0", all,
         [&](const Grid& g) {
             // Entry 16, #123456, fully transparent.
             std::vector<uint8_t> order = all;
             order.push_back(0);
             PngFields fields = Picture(g, PNG_COLOR_TYPE_PALETTE, [](uint8_t v) -> std::vector<uint16_t> {
                 return {static_cast<uint16_t>(v == 0 ? 16 : v)};
             });
             fields.palette = PaletteInOrder(order);
             fields.palette[48] = 0x12, fields.palette[49] = 0x34, fields.palette[50] = 0x56;
             fields.paletteAlpha.assign(17, 255);
             fields.paletteAlpha[16] = 0;
             return fields;
         }},
        {"RGB", all, [](const Grid& g) { return Picture(g, PNG_COLOR_TYPE_RGB, EditorColour); }},
        {"RGB, interlaced", all,
         [](const Grid& g) {
             PngFields fields = Picture(g, PNG_COLOR_TYPE_RGB, EditorColour);
             fields.interlace = PNG_INTERLACE_ADAM7;
             return fields;
         }},
        {"RGB, 16 bits", all,
         [](const Grid& g) {
             PngFields fields = Picture(g, PNG_COLOR_TYPE_RGB, [](uint8_t v) {
                 std::vector<uint16_t> c = EditorColour(v);
                 for (uint16_t& channel : c) channel = static_cast<uint16_t>(channel * 257);
                 return c;
             });
             fields.bitDepth = 16;
             return fields;
         }},
        {"RGBA, fully transparent pixels are colour 0", all,
         [](const Grid& g) {
             return Picture(g, PNG_COLOR_TYPE_RGB_ALPHA, [](uint8_t v) -> std::vector<uint16_t> {
                 if (v == 0) return {0x12, 0x34, 0x56, 0};
                 std::vector<uint16_t> c = EditorColour(v);
                 c.push_back(255);
                 return c;
             });
         }},
        {"grey, 8 bits", greys,
         [&](const Grid& g) {
             return Picture(g, PNG_COLOR_TYPE_GRAY,
                            [&](uint8_t v) -> std::vector<uint16_t> { return {kGreyLevels[v]}; });
         }},
        {"grey, 1 bit",
         {0, 3},
         [](const Grid& g) {
             PngFields fields = Picture(g, PNG_COLOR_TYPE_GRAY, [](uint8_t v) -> std::vector<uint16_t> {
                 return {static_cast<uint16_t>(v / 3)};
             });
             fields.bitDepth = 1;
             return fields;
         }},
        {"grey and alpha", greys,
         [&](const Grid& g) {
             return Picture(g, PNG_COLOR_TYPE_GRAY_ALPHA, [&](uint8_t v) -> std::vector<uint16_t> {
                 return v == 0 ? std::vector<uint16_t>{77, 0} : std::vector<uint16_t>{kGreyLevels[v], 255};
             });
         }},
    };
    std::mt19937 random(7);
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        // Four tiles, two to a row, of values the picture can hold.
        Grid grid{16, 16, std::vector<uint8_t>(256)};
        for (uint8_t& v : grid.values) v = kind.colours[random() % kind.colours.size()];
        const std::string expected = SmsBytesOf(grid);
        TempDir dir;
        WriteFile(dir.File("in.png"), Text(EncodePng(kind.make(grid))));
        ProcessResult r = Mtool(dir, {"tiles", "pack", "in.png", "out.bin"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "out.bin: 4 tiles, 128 bytes\n");
        EXPECT_EQ(ReadFile(dir.File("out.bin")), expected);
    }
}

// A paint program that changes one pixel of mtool's own sheet writes the
// palette in an order of its own (ImageMagick sorts it, GIMP and Pillow
// make their own) and keeps the text chunks: the sheet still packs back to
// its bytes with that one pixel changed. --keep-indexes reads the stored
// indexes instead.
TEST(MtoolTiles, AnEditedSheetWithItsPaletteReorderedPacksBackToItsBytes) {
    TempDir dir;
    const std::string tiles = RandomTiles(16, 3);
    WriteFile(dir.File("BLOCKS.BIN"), tiles);
    ProcessResult r = Mtool(dir, {"tiles", "preview", "BLOCKS.BIN", "sheet.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    Grid grid = GridOfTiles(tiles, 16);
    grid.at(3, 3) = 6;  // one pixel of tile 0 made red
    const std::vector<uint8_t> order = {15, 0, 14, 1, 13, 2, 12, 3, 11, 4, 10, 5, 9, 6, 8, 7};
    PngFields edited =
        Picture(grid, PNG_COLOR_TYPE_PALETTE, [&](uint8_t v) -> std::vector<uint16_t> { return {PlaceIn(order, v)}; });
    edited.bitDepth = 4;
    edited.palette = PaletteInOrder(order);
    edited.text = {{"mtool tile sheet", "tiles 16, columns 16, scale 1"}};
    WriteFile(dir.File("edited.png"), Text(EncodePng(edited)));

    r = Mtool(dir, {"tiles", "pack", "edited.png", "back.bin"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "back.bin: 16 tiles, 512 bytes\n");
    const std::string back = ReadFile(dir.File("back.bin")).value_or("");
    EXPECT_EQ(back, SmsBytesOf(grid));
    ASSERT_EQ(back.size(), tiles.size());
    size_t changed = 0;
    for (size_t i = 0; i < tiles.size(); ++i) changed += back[i] != tiles[i];
    EXPECT_LE(changed, 4u) << "only the four plane bytes of the pixel's row may change";
    EXPECT_EQ(back.substr(32), tiles.substr(32));

    Grid indexes = grid;
    for (uint8_t& v : indexes.values) v = static_cast<uint8_t>(PlaceIn(order, v));
    ASSERT_EQ(Mtool(dir, {"tiles", "pack", "edited.png", "kept.bin", "--keep-indexes"}).exitCode, 0);
    EXPECT_EQ(ReadFile(dir.File("kept.bin")), SmsBytesOf(indexes));
}

// preview notes the tiles, the columns and the scale in the sheet; pack and
// convert read the sheet by the note, options given taking its place.
TEST(MtoolTiles, AScaledSheetPacksBackWithoutOptions) {
    TempDir dir;
    const std::string tiles = RandomTiles(37, 21);
    WriteFile(dir.File("tiles.bin"), tiles);
    ProcessResult r = Mtool(dir, {"tiles", "preview", "tiles.bin", "sheet.png", "--columns", "5", "--scale", "4"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "sheet.png: 37 tiles, 160 x 256 pixels\n");

    r = Mtool(dir, {"tiles", "pack", "sheet.png", "back.bin"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "back.bin: 37 tiles, 1184 bytes\n");
    EXPECT_EQ(ReadFile(dir.File("back.bin")), tiles);
    ASSERT_EQ(Mtool(dir, {"tiles", "pack", "sheet.png", "three.bin", "--count", "3"}).exitCode, 0);
    EXPECT_EQ(ReadFile(dir.File("three.bin")), tiles.substr(0, 96));
    // Both options given, the note is not read.
    ASSERT_EQ(Mtool(dir, {"tiles", "pack", "sheet.png", "all.bin", "--count", "40", "--scale", "4"}).exitCode, 0);
    EXPECT_EQ(ReadFile(dir.File("all.bin")), tiles + std::string(3 * 32, '\0'));
    for (const char* format : {"bin", "c"}) {
        ASSERT_EQ(Mtool(dir, {"tiles", "convert", "sheet.png", "a", "--format", format, "--label", "t"}).exitCode, 0);
        ASSERT_EQ(Mtool(dir, {"tiles", "convert", "tiles.bin", "b", "--format", format, "--label", "t"}).exitCode, 0);
        EXPECT_EQ(ReadFile(dir.File("a")), ReadFile(dir.File("b"))) << format;
    }

    // A sheet made taller after preview, its note kept: packed only when
    // told how.
    Grid grid = GridOfTiles(tiles.substr(0, 16 * 32), 16);
    grid.height = 16;
    grid.values.resize(16 * 128, 5);
    PngFields taller = Picture(grid, PNG_COLOR_TYPE_RGB, EditorColour);
    taller.text = {{"mtool tile sheet", "tiles 16, columns 16, scale 1"}};
    WriteFile(dir.File("taller.png"), Text(EncodePng(taller)));
    r = Mtool(dir, {"tiles", "pack", "taller.png", "t.bin"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err,
              "mtool: taller.png: its tile sheet note says 16 tiles, 16 to a row, at scale 1 (128 x 8 pixels), but the "
              "picture is 128 x 16 pixels\n");
    EXPECT_FALSE(ReadFile(dir.File("t.bin")));
    r = Mtool(dir, {"tiles", "pack", "taller.png", "t.bin", "--count", "32", "--scale", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(dir.File("t.bin")), SmsBytesOf(grid));
}

TEST(MtoolTiles, ConvertAgreesWithMervantoGnuAsAndGcc) {
    TempDir dir;
    const std::string tiles = RandomTiles(9, 99);
    WriteFile(dir.File("font-1.bin"), tiles);
    for (const char* format : {"bin", "gas", "c"}) {
        ProcessResult r =
            Mtool(dir, {"tiles", "convert", "font-1.bin", std::string("out.") + format, "--format", format});
        ASSERT_EQ(r.exitCode, 0) << format << ": " << r.err;
    }
    const std::string bin = ReadFile(dir.File("out.bin")).value_or("");

    // MERVANTO's "dc.l $XXXXXXXX" values, most significant byte first.
    MustRun(dir, MERVANTO_PATH, {"9", "font-1.bin", "font.s"});
    std::string fromMervanto;
    const std::string text = ReadFile(dir.File("font.s")).value_or("");
    for (size_t at = text.find("dc.l $"); at != std::string::npos; at = text.find("dc.l $", at + 1)) {
        const uint32_t v = static_cast<uint32_t>(std::stoul(text.substr(at + 6, 8), nullptr, 16));
        for (int shift = 24; shift >= 0; shift -= 8) fromMervanto.push_back(static_cast<char>(v >> shift));
    }
    EXPECT_EQ(fromMervanto.size(), 9u * 32);
    EXPECT_EQ(bin, fromMervanto);

    // GNU as for the 68000, without options: the read-only data is the
    // tiles, then their size in bytes and their count as 32-bit values.
    MustRun(dir, M68K_AS_PATH, {"out.gas", "-o", "gas.o"});
    MustRun(dir, M68K_OBJCOPY_PATH, {"-O", "binary", "-j", ".rodata", "gas.o", "gas.bin"});
    EXPECT_EQ(ReadFile(dir.File("gas.bin")), bin + std::string("\0\0\x01\x20\0\0\0\x09", 8));
    const std::string gas = ReadFile(dir.File("out.gas")).value_or("");
    EXPECT_NE(gas.find("\t.section\t.rodata\n\t.globl\tfont_1_bin\n"), std::string::npos) << gas;
    EXPECT_NE(gas.find("\t.globl\tfont_1_bin_size\n"), std::string::npos) << gas;

    // gcc, warning-free, and a program that prints the values' bytes.
    WriteFile(dir.File("print.c"),
              "#include <stdint.h>\n#include <stdio.h>\n"
              "extern const uint32_t font_1_bin[];\nextern const unsigned font_1_bin_count;\n"
              "int main(void) {\n"
              "  for (unsigned i = 0; i < 8 * font_1_bin_count; ++i)\n"
              "    for (int s = 24; s >= 0; s -= 8) putchar((int)(font_1_bin[i] >> s) & 0xFF);\n"
              "  return 0;\n}\n");
    ProcessResult cc =
        MustRun(dir, GCC_PATH, {"-std=c99", "-Wall", "-Wextra", "-Werror", "-c", "out.c", "-o", "out.o"});
    EXPECT_EQ(cc.err, "");
    MustRun(dir, GCC_PATH, {"-std=c99", "print.c", "out.o", "-o", "print"});
    EXPECT_EQ(MustRun(dir, dir.File("print"), {}).out, bin);
}

TEST(MtoolTiles, LabelsAreCIdentifiers) {
    const struct {
        const char* path;
        const char* label;
    } defaults[] = {
        {"font-1.bin", "font_1_bin"}, {"gfx/tiles.sms", "tiles_sms"},
        {"/a.b/2x.bin", "_2x_bin"},   {"int", "_int"},
        {"b\xC3\xA4r", "b__r"},       {"while", "_while"},
    };
    for (const auto& d : defaults) EXPECT_EQ(mtool::DefaultLabel(d.path), d.label) << d.path;

    TempDir dir;
    WriteFile(dir.File("t.bin"), RandomTiles(1, 1));
    for (const char* bad : {"9lives", "a-b", "int", "a b"}) {
        ProcessResult r = Mtool(dir, {"tiles", "convert", "t.bin", "t.s", "--format", "gas", "--label", bad});
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_EQ(r.err, std::string("mtool: --label ") + bad + ": not a C identifier, or a keyword of C\n");
    }
    ProcessResult r = Mtool(dir, {"tiles", "convert", "t.bin", "t.c", "--format", "c", "--label", "_Tiles9"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(ReadFile(dir.File("t.c")).value_or("").find("const uint32_t _Tiles9_count = 1;"), std::string::npos);
    EXPECT_FALSE(ReadFile(dir.File("t.s"))) << "no output for a refused label";
}

// Runs each case of `tiles` arguments in `dir`: exit 2, the message, and
// the file "out" as it was.
void ExpectRefusals(const TempDir& dir, const std::vector<std::pair<std::vector<std::string>, std::string>>& cases) {
    WriteFile(dir.File("out"), "kept");
    for (const auto& [caseArgs, err] : cases) {
        std::vector<std::string> args = {"tiles"};
        args.insert(args.end(), caseArgs.begin(), caseArgs.end());
        SCOPED_TRACE(caseArgs[0] + " " + caseArgs[1]);
        ProcessResult r = Mtool(dir, args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadFile(dir.File("out")), "kept");
    }
}

TEST(MtoolTiles, RefusalsNameTheProblemAndLeaveNoOutput) {
    TempDir dir;
    WriteFile(dir.File("wide.png"), PictureFile(std::vector<uint8_t>(12 * 8, 1), 12, 8, 16));
    const std::string good = PictureFile(std::vector<uint8_t>(16 * 8, 1), 16, 8, 16);
    WriteFile(dir.File("good.png"), good);
    WriteFile(dir.File("cut.png"), good.substr(0, good.size() - 30));
    const png::TextChunk wrongNote[] = {{"mtool tile sheet", "tiles 0, columns 2, scale 1"}};
    WriteFile(dir.File("note.png"),
              Text(png::EncodeIndexed(std::vector<uint8_t>(16 * 8, 1), 16, 8,
                                      std::vector<uint8_t>(kEditorRgb.begin(), kEditorRgb.end()), 1, wrongNote)));
    WriteFile(dir.File("tiles.bin"), RandomTiles(2, 5));
    WriteFile(dir.File("empty.bin"), "");
    WriteFile(dir.File("odd.s"), "; Generated by MERVANTO v1.0\r\n\r\n\t.globl _x\r\n_x:\r\n\tmove.l d0,d1\r\n");

    ExpectRefusals(
        dir,
        {
            {{"pack", "tiles.bin", "out"}, "mtool: tiles.bin: not a PNG file\n"},
            {{"pack", "wide.png", "out"},
             "mtool: wide.png: 12 x 8 pixels: the width and the height must be multiples of 8\n"},
            {{"pack", "good.png", "out", "--scale", "2"},
             "mtool: good.png: 16 x 8 pixels: the width and the height must be multiples of 16 (8 at scale 2)\n"},
            {{"pack", "note.png", "out"},
             "mtool: note.png: its tile sheet note is not of the form \"tiles N, columns C, scale S\"\n"},
            {{"pack", "cut.png", "out"}, "mtool: cut.png: damaged PNG: the file ends early\n"},
            {{"pack", "good.png", "out", "--count", "3"}, "mtool: good.png: holds 2 tiles; --count asks for 3\n"},
            {{"pack", "none.png", "out"}, "mtool: none.png: No such file or directory\n"},
            {{"preview", "tiles.bin", "out", "--count", "3"}, "mtool: tiles.bin: holds 2 tiles; --count asks for 3\n"},
            {{"preview", "empty.bin", "out"}, "mtool: empty.bin: holds no tiles\n"},
            {{"preview", "odd.s", "out"}, "mtool: odd.s: line 5: not a line of MERVANTO's text\n"},
            {{"preview", "tiles.bin", "out", "--scale", "64", "--columns", "4096"},
             "mtool: the picture would be 2097152 x 512 pixels, more than PNG readers take (1000000 a side)\n"},
        });
    // An output never replaces an input.
    const std::string before = ReadFile(dir.File("tiles.bin")).value_or("");
    const std::vector<std::vector<std::string>> overInput = {
        {"tiles", "preview", "tiles.bin", "./tiles.bin"},
        {"tiles", "convert", "tiles.bin", "./tiles.bin", "--format", "bin"},
    };
    for (const auto& args : overInput) {
        ProcessResult r = Mtool(dir, args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, "mtool: ./tiles.bin: is one of the input files; give the output a name of its own\n");
    }
    EXPECT_EQ(ReadFile(dir.File("tiles.bin")), before);
}

// A pixel that gives no tile value is refused, naming the tile, the pixel
// and what is wrong with it, by every command that reads pictures.
TEST(MtoolTiles, PixelsOfNoTileValueAreRefusedByName) {
    TempDir dir;
    std::vector<uint8_t> pixels(16 * 8, 3);
    pixels[2 * 16 + 8 + 5] = 17;  // tile 1, pixel (5, 2)
    WriteFile(dir.File("colour17.png"), PictureFile(pixels, 16, 8, 256));
    WriteFile(dir.File("grey.png"),
              std::string("\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x08\x00\x00"
                          "\x00\x08\x08\x00\x00\x00\x00\xE1\x64\xE1\x57\x00\x00\x00\x0C\x49\x44\x41\x54\x78\x9C\x63"
                          "\x60\xA0\x0E\x00\x00\x00\x48\x00\x01\x2E\xB8\x3C\x7E\x00\x00\x00\x00\x49\x45\x4E\x44\xAE"
                          "\x42\x60\x82",
                          69));
    Grid black{32, 8, std::vector<uint8_t>(32 * 8, 0)};
    PngFields foreign = Picture(black, PNG_COLOR_TYPE_RGB, EditorColour);
    const size_t at = 3 * (2 * 32 + 29);  // tile 3, pixel (5, 2)
    foreign.samples[at] = 0x12, foreign.samples[at + 1] = 0x34, foreign.samples[at + 2] = 0x56;
    WriteFile(dir.File("foreign.png"), Text(EncodePng(foreign)));
    PngFields partly = Picture(black, PNG_COLOR_TYPE_RGB_ALPHA, [](uint8_t) -> std::vector<uint16_t> {
        return {255, 0, 0, 255};
    });
    partly.samples[4 * (7 * 32 + 8) + 3] = 128;  // tile 1, pixel (0, 7)
    WriteFile(dir.File("partly.png"), Text(EncodePng(partly)));
    PngFields past = Picture(black, PNG_COLOR_TYPE_PALETTE, [](uint8_t) -> std::vector<uint16_t> { return {0}; });
    past.palette.assign(kEditorRgb.begin(), kEditorRgb.end());
    past.samples[7 * 32 + 7] = 17;  // tile 0, pixel (7, 7)
    WriteFile(dir.File("past.png"), Text(EncodePng(past)));
    Grid square{16, 16, std::vector<uint8_t>(16 * 16, 1)};
    square.at(3, 1) = 2;  // tile 0, pixel (1, 0) at scale 2
    WriteFile(dir.File("square.png"), Text(EncodePng(Picture(square, PNG_COLOR_TYPE_RGB, EditorColour))));

    ExpectRefusals(
        dir,
        {
            {{"pack", "foreign.png", "out"},
             "mtool: foreign.png: tile 3, pixel (5, 2) is #123456, which is not one of the 16 colours\n"},
            {{"pack", "colour17.png", "out"},
             "mtool: colour17.png: tile 1, pixel (5, 2) is #808080, which is not one of the 16 colours\n"},
            {{"pack", "partly.png", "out"},
             "mtool: partly.png: tile 1, pixel (0, 7) is #FF0000 at alpha 128; a pixel is opaque, or fully transparent "
             "for colour 0\n"},
            {{"pack", "past.png", "out"},
             "mtool: past.png: tile 0, pixel (7, 7) uses index 17, which the file's palette does not hold\n"},
            {{"pack", "square.png", "out", "--scale", "2"},
             "mtool: square.png: tile 0, pixel (1, 0) is not of one colour at scale 2: its square holds colours 1 and "
             "2\n"},
            {{"pack", "colour17.png", "out", "--keep-indexes"},
             "mtool: colour17.png: tile 1, pixel (5, 2) uses colour 17; tiles have the colours 0 to 15\n"},
            {{"pack", "grey.png", "out", "--keep-indexes"}, "mtool: grey.png: greyscale, not indexed colour\n"},
            {{"pack", "foreign.png", "out", "--keep-indexes"}, "mtool: foreign.png: RGB, not indexed colour\n"},
            {{"preview", "foreign.png", "out"},
             "mtool: foreign.png: tile 3, pixel (5, 2) is #123456, which is not one of the 16 colours\n"},
            {{"convert", "colour17.png", "out", "--format", "c", "--keep-indexes"},
             "mtool: colour17.png: tile 1, pixel (5, 2) uses colour 17; tiles have the colours 0 to 15\n"},
            {{"convert", "partly.png", "out", "--format", "bin"},
             "mtool: partly.png: tile 1, pixel (0, 7) is #FF0000 at alpha 128; a pixel is opaque, or fully "
             "transparent for colour 0\n"},
        });

    // Only the tiles kept are looked at: tile 0 of colour17.png is fine.
    ProcessResult r = Mtool(dir, {"tiles", "pack", "colour17.png", "first.bin", "--count", "1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string colour3;  // planes 0 and 1 set in every row
    for (int row = 0; row < 8; ++row) colour3 += std::string("\xFF\xFF\0\0", 4);
    EXPECT_EQ(ReadFile(dir.File("first.bin")), colour3);
}

}  // namespace
