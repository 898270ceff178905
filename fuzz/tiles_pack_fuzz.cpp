// Fuzz target: any bytes as the picture of `mtool tiles pack`, in this
// process, read both by colour and with --keep-indexes.
//
// Each reading is checked against a model written here: the file decoded
// by the PNG module alone, the sheet's note read by its grammar, and every
// pixel of the tiles taken mapped by the editor's 16 colours (or taken as
// its index). The model and mtool must agree on whether the picture is
// refused and on every tile value; a refusal must give its reason. Tiles
// taken must also come back unchanged through the sheet that `tiles
// preview` draws of them and through their Master System bytes.
//
// The fuzz build reads PNG files without their CRC-32 and Adler-32 checks
// (MT_PNG_QUIET_CHECKSUMS), so that mutated files reach the decoder.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "formats/png_image.h"
#include "mtool/report.h"
#include "mtool/tile_input.h"
#include "mtool/tile_output.h"

namespace {

// Far smaller than the tool's limit, to keep each run quick.
constexpr uint64_t kFuzzPixels = uint64_t{1} << 20;

// The editor's colours, 0xRRGGBB: black, then grey, red, green, blue and
// yellow at 60, 125 and 255.
constexpr std::array<uint32_t, 16> kColours = {
    0x000000, 0x3C3C3C, 0x7D7D7D, 0xFFFFFF, 0x3C0000, 0x7D0000, 0xFF0000, 0x003C00,
    0x007D00, 0x00FF00, 0x00003C, 0x00007D, 0x0000FF, 0x3C3C00, 0x7D7D00, 0xFFFF00,
};

[[noreturn]] void Mismatch(const std::string& what) {
    std::fprintf(stderr, "oracle mismatch: %s\n", what.c_str());
    std::abort();
}

// The picture as the model sees it: per pixel its tile value, or -1 for a
// pixel that is none.
struct ModelPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<int> values;
    std::vector<png::TextChunk> text;
};

int ValueOf(uint32_t rgb, int alpha) {
    if (alpha == 0) return 0;
    if (alpha != 255) return -1;
    for (size_t i = 0; i < kColours.size(); ++i) {
        if (kColours[i] == rgb) return static_cast<int>(i);
    }
    return -1;
}

// Nothing when the PNG module refuses the file.
std::optional<ModelPicture> ModelRead(std::span<const uint8_t> file, bool keepIndexes) {
    ModelPicture m;
    const png::ReadResult indexed = png::DecodeIndexed(file, kFuzzPixels);
    if (indexed.status == png::ReadStatus::kOk) {
        const png::IndexedImage& p = indexed.image;
        m = {p.width, p.height, {}, p.text};
        const size_t entries = p.rgb.size() / 3;
        for (uint8_t index : p.pixels) {
            if (keepIndexes) {
                m.values.push_back(index < 16 ? index : -1);
            } else if (index >= entries) {
                m.values.push_back(-1);
            } else {
                const uint32_t rgb =
                    uint32_t{p.rgb[3 * index]} << 16 | p.rgb[3 * index + 1] << 8 | p.rgb[3 * index + 2];
                m.values.push_back(ValueOf(rgb, index < p.alpha.size() ? p.alpha[index] : 255));
            }
        }
        return m;
    }
    if (indexed.status != png::ReadStatus::kNotIndexed || keepIndexes) return std::nullopt;
    const png::ColourResult colours = png::DecodeColours(file, kFuzzPixels);
    if (colours.status != png::ReadStatus::kOk) return std::nullopt;
    const png::ColourImage& p = colours.image;
    m = {p.width, p.height, {}, p.text};
    for (size_t i = 0; i + 3 < p.pixels.size(); i += 4) {
        m.values.push_back(
            ValueOf(uint32_t{p.pixels[i]} << 16 | p.pixels[i + 1] << 8 | p.pixels[i + 2], p.pixels[i + 3]));
    }
    return m;
}

// The note's numbers when its text is exactly "tiles N, columns C, scale S"
// in preview's ranges.
std::optional<std::array<unsigned long, 3>> ModelNote(const std::string& text) {
    unsigned long tiles = 0, columns = 0, scale = 0;
    if (std::sscanf(text.c_str(), "tiles %lu, columns %lu, scale %lu", &tiles, &columns, &scale) != 3) {
        return std::nullopt;
    }
    char again[96];
    std::snprintf(again, sizeof again, "tiles %lu, columns %lu, scale %lu", tiles, columns, scale);
    if (text != again || tiles < 1 || tiles > (1u << 20) || columns < 1 || columns > 4096 || scale < 1 || scale > 64) {
        return std::nullopt;
    }
    return std::array<unsigned long, 3>{tiles, columns, scale};
}

// The tiles the model takes, or nothing when the picture is refused.
std::optional<mtool::TileList> ModelTiles(std::span<const uint8_t> file, bool keepIndexes) {
    const std::optional<ModelPicture> m = ModelRead(file, keepIndexes);
    if (!m) return std::nullopt;
    uint64_t scale = 1;
    std::optional<uint64_t> noted;
    for (const png::TextChunk& chunk : m->text) {
        if (chunk.keyword != "mtool tile sheet") continue;
        const auto note = ModelNote(chunk.text);
        if (!note) return std::nullopt;
        const uint64_t side = 8 * (*note)[2];
        if (side * (*note)[1] != m->width || side * (((*note)[0] + (*note)[1] - 1) / (*note)[1]) != m->height) {
            return std::nullopt;
        }
        scale = (*note)[2];
        noted = (*note)[0];
        break;
    }
    const uint64_t side = 8 * scale;
    if (m->width % side != 0 || m->height % side != 0) return std::nullopt;
    const uint64_t across = m->width / side;
    const uint64_t count = noted ? *noted : across * (m->height / side);
    mtool::TileList tiles(count);
    for (uint64_t t = 0; t < count; ++t) {
        for (uint64_t y = 0; y < 8 * scale; ++y) {
            for (uint64_t x = 0; x < 8 * scale; ++x) {
                const int v = m->values[(t / across * side + y) * m->width + t % across * side + x];
                uint8_t& pixel = tiles[t].pixels[y / scale * 8 + x / scale];
                if (v < 0 || (x % scale + y % scale != 0 && v != pixel)) return std::nullopt;
                pixel = static_cast<uint8_t>(v);
            }
        }
    }
    return tiles;
}

void CheckReading(std::span<const uint8_t> file, bool keepIndexes) {
    const std::string how = keepIndexes ? " with --keep-indexes" : " by colour";
    mtool::TileRequest request;
    request.keepIndexes = keepIndexes;
    std::optional<mtool::TileList> tiles;
    try {
        tiles = mtool::TilesFromPng(file, request, "in.png", kFuzzPixels);
    } catch (const mtool::Trouble& refused) {
        if (std::string(refused.what()).empty() || refused.file != "in.png") Mismatch("a refusal without its reason");
    }
    const std::optional<mtool::TileList> model = ModelTiles(file, keepIndexes);
    if (tiles.has_value() != model.has_value()) {
        Mismatch(std::string(tiles ? "taken" : "refused") + how + ", but the model " + (model ? "takes" : "refuses") +
                 " it");
    }
    if (!tiles) return;
    if (tiles->size() != model->size()) Mismatch("another number of tiles than the model's" + how);
    for (size_t i = 0; i < tiles->size(); ++i) {
        if ((*tiles)[i].pixels != (*model)[i].pixels)
            Mismatch("tile " + std::to_string(i) + " is not the model's" + how);
    }
    if (tiles->empty()) Mismatch("a picture of no tiles was taken" + how);

    const uint32_t columns = static_cast<uint32_t>(1 + file.size() % 17);
    const uint32_t scale = static_cast<uint32_t>(1 + file.size() % 2);
    const std::vector<uint8_t> sheet = mtool::TileSheetPicture(*tiles, columns, scale);
    mtool::TileList again;
    try {
        again = mtool::TilesFromPng(sheet, {}, "sheet.png");
    } catch (const mtool::Trouble& t) {
        Mismatch(std::string("the preview of the tiles does not pack: ") + t.what());
    }
    if (again.size() != tiles->size()) Mismatch("the preview gives another number of tiles");
    for (size_t i = 0; i < tiles->size(); ++i) {
        if (again[i].pixels != (*tiles)[i].pixels) Mismatch("tile " + std::to_string(i) + " changes through preview");
    }
    const mtool::TileInput bytes = mtool::TilesFromSmsBytes(mtool::SmsTileBytes(*tiles));
    if (!bytes.leftOut.empty() || bytes.tiles.size() != tiles->size()) {
        Mismatch("the packed bytes are not whole tiles");
    }
    for (size_t i = 0; i < tiles->size(); ++i) {
        if (bytes.tiles[i].pixels != (*tiles)[i].pixels) Mismatch("tile " + std::to_string(i) + " changes as bytes");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    CheckReading(file, false);
    CheckReading(file, true);
    return 0;
}
