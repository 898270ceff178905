// `mtool tiles` run as a program: the sheet keeps the tile data and the
// editor's palette, pack gives the bytes back, convert writes what GNU as,
// gcc and MERVANTO agree on, and every refusal leaves no output.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "formats/png_image.h"
#include "mtool/tile_output.h"
#include "tests/mtool/mtool_run.h"
#include "tests/support/run_process.h"

namespace {

using mtool_test::Bytes;
using mtool_test::Mtool;
using mtool_test::ReadPicture;
using testsupport::ProcessResult;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Runs a program in `dir`; its exit code must be 0.
ProcessResult MustRun(const TempDir& dir, const std::string& program, std::vector<std::string> args) {
    ProcessResult r = testsupport::RunTool(program, dir, std::move(args));
    EXPECT_TRUE(r.exited && r.exitCode == 0) << program << ": " << r.err << r.out;
    return r;
}

std::string RandomTiles(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(count * 32, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    return bytes;
}

std::string PictureFile(std::span<const uint8_t> pixels, uint32_t width, uint32_t height, size_t entries) {
    std::vector<uint8_t> rgb(entries * 3, 0x80);
    const std::vector<uint8_t> file = png::EncodeIndexed(pixels, width, height, rgb);
    return {file.begin(), file.end()};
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
    // Each DAC level v as (v << 2) | (v >> 4): 15 -> 60, 31 -> 125, 63 -> 255.
    const std::vector<uint8_t> palette = {0,  0, 0,   60,  60, 60, 125, 125, 125, 255, 255, 255, 60,  0,   0,   125,
                                          0,  0, 255, 0,   0,  0,  60,  0,   0,   125, 0,   0,   255, 0,   0,   0,
                                          60, 0, 0,   125, 0,  0,  255, 60,  60,  0,   125, 125, 0,   255, 255, 0};
    EXPECT_EQ(p.rgb, palette);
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
    r = Mtool(dir, {"tiles", "pack", "sheet.png", "back.bin", "--count", "37"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "back.bin: 37 tiles, 1184 bytes\n");
    EXPECT_EQ(ReadFile(dir.File("back.bin")), tiles);
    // Without --count the empty cells of the last row come back as tiles.
    ASSERT_EQ(Mtool(dir, {"tiles", "pack", "sheet.png", "all.bin"}).exitCode, 0);
    EXPECT_EQ(ReadFile(dir.File("all.bin")), tiles + std::string(3 * 32, '\0'));

    WriteFile(dir.File("tiles.bin"), tiles);
    MustRun(dir, MERVANTO_PATH, {"37", "tiles.bin", "tiles.s"});
    r = Mtool(dir, {"tiles", "preview", "tiles.s", "text.png", "--columns", "5", "--count", "20"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(Mtool(dir, {"tiles", "pack", "text.png", "text.bin", "--count", "20"}).exitCode, 0);
    EXPECT_EQ(ReadFile(dir.File("text.bin")), tiles.substr(0, 20 * 32));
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

    // GNU as for the 68000, without options; the object's bytes are the tiles.
    MustRun(dir, M68K_AS_PATH, {"out.gas", "-o", "gas.o"});
    MustRun(dir, M68K_OBJCOPY_PATH, {"-O", "binary", "gas.o", "gas.bin"});
    EXPECT_EQ(ReadFile(dir.File("gas.bin")), bin);
    const std::string gas = ReadFile(dir.File("out.gas")).value_or("");
    EXPECT_NE(gas.find("\t.globl\tfont_1_bin\n"), std::string::npos) << gas;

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
    EXPECT_NE(ReadFile(dir.File("t.c")).value_or("").find("const unsigned _Tiles9_count = 1;"), std::string::npos);
    EXPECT_FALSE(ReadFile(dir.File("t.s"))) << "no output for a refused label";
}

TEST(MtoolTiles, RefusalsNameTheProblemAndLeaveNoOutput) {
    TempDir dir;
    std::vector<uint8_t> pixels(16 * 8, 3);
    pixels[2 * 16 + 8 + 5] = 17;  // tile 1, pixel (5, 2)
    WriteFile(dir.File("colour17.png"), PictureFile(pixels, 16, 8, 256));
    WriteFile(dir.File("wide.png"), PictureFile(std::vector<uint8_t>(12 * 8, 1), 12, 8, 16));
    const std::string good = PictureFile(std::vector<uint8_t>(16 * 8, 1), 16, 8, 16);
    WriteFile(dir.File("good.png"), good);
    WriteFile(dir.File("cut.png"), good.substr(0, good.size() - 30));
    WriteFile(dir.File("grey.png"),
              std::string("\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x08\x00\x00"
                          "\x00\x08\x08\x00\x00\x00\x00\xE1\x64\xE1\x57\x00\x00\x00\x0C\x49\x44\x41\x54\x78\x9C\x63"
                          "\x60\xA0\x0E\x00\x00\x00\x48\x00\x01\x2E\xB8\x3C\x7E\x00\x00\x00\x00\x49\x45\x4E\x44\xAE"
                          "\x42\x60\x82",
                          69));
    WriteFile(dir.File("tiles.bin"), RandomTiles(2, 5));
    WriteFile(dir.File("empty.bin"), "");
    WriteFile(dir.File("odd.s"), "; Generated by MERVANTO v1.0\r\n\r\n\t.globl _x\r\n_x:\r\n\tmove.l d0,d1\r\n");
    WriteFile(dir.File("out"), "kept");

    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"pack", "tiles.bin", "out"}, "mtool: tiles.bin: not a PNG file\n"},
        {{"pack", "grey.png", "out"}, "mtool: grey.png: greyscale, not indexed colour\n"},
        {{"pack", "wide.png", "out"},
         "mtool: wide.png: 12 x 8 pixels: the width and the height must be multiples of 8\n"},
        {{"pack", "colour17.png", "out"},
         "mtool: colour17.png: tile 1, pixel (5, 2) uses colour 17; tiles have the colours 0 to 15\n"},
        {{"pack", "cut.png", "out"}, "mtool: cut.png: damaged PNG: the file ends early\n"},
        {{"pack", "good.png", "out", "--count", "3"}, "mtool: good.png: holds 2 tiles; --count asks for 3\n"},
        {{"pack", "none.png", "out"}, "mtool: none.png: No such file or directory\n"},
        {{"preview", "tiles.bin", "out", "--count", "3"}, "mtool: tiles.bin: holds 2 tiles; --count asks for 3\n"},
        {{"preview", "empty.bin", "out"}, "mtool: empty.bin: holds no tiles\n"},
        {{"preview", "odd.s", "out"}, "mtool: odd.s: line 5: not a line of MERVANTO's text\n"},
        {{"preview", "tiles.bin", "out", "--scale", "64", "--columns", "4096"},
         "mtool: the picture would be 2097152 x 512 pixels, more than PNG readers take (1000000 a side)\n"},
        {{"convert", "colour17.png", "out", "--format", "c"},
         "mtool: colour17.png: tile 1, pixel (5, 2) uses colour 17; tiles have the colours 0 to 15\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"tiles"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        ProcessResult r = Mtool(dir, args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadFile(dir.File("out")), "kept");
    }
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

    // Only the tiles kept are looked at: tile 0 of colour17.png is fine.
    ProcessResult r = Mtool(dir, {"tiles", "pack", "colour17.png", "first.bin", "--count", "1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string colour3;  // planes 0 and 1 set in every row
    for (int row = 0; row < 8; ++row) colour3 += std::string("\xFF\xFF\0\0", 4);
    EXPECT_EQ(ReadFile(dir.File("first.bin")), colour3);
}

}  // namespace
