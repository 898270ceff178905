#include "mtool/tile_input.h"

#include "mtool/editor_picture.h"
#include "mtool/io.h"
#include "mtool/report.h"

namespace mtool {

namespace {

// The editor's 16 colours as 0xRRGGBB, colour n at n.
tiles::Colours EditorColours() {
    const std::vector<uint8_t> rgb = EditorPaletteRgb();
    tiles::Colours colours{};
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = uint32_t{rgb[3 * i]} << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
    return colours;
}

}  // namespace

TileInput TilesFromMervantoText(std::string_view text, const std::string& name) {
    try {
        return tiles::TilesFromMervantoText(text);
    } catch (const tiles::InputFault& e) {
        throw Trouble(name, e.what());
    }
}

void KeepFirst(TileList& tiles, size_t count, const std::string& name) {
    try {
        tiles::KeepFirst(tiles, count);
    } catch (const tiles::InputFault& e) {
        throw Trouble(name, e.what());
    }
}

TileList TilesFromPng(std::span<const uint8_t> file, const TileRequest& request, const std::string& name,
                      uint64_t maxPixels) {
    // An indexed picture is read as indexes, its palette looked up once.
    const png::ReadResult indexed = png::DecodeIndexed(file, maxPixels);
    try {
        if (indexed.status == png::ReadStatus::kOk) {
            return tiles::TilesOfIndexedPicture(indexed.image, request, EditorColours());
        }
        if (indexed.status != png::ReadStatus::kNotIndexed || request.keepIndexes) throw Trouble(name, indexed.problem);
        const png::ColourResult read = png::DecodeColours(file, maxPixels);
        if (read.status != png::ReadStatus::kOk) throw Trouble(name, read.problem);
        return tiles::TilesOfColourPicture(read.image, request, EditorColours());
    } catch (const tiles::InputFault& e) {
        throw Trouble(name, e.what());
    }
}

TileInput TilesFromBytes(std::span<const uint8_t> bytes, const TileRequest& request, const std::string& name) {
    if (png::HasSignature(bytes)) {
        TileInput input;
        input.tiles = TilesFromPng(bytes, request, name);
        return input;
    }
    if (IsMervantoText(bytes)) {
        return TilesFromMervantoText({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, name);
    }
    return TilesFromSmsBytes(bytes);
}

TileInput ReadTileInput(InputFile& file, const TileRequest& request) {
    return TilesFromBytes(ReadAll(file, kMaxTileInputBytes), request, file.name());
}

}  // namespace mtool
