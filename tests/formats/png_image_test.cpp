// Indexed PNG pictures through libpng: what is written reads back index for
// index at every bit depth, and every other kind of file is refused with its
// reason.
#include "formats/png_image.h"

#include <gtest/gtest.h>
#include <png.h>

#include <sys/resource.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

// A PNG written with libpng directly, for the kinds of file that
// EncodeIndexed never makes: other colour types, interlacing, indexes past
// the palette. `rows` holds one byte a sample, row after row.
struct RawPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    int colourType = PNG_COLOR_TYPE_PALETTE;
    int bitDepth = 8;
    int interlace = PNG_INTERLACE_NONE;
    int paletteEntries = 16;
    std::vector<uint8_t> rows;
};

void AppendBytes(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

bool WriteRaw(const RawPicture& picture, std::vector<uint8_t>& out, std::vector<png_bytep>& rows,
              std::vector<png_color>& palette) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, AppendBytes, NoFlush);
    png_set_IHDR(png, info, picture.width, picture.height, picture.bitDepth, picture.colourType, picture.interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (picture.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette.data(), picture.paletteEntries);
        png_set_check_for_invalid_index(png, 0);
    }
    png_write_info(png, info);
    if (picture.bitDepth < 8) png_set_packing(png);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::vector<uint8_t> Raw(RawPicture picture) {
    const size_t samples = picture.rows.size() / picture.height;
    std::vector<png_bytep> rows(picture.height);
    for (uint32_t y = 0; y < picture.height; ++y) rows[y] = picture.rows.data() + y * samples;
    std::vector<png_color> palette(256);
    for (int i = 0; i < 256; ++i) palette[i] = {static_cast<png_byte>(i), 0, 0};
    std::vector<uint8_t> out;
    EXPECT_TRUE(WriteRaw(picture, out, rows, palette));
    return out;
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
    RawPicture interlaced{.width = 9, .height = 10, .bitDepth = 4, .interlace = PNG_INTERLACE_ADAM7, .rows = {}};
    for (int i = 0; i < 90; ++i) interlaced.rows.push_back(static_cast<uint8_t>(i % 16));
    png::ReadResult r = png::DecodeIndexed(Raw(interlaced));
    ASSERT_EQ(r.status, png::ReadStatus::kOk) << r.problem;
    EXPECT_EQ(r.image.pixels, interlaced.rows);

    RawPicture past{.width = 8, .height = 1, .paletteEntries = 16, .rows = {0, 17, 255, 3, 0, 0, 0, 16}};
    r = png::DecodeIndexed(Raw(past));
    ASSERT_EQ(r.status, png::ReadStatus::kOk) << r.problem;
    EXPECT_EQ(r.image.pixels, past.rows);
    EXPECT_EQ(r.image.rgb.size(), 48u);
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
        {"greyscale", Raw({.width = 2, .height = 1, .colourType = PNG_COLOR_TYPE_GRAY, .rows = {0, 1}}),
         png::ReadStatus::kNotIndexed, "greyscale, not indexed colour"},
        {"RGB", Raw({.width = 1, .height = 1, .colourType = PNG_COLOR_TYPE_RGB, .rows = {1, 2, 3}}),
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
