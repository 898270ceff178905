// PNG pictures through libpng: what is written reads back index for index
// at every bit depth, with its text chunks; every kind of file reads as
// colours; and damaged files are refused with their reason.
#include "formats/png_image.h"

#include <gtest/gtest.h>
#include <png.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "tests/support/png_writer.h"

namespace {

using testsupport::EncodePng;
using testsupport::PngFields;

// An indexed picture written by libpng itself, `entries` palette entries
// {i, 0, 0}: for the files that EncodeIndexed never makes (interlacing,
// indexes past the palette).
std::vector<uint8_t> RawIndexed(uint32_t width, uint32_t height, int depth, int entries, std::vector<uint16_t> indexes,
                                int interlace = PNG_INTERLACE_NONE) {
    PngFields fields{.width = width, .height = height, .bitDepth = depth, .interlace = interlace};
    for (int i = 0; i < entries; ++i) fields.palette.insert(fields.palette.end(), {static_cast<uint8_t>(i), 0, 0});
    fields.samples = std::move(indexes);
    return EncodePng(fields);
}

std::vector<uint8_t> Palette(size_t entries) {
    std::vector<uint8_t> rgb(entries * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7 + 1);
    return rgb;
}

TEST(PngImage, EveryPaletteSizeReadsBackIndexForIndexScaledAndAtTheSmallestDepth) {
    const struct {
        size_t entries;
        uint8_t depth;
    } cases[] = {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {16, 4}, {17, 8}, {256, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        // 13 x 3: a width that fills no byte exactly at any depth below 8.
        std::vector<uint8_t> pixels(13 * 3);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 5 + i / 13) % c.entries);
        const std::vector<uint8_t> rgb = Palette(c.entries);
        for (uint32_t scale : {1u, 3u}) {
            const png::ReadResult r = png::DecodeIndexed(png::EncodeIndexed(pixels, 13, 3, rgb, scale));
            ASSERT_EQ(r.status, png::ReadStatus::kOk) << r.problem;
            EXPECT_EQ(r.image.bitDepth, c.depth);
            EXPECT_EQ(r.image.rgb, rgb);
            ASSERT_EQ(r.image.width, 13 * scale);
            ASSERT_EQ(r.image.height, 3 * scale);
            int wrong = 0;
            for (uint32_t y = 0; y < r.image.height; ++y) {
                for (uint32_t x = 0; x < r.image.width; ++x) {
                    wrong += r.image.pixels[y * r.image.width + x] != pixels[(y / scale) * 13 + x / scale];
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
    const std::vector<uint8_t> one = png::EncodeIndexed(std::vector<uint8_t>(4, 0), 2, 2, Palette(16));
    EXPECT_EQ(one, png::EncodeIndexed(std::vector<uint8_t>(4, 0), 2, 2, Palette(16))) << "no time stamp";
}

TEST(PngImage, InterlacedFilesAndIndexesPastThePaletteReadAsStored) {
    std::vector<uint16_t> indexes;
    for (int i = 0; i < 90; ++i) indexes.push_back(static_cast<uint16_t>(i % 16));
    png::ReadResult r = png::DecodeIndexed(RawIndexed(9, 10, 4, 16, indexes, PNG_INTERLACE_ADAM7));
    ASSERT_EQ(r.status, png::ReadStatus::kOk) << r.problem;
    EXPECT_EQ(r.image.pixels, std::vector<uint8_t>(indexes.begin(), indexes.end()));

    const std::vector<uint16_t> past = {0, 17, 255, 3, 0, 0, 0, 16};
    r = png::DecodeIndexed(RawIndexed(8, 1, 8, 16, past));
    ASSERT_EQ(r.status, png::ReadStatus::kOk) << r.problem;
    EXPECT_EQ(r.image.pixels, std::vector<uint8_t>(past.begin(), past.end()));
    EXPECT_EQ(r.image.rgb.size(), 48u);
    EXPECT_TRUE(r.image.alpha.empty());
}

// Each colour type and bit depth as colours; the expected red, green, blue
// and alpha of each pixel written out.
TEST(PngImage, EveryKindOfFileReadsAsEightBitColours) {
    const struct {
        const char* what;
        PngFields fields;
        std::vector<uint8_t> rgba;
    } cases[] = {
        {"grey, 1 bit",
         {.width = 2, .height = 1, .colourType = PNG_COLOR_TYPE_GRAY, .bitDepth = 1, .samples = {0, 1}},
         {0, 0, 0, 255, 255, 255, 255, 255}},
        {"grey, 2 bits",
         {.width = 4, .height = 1, .colourType = PNG_COLOR_TYPE_GRAY, .bitDepth = 2, .samples = {0, 1, 2, 3}},
         {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}},
        {"grey, 4 bits",
         {.width = 2, .height = 1, .colourType = PNG_COLOR_TYPE_GRAY, .bitDepth = 4, .samples = {1, 15}},
         {17, 17, 17, 255, 255, 255, 255, 255}},
        {"grey, 16 bits, rounded",
         {.width = 2, .height = 1, .colourType = PNG_COLOR_TYPE_GRAY, .bitDepth = 16, .samples = {0x3C3C, 0x7D00}},
         {60, 60, 60, 255, 125, 125, 125, 255}},
        {"grey with a transparent level",
         {.width = 2,
          .height = 1,
          .colourType = PNG_COLOR_TYPE_GRAY,
          .transparentColour = std::vector<uint16_t>{7},
          .samples = {60, 7}},
         {60, 60, 60, 255, 7, 7, 7, 0}},
        {"grey and alpha",
         {.width = 2, .height = 1, .colourType = PNG_COLOR_TYPE_GRAY_ALPHA, .samples = {125, 255, 9, 0}},
         {125, 125, 125, 255, 9, 9, 9, 0}},
        {"grey and alpha, 16 bits",
         {.width = 1,
          .height = 1,
          .colourType = PNG_COLOR_TYPE_GRAY_ALPHA,
          .bitDepth = 16,
          .samples = {0xFFFF, 0x8080}},
         {255, 255, 255, 128}},
        {"RGB",
         {.width = 2, .height = 1, .colourType = PNG_COLOR_TYPE_RGB, .samples = {255, 0, 0, 1, 2, 3}},
         {255, 0, 0, 255, 1, 2, 3, 255}},
        {"RGB, 16 bits",
         {.width = 1, .height = 1, .colourType = PNG_COLOR_TYPE_RGB, .bitDepth = 16, .samples = {0xFFFF, 0x0101, 0}},
         {255, 1, 0, 255}},
        {"RGB with a transparent colour",
         {.width = 2,
          .height = 1,
          .colourType = PNG_COLOR_TYPE_RGB,
          .transparentColour = std::vector<uint16_t>{4, 5, 6},
          .samples = {1, 2, 3, 4, 5, 6}},
         {1, 2, 3, 255, 4, 5, 6, 0}},
        {"RGBA",
         {.width = 1, .height = 1, .colourType = PNG_COLOR_TYPE_RGB_ALPHA, .samples = {10, 20, 30, 40}},
         {10, 20, 30, 40}},
        {"palette of 2 bits with transparency",
         {.width = 3,
          .height = 1,
          .bitDepth = 2,
          .palette = {9, 9, 9, 0, 0, 255, 60, 0, 0},
          .paletteAlpha = {0},
          .samples = {2, 1, 0}},
         {60, 0, 0, 255, 0, 0, 255, 255, 9, 9, 9, 0}},
        {"RGB, interlaced",
         {.width = 3,
          .height = 2,
          .colourType = PNG_COLOR_TYPE_RGB,
          .interlace = PNG_INTERLACE_ADAM7,
          .samples = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6}},
         {1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255, 4, 4, 4, 255, 5, 5, 5, 255, 6, 6, 6, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> file = EncodePng(c.fields);
        const png::ColourResult r = png::DecodeColours(file);
        ASSERT_EQ(r.status, png::ReadStatus::kOk) << r.problem;
        EXPECT_EQ(r.image.width, c.fields.width);
        EXPECT_EQ(r.image.height, c.fields.height);
        EXPECT_EQ(r.image.pixels, c.rgba);
        const png::ColourResult small = png::DecodeColours(file, c.fields.width * c.fields.height - 1);
        EXPECT_EQ(small.status, png::ReadStatus::kTooLarge);
        EXPECT_TRUE(small.image.pixels.empty());
    }
    // The indexed reading gives the palette's transparency as it is stored.
    const png::ReadResult indexed = png::DecodeIndexed(EncodePng(cases[11].fields));
    ASSERT_EQ(indexed.status, png::ReadStatus::kOk) << indexed.problem;
    EXPECT_EQ(indexed.image.pixels, (std::vector<uint8_t>{2, 1, 0}));
    EXPECT_EQ(indexed.image.alpha, std::vector<uint8_t>{0});
    EXPECT_EQ(png::DecodeColours(std::vector<uint8_t>{'G', 'I', 'F'}).problem, "not a PNG file");
}

TEST(PngImage, TextChunksAreWrittenAndReadBack) {
    const std::vector<png::TextChunk> text = {{"mtool tile sheet", "tiles 3, columns 2, scale 1"}, {"Comment", ""}};
    const std::vector<uint8_t> file = png::EncodeIndexed(std::vector<uint8_t>(64, 1), 8, 8, Palette(16), 1, text);
    EXPECT_EQ(png::DecodeIndexed(file).image.text, text);
    EXPECT_EQ(png::DecodeColours(file).image.text, text);
    const png::ColourResult other = png::DecodeColours(EncodePng({.width = 1,
                                                                  .height = 1,
                                                                  .colourType = PNG_COLOR_TYPE_GRAY,
                                                                  .text = {{"Title", "by libpng"}},
                                                                  .samples = {0}}));
    EXPECT_EQ(other.image.text, (std::vector<png::TextChunk>{{"Title", "by libpng"}}));
    for (const std::string& bad :
         std::vector<std::string>{"", " Title", "Title ", "line\nbreak", std::string(80, 'k')}) {
        const png::TextChunk chunk[] = {{bad, "text"}};
        EXPECT_THROW(png::EncodeIndexed(std::vector<uint8_t>(1, 0), 1, 1, Palette(1), 1, chunk), std::invalid_argument)
            << bad;
    }
}

TEST(PngImage, OtherFilesAreRefusedWithTheirReason) {
    const std::vector<uint8_t> good = png::EncodeIndexed(std::vector<uint8_t>(64, 1), 8, 8, Palette(16));
    std::vector<uint8_t> badCrc = good;
    badCrc[30] ^= 0xFF;  // inside IHDR
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        png::ReadStatus status;
        std::string problem;
    } cases[] = {
        {"empty", {}, png::ReadStatus::kNotPng, "not a PNG file"},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, png::ReadStatus::kNotPng, "not a PNG file"},
        {"greyscale", EncodePng({.width = 2, .height = 1, .colourType = PNG_COLOR_TYPE_GRAY, .samples = {0, 1}}),
         png::ReadStatus::kNotIndexed, "greyscale, not indexed colour"},
        {"RGB", EncodePng({.width = 1, .height = 1, .colourType = PNG_COLOR_TYPE_RGB, .samples = {1, 2, 3}}),
         png::ReadStatus::kNotIndexed, "RGB, not indexed colour"},
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 20), png::ReadStatus::kDamaged,
         "damaged PNG: the file ends early"},
        {"bad checksum", badCrc, png::ReadStatus::kDamaged, "damaged PNG: IHDR: CRC error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const png::ReadResult r = png::DecodeIndexed(c.file);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.problem, c.problem);
        EXPECT_TRUE(r.image.pixels.empty());
    }
    const png::ReadResult large = png::DecodeIndexed(good, 63);
    EXPECT_EQ(large.status, png::ReadStatus::kTooLarge);
    EXPECT_EQ(large.problem, "8 x 8 pixels, more than the 63 that are read");
}

// A chunk that claims far more bytes than the file holds: libpng reserved
// the claimed size before it found out (1.4 GB for a 91-byte file); now
// the chunk is skipped and the file is refused as cut short, with no more
// memory than a small picture needs. The peak resident size of this test's
// own process tells (ctest runs each test in a process of its own).
TEST(PngImage, AChunkClaimingGigabytesIsRefusedWithoutReservingThem) {
    const std::vector<uint8_t> good = png::EncodeIndexed(std::vector<uint8_t>(64, 1), 8, 8, Palette(16));
    // The signature and IHDR, then a text chunk's start.
    const uint8_t text[] = {0x7F, 0xFF, 0x00, 0x00, 't', 'E', 'X', 't', 'd', 'a', 't', 'e', 0};
    ASSERT_GT(good.size(), 33 + sizeof text);
    std::vector<uint8_t> file(good.begin(), good.begin() + 33 + sizeof text);
    std::copy(std::begin(text), std::end(text), file.begin() + 33);
    for (uint8_t kind : {uint8_t{'t'}, uint8_t{'z'}, uint8_t{'i'}, uint8_t{'a'}}) {
        std::vector<uint8_t> variant = file;
        variant[37] = kind;  // tEXt, zEXt (unknown), iEXt (unknown), aEXt (unknown)
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        const png::ReadResult r = png::DecodeIndexed(variant);
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        EXPECT_EQ(r.status, png::ReadStatus::kDamaged);
        EXPECT_EQ(r.problem, "damaged PNG: the file ends early");
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "KiB of peak resident memory";
    }
}

TEST(PngImage, EncodingRefusesPicturesItCannotStore) {
    const std::vector<uint8_t> four(4, 0);
    EXPECT_THROW(png::EncodeIndexed({}, 0, 0, Palette(2)), std::invalid_argument);
    EXPECT_THROW(png::EncodeIndexed(four, 2, 2, Palette(2), 0), std::invalid_argument);
    EXPECT_THROW(png::EncodeIndexed(four, 3, 2, Palette(2)), std::invalid_argument);
    EXPECT_THROW(png::EncodeIndexed(four, 2, 2, {}), std::invalid_argument);
    EXPECT_THROW(png::EncodeIndexed(four, 2, 2, std::vector<uint8_t>(4)), std::invalid_argument);
    EXPECT_THROW(png::EncodeIndexed(std::vector<uint8_t>{0, 0, 0, 2}, 2, 2, Palette(2)), std::invalid_argument);
    EXPECT_THROW(png::EncodeIndexed(four, 2, 2, Palette(2), 500001), std::invalid_argument);
}

}  // namespace
