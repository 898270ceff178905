#include "tests/support/png_writer.h"

#include <gtest/gtest.h>

#include <csetjmp>

namespace testsupport {

namespace {

void AppendBytes(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// Everything libpng needs, made before the jump buffer is set.
struct Prepared {
    std::vector<uint8_t> bytes;  // the rows as libpng takes them
    std::vector<png_bytep> rows;
    std::vector<png_color> palette;
    std::vector<png_text> text;
    png_color_16 transparent{};
};

bool Write(const PngFields& fields, Prepared& p, std::vector<uint8_t>& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, AppendBytes, NoFlush);
    png_set_IHDR(png, info, fields.width, fields.height, fields.bitDepth, fields.colourType, fields.interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!p.palette.empty()) {
        png_set_PLTE(png, info, p.palette.data(), static_cast<int>(p.palette.size()));
        png_set_check_for_invalid_index(png, 0);
    }
    if (!fields.paletteAlpha.empty()) {
        png_set_tRNS(png, info, fields.paletteAlpha.data(), static_cast<int>(fields.paletteAlpha.size()), nullptr);
    }
    if (fields.transparentColour) png_set_tRNS(png, info, nullptr, 0, &p.transparent);
    if (!p.text.empty()) png_set_text(png, info, p.text.data(), static_cast<int>(p.text.size()));
    png_write_info(png, info);
    if (fields.bitDepth < 8) png_set_packing(png);
    png_write_image(png, p.rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

int ChannelsOf(int colourType) {
    switch (colourType) {
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return 4;
        default:
            return 1;
    }
}

std::vector<uint8_t> EncodePng(const PngFields& fields) {
    Prepared p;
    const size_t rowSamples = size_t{fields.width} * ChannelsOf(fields.colourType);
    EXPECT_EQ(fields.samples.size(), rowSamples * fields.height) << "samples that do not fill the picture";
    if (fields.samples.size() != rowSamples * fields.height) return {};
    // One byte a sample below 16 bits (libpng packs those below 8), two
    // bytes, most significant first, at 16.
    const size_t width = fields.bitDepth == 16 ? 2 : 1;
    for (uint16_t s : fields.samples) {
        if (width == 2) p.bytes.push_back(static_cast<uint8_t>(s >> 8));
        p.bytes.push_back(static_cast<uint8_t>(s));
    }
    for (uint32_t y = 0; y < fields.height; ++y) p.rows.push_back(p.bytes.data() + y * rowSamples * width);
    for (size_t i = 0; i + 2 < fields.palette.size(); i += 3) {
        p.palette.push_back({fields.palette[i], fields.palette[i + 1], fields.palette[i + 2]});
    }
    for (const auto& [keyword, text] : fields.text) {
        png_text chunk{};
        chunk.compression = PNG_TEXT_COMPRESSION_NONE;
        chunk.key = const_cast<char*>(keyword.c_str());
        chunk.text = const_cast<char*>(text.c_str());
        chunk.text_length = text.size();
        p.text.push_back(chunk);
    }
    if (fields.transparentColour) {
        const std::vector<uint16_t>& c = *fields.transparentColour;
        p.transparent.gray = c.at(0);
        if (c.size() >= 3) p.transparent = {0, c[0], c[1], c[2], c[0]};
    }
    std::vector<uint8_t> out;
    EXPECT_TRUE(Write(fields, p, out)) << "libpng refused the picture";
    return out;
}

}  // namespace testsupport
