#include "mtool/tile_input.h"

#include <algorithm>
#include <cstring>

#include "formats/mervanto_text.h"
#include "mtool/io.h"
#include "mtool/report.h"
#include "runtime/hex_text.h"

namespace mtool {

namespace {

constexpr size_t kSmsTileBytes = sizeof(tiles::SmsTile::bytes);
constexpr size_t kTileSide = 8;

}  // namespace

bool IsMervantoText(std::span<const uint8_t> bytes) { return mervanto::StartsAsMervantoText(bytes); }

TileInput TilesFromSmsBytes(std::span<const uint8_t> bytes) {
    TileInput input;
    const size_t whole = bytes.size() / kSmsTileBytes;
    input.tiles.resize(whole);
    for (size_t t = 0; t < whole; ++t) {
        tiles::SmsTile sms;
        std::memcpy(sms.bytes.data(), bytes.data() + t * kSmsTileBytes, kSmsTileBytes);
        tiles::DecodeSmsTile(sms, input.tiles[t]);
    }
    const size_t rest = bytes.size() % kSmsTileBytes;
    if (rest != 0) input.leftOut = "the last " + Plural(rest, "byte") + " make no whole tile; left out";
    return input;
}

TileInput TilesFromMervantoText(std::string_view text, const std::string& name) {
    TileInput input;
    const mervanto::TextRead read = mervanto::ReadMervantoText(text, input.tiles);
    if (read.foreignLine != 0)
        throw Trouble(name, "line " + std::to_string(read.foreignLine) + ": not a line of MERVANTO's text");
    if (read.leftOverRows != 0)
        input.leftOut = "the last " + Plural(read.leftOverRows, "dc.l row") + " make no whole tile; left out";
    return input;
}

TileList TilesFromPicture(const png::IndexedImage& picture, size_t limit, const std::string& name) {
    if (picture.width % kTileSide != 0 || picture.height % kTileSide != 0) {
        throw Trouble(name, std::to_string(picture.width) + " x " + std::to_string(picture.height) +
                                " pixels: the width and the height must be multiples of 8");
    }
    const size_t across = picture.width / kTileSide;
    const size_t count = std::min(limit, across * (picture.height / kTileSide));
    TileList tiles(count);
    for (size_t t = 0; t < count; ++t) {
        const size_t left = t % across * kTileSide;
        const size_t top = t / across * kTileSide;
        for (size_t y = 0; y < kTileSide; ++y) {
            for (size_t x = 0; x < kTileSide; ++x) {
                const uint8_t index = picture.pixels[(top + y) * picture.width + left + x];
                if (index > 15) {
                    throw Trouble(name, "tile " + std::to_string(t) + ", pixel (" + std::to_string(x) + ", " +
                                            std::to_string(y) + ") uses colour " + std::to_string(index) +
                                            "; tiles have the colours 0 to 15");
                }
                tiles[t].pixels[kTileSide * y + x] = index;
            }
        }
    }
    return tiles;
}

TileList TilesFromPng(std::span<const uint8_t> file, size_t limit, const std::string& name, uint64_t maxPixels) {
    const png::ReadResult read = png::DecodeIndexed(file, maxPixels);
    if (read.status != png::ReadStatus::kOk) throw Trouble(name, read.problem);
    return TilesFromPicture(read.image, limit, name);
}

TileInput ReadTileInput(InputFile& file, size_t limit) {
    const std::string& path = file.name();
    const std::vector<uint8_t> bytes = ReadAll(file, kMaxTileInputBytes);
    if (png::HasSignature(bytes)) {
        TileInput input;
        input.tiles = TilesFromPng(bytes, limit, path);
        return input;
    }
    if (IsMervantoText(bytes)) {
        return TilesFromMervantoText({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, path);
    }
    return TilesFromSmsBytes(bytes);
}

void KeepFirst(TileList& tiles, size_t count, const std::string& name) {
    if (count == 0) return;
    if (count > tiles.size()) {
        throw Trouble(name, "holds " + Plural(tiles.size(), "tile") + "; --count asks for " + std::to_string(count));
    }
    tiles.resize(count);
}

}  // namespace mtool
