#include "mtool/tile_input.h"

#include <algorithm>
#include <cstring>

#include "mtool/io.h"
#include "mtool/report.h"
#include "formats/hex_text.h"
#include "formats/mervanto_text.h"

namespace mtool {

namespace {

constexpr size_t kSmsTileBytes = sizeof(tiles::SmsTile::bytes);
constexpr size_t kTileSide = 8;

std::string_view Trimmed(std::string_view s) {
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const size_t last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// The row of a "dc.l $XXXXXXXX" line (trimmed), or false for another line.
bool ParseRow(std::string_view line, uint32_t& row) {
    const std::string_view start = Trimmed(mervanto::kRowStart);  // "dc.l $"
    const std::string_view directive = start.substr(0, start.find(' '));
    if (line.substr(0, directive.size()) != directive) return false;
    std::string_view rest = Trimmed(line.substr(directive.size()));
    if (rest.size() != 9 || rest[0] != '$') return false;
    row = 0;
    for (char c : rest.substr(1)) {
        const int digit = hex::HexDigitValue(c);
        if (digit < 0) return false;
        row = row << 4 | static_cast<uint32_t>(digit);
    }
    return true;
}

// The other lines MERVANTO writes: the label's ".globl", the label itself,
// the separators, and comments.
bool IsOtherMervantoLine(std::string_view line) {
    return line.empty() || line.starts_with(".globl") || line.starts_with('*') || line.starts_with(';') ||
           line.ends_with(':');
}

}  // namespace

bool IsMervantoText(std::span<const uint8_t> bytes) {
    const std::string_view first = mervanto::kFirstLine;
    if (bytes.size() < first.size() || std::memcmp(bytes.data(), first.data(), first.size()) != 0) return false;
    const std::span<const uint8_t> after = bytes.subspan(first.size());
    return after.empty() || after[0] == '\n' || (after[0] == '\r' && (after.size() == 1 || after[1] == '\n'));
}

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
    tiles::GenesisTile tile{};
    size_t rows = 0;
    size_t lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = Trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++lineNumber;
        uint32_t row = 0;
        if (ParseRow(line, row)) {
            for (size_t k = 0; k < 4; ++k) tile.bytes[4 * rows + k] = static_cast<uint8_t>(row >> (24 - 8 * k));
            if (++rows == kTileSide) {
                tiles::UnpackGenesisTile(tile, input.tiles.emplace_back());
                rows = 0;
            }
        } else if (!IsOtherMervantoLine(line)) {
            throw Trouble(name, "line " + std::to_string(lineNumber) + ": not a line of MERVANTO's text");
        }
    }
    if (rows != 0) input.leftOut = "the last " + Plural(rows, "dc.l row") + " make no whole tile; left out";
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
