// `mtool tiles palette`, `tiles map` and the outputs for a build (GNU as in
// .rodata with NAME_size and NAME_count, C, a C header, several inputs in
// one call), run as a program; the sources are assembled and compiled with
// the real m68k assembler and gcc. Expected bytes are written out here from
// the hardware's layouts, not made by mtool's code.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "formats/png_image.h"
#include "tests/mtool/mtool_run.h"
#include "tests/support/png_writer.h"
#include "tests/support/run_process.h"

namespace {

using mtool_test::kEditorRgb;
using mtool_test::Mtool;
using mtool_test::MustRun;
using testsupport::EncodePng;
using testsupport::PngFields;
using testsupport::ProcessResult;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

std::string BigEndian(std::initializer_list<uint32_t> values, int bytes) {
    std::string s;
    for (uint32_t v : values) {
        for (int shift = 8 * bytes - 8; shift >= 0; shift -= 8) s.push_back(static_cast<char>(v >> shift));
    }
    return s;
}

// The .rodata bytes of an assembled source: the data, then its 32-bit
// size and count (and any more numbers).
std::string Assembled(const TempDir& dir, const std::string& source) {
    MustRun(dir, M68K_AS_PATH, {source, "-o", source + ".o"});
    MustRun(dir, M68K_OBJCOPY_PATH, {"-O", "binary", "-j", ".rodata", source + ".o", source + ".bin"});
    return ReadFile(dir.File(source + ".bin")).value_or("");
}

// An indexed picture in the editor's palette of pixel values 0..15.
std::string EditorPng(const std::vector<uint8_t>& values, uint32_t width, uint32_t height) {
    return Text(png::EncodeIndexed(values, width, height, kEditorRgb));
}

// ---- palette

// The editor's 16 colours (DAC levels 0, 15, 31, 63) as the consoles store
// them: the top bits of each channel, 15 -> 1 and 31 -> 3 of 7 on the Mega
// Drive (0000BBB0GGG0RRR0), 31 -> 1 of 3 and 15 -> 0 on the Master System
// (00BBGGRR).
const std::string kEditorWords = BigEndian({0x0000, 0x0222, 0x0666, 0x0EEE, 0x0002, 0x0006, 0x000E, 0x0020, 0x0060,
                                            0x00E0, 0x0200, 0x0600, 0x0E00, 0x0022, 0x0066, 0x00EE},
                                           2);
const std::string kEditorSmsBytes =
    BigEndian({0x00, 0x00, 0x15, 0x3F, 0x00, 0x01, 0x03, 0x00, 0x04, 0x0C, 0x00, 0x10, 0x30, 0x00, 0x05, 0x0F}, 1);

TEST(MtoolTilesPalette, TheEditorsColoursInEveryFormat) {
    TempDir dir;
    ProcessResult r = Mtool(dir, {"tiles", "palette", "md.bin", "--format", "bin"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "md.bin: 16 Mega Drive colour words\n");
    EXPECT_EQ(ReadFile(dir.File("md.bin")), kEditorWords);
    r = Mtool(dir, {"tiles", "palette", "sms.bin", "--format", "bin", "--system", "sms"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(dir.File("sms.bin")), kEditorSmsBytes);

    // GNU as: the words in .rodata, then NAME_size and NAME_count.
    ASSERT_EQ(Mtool(dir, {"tiles", "palette", "md.s", "--format", "gas", "--label", "pal"}).exitCode, 0);
    EXPECT_EQ(Assembled(dir, "md.s"), kEditorWords + BigEndian({32, 16}, 4));
    ASSERT_EQ(Mtool(dir, {"tiles", "palette", "sms.s", "--format", "gas", "--system", "sms"}).exitCode, 0);
    EXPECT_EQ(Assembled(dir, "sms.s"), kEditorSmsBytes + BigEndian({16, 16}, 4));

    // C with its header, used by a program that prints the bytes.
    r = Mtool(dir, {"tiles", "palette", "pal.c", "--format", "c", "--label", "pal", "--header", "pal.h"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "pal.c: 16 Mega Drive colour words as pal\npal.h: the declarations of pal\n");
    WriteFile(dir.File("print.c"),
              "#include <stdio.h>\n#include \"pal.h\"\n#include \"pal.h\"\n"
              "int main(void) {\n"
              "  printf(\"%u %u:\", (unsigned)pal_size, (unsigned)pal_count);\n"
              "  for (unsigned i = 0; i < pal_count; ++i) printf(\" %04X\", pal[i]);\n"
              "  return 0;\n}\n");
    MustRun(dir, GCC_PATH, {"-std=c99", "-Wall", "-Wextra", "-Werror", "print.c", "pal.c", "-o", "print"});
    EXPECT_EQ(MustRun(dir, dir.File("print"), {}).out,
              "32 16: 0000 0222 0666 0EEE 0002 0006 000E 0020 0060 00E0 0200 0600 0E00 0022 0066 00EE");

    // The swatch: 16 squares of 16 pixels, each the colour the console shows.
    r = Mtool(dir, {"tiles", "palette", "swatch.png", "--format", "png"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const png::IndexedImage swatch = mtool_test::ReadPicture(dir, "swatch.png");
    EXPECT_EQ(swatch.width, 256u);
    EXPECT_EQ(swatch.height, 16u);
    ASSERT_EQ(swatch.rgb.size(), 48u);
    // Levels 1, 3 and 7 of 7 spread over 0..255: 36, 109, 255.
    EXPECT_EQ(std::vector<uint8_t>(swatch.rgb.begin() + 3, swatch.rgb.begin() + 12),
              (std::vector<uint8_t>{36, 36, 36, 109, 109, 109, 255, 255, 255}));
    EXPECT_EQ(swatch.pixels[15 * 256 + 17], 1);
    EXPECT_EQ(swatch.pixels[255], 15);
}

TEST(MtoolTilesPalette, APicturesColoursInTheirOrder) {
    TempDir dir;
    // An indexed picture: its palette's order, whatever its pixels use.
    const std::vector<uint8_t> rgb = {0x12, 0x34, 0x56, 0xFF, 0xFF, 0xFF, 0xE0, 0x00, 0x20};
    WriteFile(dir.File("indexed.png"), Text(png::EncodeIndexed(std::vector<uint8_t>(64, 2), 8, 8, rgb)));
    ProcessResult r = Mtool(dir, {"tiles", "palette", "p.bin", "--format", "bin", "--from", "indexed.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "p.bin: 3 Mega Drive colour words\n");
    EXPECT_EQ(ReadFile(dir.File("p.bin")), BigEndian({0x0420, 0x0EEE, 0x020E}, 2));

    // An RGB picture: its colours as they first appear, row by row.
    PngFields fields;
    fields.width = 4;
    fields.height = 2;
    fields.colourType = PNG_COLOR_TYPE_RGB;
    fields.samples = {255, 0, 0, 255, 0, 0, 0, 0, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 0, 0, 0, 0, 0};
    WriteFile(dir.File("rgb.png"), Text(EncodePng(fields)));
    r = Mtool(dir, {"tiles", "palette", "p.bin", "--format", "bin", "--system", "sms", "--from", "rgb.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(dir.File("p.bin")), BigEndian({0x03, 0x30, 0x0C, 0x00}, 1));

    // More than 16 colours, or an index past 15, is no palette.
    fields.width = 17;
    fields.height = 1;
    fields.samples.clear();
    for (uint16_t i = 0; i < 17; ++i) fields.samples.insert(fields.samples.end(), {i, 0, 0});
    WriteFile(dir.File("many.png"), Text(EncodePng(fields)));
    std::vector<uint8_t> wide(32 * 3, 0);
    wide[95] = 1;
    WriteFile(dir.File("index20.png"),
              Text(png::EncodeIndexed(std::vector<uint8_t>{20, 0, 0, 0, 0, 0, 0, 0}, 8, 1, wide)));
    const struct {
        const char* from;
        const char* err;
    } refused[] = {
        {"many.png", "mtool: many.png: holds more than 16 colours; the 17th is pixel (16, 0)\n"},
        {"index20.png", "mtool: index20.png: uses palette index 20; a palette holds the colours 0 to 15\n"},
    };
    for (const auto& c : refused) {
        r = Mtool(dir, {"tiles", "palette", "out.bin", "--format", "bin", "--from", c.from});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(ReadFile(dir.File("out.bin")));
    }
}

// ---- map

// Tile t's pixel (x, y) after flips.
uint8_t At(const std::array<uint8_t, 64>& t, int x, int y, bool h, bool v) {
    return t[8 * (v ? 7 - y : y) + (h ? 7 - x : x)];
}

struct Placement {
    int tile;
    bool h;
    bool v;
};

TEST(MtoolTilesMap, DrawingTheMapGivesThePictureBack) {
    TempDir dir;
    std::mt19937 random(6);
    std::array<std::array<uint8_t, 64>, 3> tiles{};
    for (auto& t : tiles) {
        for (uint8_t& p : t) p = static_cast<uint8_t>(random() % 16);
    }
    // 6 x 3 cells: the three tiles in every flip, and tile 0 again.
    const Placement cells[18] = {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 0}, {1, 1, 1},
                                 {2, 1, 0}, {2, 0, 0}, {1, 0, 1}, {1, 1, 0}, {2, 1, 1}, {2, 0, 1},
                                 {0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 1, 1}};
    constexpr int kAcross = 6;
    constexpr int kDown = 3;
    std::vector<uint8_t> picture(kAcross * 8 * kDown * 8);
    for (int c = 0; c < kAcross * kDown; ++c) {
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                picture[(c / kAcross * 8 + y) * kAcross * 8 + c % kAcross * 8 + x] =
                    At(tiles[cells[c].tile], x, y, cells[c].h, cells[c].v);
            }
        }
    }
    WriteFile(dir.File("screen.png"), EditorPng(picture, kAcross * 8, kDown * 8));

    const struct {
        std::vector<std::string> options;
        size_t tiles;
        uint32_t base;
        uint32_t attributes;
    } cases[] = {
        {{}, 3, 0, 0},
        {{"--base", "1000", "--palette-line", "3", "--priority"}, 3, 1000, 0xE000},
        {{"--no-flips", "--palette-line", "1"}, 12, 0, 0x2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "" : c.options[0]);
        std::vector<std::string> args = {"tiles", "map", "screen.png", "t.bin", "m.bin", "--format", "bin"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ProcessResult r = Mtool(dir, args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string tileBytes = ReadFile(dir.File("t.bin")).value_or("");
        const std::string map = ReadFile(dir.File("m.bin")).value_or("");
        ASSERT_EQ(tileBytes.size(), 32 * c.tiles);
        ASSERT_EQ(map.size(), 2u * kAcross * kDown);
        // Each cell drawn from its word: bits 15 priority, 14-13 palette
        // line, 12 V flip, 11 H flip, 10-0 the tile; a tile's row r is bytes
        // 4r..4r+3, the left pixel in the high nibble.
        std::vector<uint8_t> drawn(picture.size());
        for (int cell = 0; cell < kAcross * kDown; ++cell) {
            const uint32_t word =
                uint32_t{static_cast<uint8_t>(map[2 * cell])} << 8 | static_cast<uint8_t>(map[2 * cell + 1]);
            EXPECT_EQ(word & 0xE000, c.attributes) << cell;
            const uint32_t index = (word & 0x7FF) - c.base;
            ASSERT_LT(index, c.tiles) << cell;
            const bool h = word & 0x800;
            const bool v = word & 0x1000;
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x) {
                    const int sx = h ? 7 - x : x;
                    const int sy = v ? 7 - y : y;
                    const uint8_t byte = static_cast<uint8_t>(tileBytes[32 * index + 4 * sy + sx / 2]);
                    drawn[(cell / kAcross * 8 + y) * kAcross * 8 + cell % kAcross * 8 + x] =
                        sx % 2 == 0 ? byte >> 4 : byte & 15;
                }
            }
        }
        EXPECT_EQ(drawn, picture);
    }

    // The sources hold the same bytes, with their numbers after them.
    ProcessResult r = Mtool(dir, {"tiles", "map", "screen.png", "t.s", "m.s", "--format", "gas", "--label", "title"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "t.s: 3 tiles of 18 cells as title_tiles\nm.s: 6 x 3 cells as title_map\n");
    ASSERT_EQ(Mtool(dir, {"tiles", "map", "screen.png", "t.bin", "m.bin", "--format", "bin"}).exitCode, 0);
    EXPECT_EQ(Assembled(dir, "t.s"), ReadFile(dir.File("t.bin")).value_or("") + BigEndian({96, 3}, 4));
    EXPECT_EQ(Assembled(dir, "m.s"), ReadFile(dir.File("m.bin")).value_or("") + BigEndian({36, 18, 6, 3}, 4));
}

TEST(MtoolTilesMap, RefusesWhatNoNameTableHolds) {
    TempDir dir;
    std::vector<uint8_t> two(16 * 8, 0);
    two[8] = 5;  // the second tile differs
    WriteFile(dir.File("two.png"), EditorPng(two, 16, 8));
    WriteFile(dir.File("odd.png"), EditorPng(std::vector<uint8_t>(12 * 8, 0), 12, 8));
    WriteFile(dir.File("tiles.bin"), std::string(32, '\0'));
    const struct {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"two.png", "t", "m", "--format", "bin", "--base", "2047"},
         "mtool: two.png: its distinct tiles do not fit from --base 2047 to tile 2047, the last a name table "
         "reaches\n"},
        {{"odd.png", "t", "m", "--format", "bin"},
         "mtool: odd.png: 12 x 8 pixels: the width and the height must be multiples of 8\n"},
        {{"tiles.bin", "t", "m", "--format", "bin"}, "mtool: tiles.bin: not a PNG file; tiles map cuts a picture\n"},
        {{"two.png", "t", "m", "--format", "bin", "--header", "x.h"},
         "mtool: --header goes with --format gas or c, not bin\n"},
        {{"two.png", "t", "t", "--format", "c"}, "mtool: t: is named twice as an output\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"tiles", "map"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProcessResult r = Mtool(dir, args);
        EXPECT_EQ(r.exitCode, 2) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(ReadFile(dir.File("t")));
        EXPECT_FALSE(ReadFile(dir.File("m")));
    }
}

// ---- several inputs

TEST(MtoolTilesConvert, SeveralInputsOneOutputEachAndOneHeader) {
    TempDir dir;
    WriteFile(dir.File("a.bin"), std::string(64, '\xFF'));
    WriteFile(dir.File("b.bin"), std::string(32, '\x80'));
    ProcessResult r =
        Mtool(dir, {"tiles", "convert", "a.bin", "a.c", "b.bin", "b.c", "--format", "c", "--header", "gfx.h"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "a.c: 2 tiles as a_bin\nb.c: 1 tile as b_bin\ngfx.h: the declarations of 2 arrays\n");
    WriteFile(dir.File("main.c"),
              "#include <stdio.h>\n#include \"gfx.h\"\n"
              "int main(void) {\n"
              "  printf(\"%u %u %08X %u %u %08X\", (unsigned)a_bin_count, (unsigned)a_bin_size, (unsigned)a_bin[15],\n"
              "         (unsigned)b_bin_count, (unsigned)b_bin_size, (unsigned)b_bin[0]);\n"
              "  return 0;\n}\n");
    MustRun(dir, GCC_PATH, {"-std=c99", "-Wall", "-Wextra", "-Werror", "main.c", "a.c", "b.c", "-o", "main"});
    // 0x80 in all four planes of a row: its left pixel is 15.
    EXPECT_EQ(MustRun(dir, dir.File("main"), {}).out, "2 64 FFFFFFFF 1 32 F0000000");

    r = Mtool(dir, {"tiles", "convert", "a.bin", "a.s", "b.bin", "b.s", "--format", "gas"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Assembled(dir, "a.s"), std::string(64, '\xFF') + BigEndian({64, 2}, 4));
    EXPECT_EQ(Assembled(dir, "b.s"), BigEndian({0xF0000000, 0xF0000000, 0xF0000000, 0xF0000000, 0xF0000000, 0xF0000000,
                                                0xF0000000, 0xF0000000, 32, 1},
                                               4));

    const struct {
        std::vector<std::string> args;
        const char* err;
    } refused[] = {
        {{"a.bin", "x.s", "b.bin"}, "mtool: b.bin: an input without its output; give IN OUT pairs\n"},
        {{"a.bin", "x.s", "b.bin", "y.s", "--label", "gfx"},
         "mtool: --label names the symbol of one input; give one IN OUT pair\n"},
        {{"a.bin", "x.s", "a.bin", "y.s"}, "mtool: a.bin: gives the label a_bin that another input gives too\n"},
        {{"a.bin", "x.s", "b.bin", "x.s"}, "mtool: x.s: is named twice as an output\n"},
    };
    for (const auto& c : refused) {
        std::vector<std::string> args = {"tiles", "convert"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--format", "gas"});
        r = Mtool(dir, args);
        EXPECT_EQ(r.exitCode, 2) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(ReadFile(dir.File("x.s")));
        EXPECT_FALSE(ReadFile(dir.File("y.s")));
    }
}

}  // namespace
