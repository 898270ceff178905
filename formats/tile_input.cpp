#include "formats/tile_input.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "formats/mervanto_text.h"

#include "formats/tile_output.h"
#include "runtime/hex_text.h"

namespace tiles {

InputFault::InputFault(const std::string& words) : std::runtime_error(words) {}

namespace {

constexpr size_t kSmsTileBytes = sizeof(SmsTile::bytes);
constexpr size_t kColours = 16;

// ---- the sheet's note

struct NoteField {
    std::string_view name;
    uint64_t most;
};

// The note's fields in the order of its text, each from 1 to its most.
constexpr NoteField kNoteFields[] = {
    {"tiles", kMaxTileInputBytes / kSmsTileBytes},
    {"columns", kMaxSheetColumns},
    {"scale", kMaxSheetScale},
};

// A decimal number from 1 to `most`, with no sign and no leading zero.
std::optional<uint64_t> ParseCount(std::string_view text, uint64_t most) {
    if (text.empty() || text.size() > 7 || text[0] == '0') return std::nullopt;
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > most) return std::nullopt;
    return value;
}

const png::TextChunk* FindNote(const std::vector<png::TextChunk>& text) {
    for (const png::TextChunk& chunk : text) {
        if (chunk.keyword == kSheetNoteKeyword) return &chunk;
    }
    return nullptr;
}

// ---- pixels as tile values

// Why a pixel is none of the tile values.
enum class Fault { kNone, kIndexAbove15, kIndexPastPalette, kForeignColour, kPartlyTransparent };

// One pixel as a tile value, or why it is none.
struct Sample {
    Fault fault = Fault::kNone;
    uint8_t value = 0;
    unsigned index = 0;  // the stored index, for the faults of indexes
    uint32_t rgb = 0;    // the colour, 0xRRGGBB, for the faults of colours
    uint8_t alpha = 0;
};

std::string ColourText(uint32_t rgb) {
    std::string text = "#";
    for (int shift = 16; shift >= 0; shift -= 8) text += hex::HexByte(static_cast<uint8_t>(rgb >> shift)).view();
    return text;
}

std::string Above15Words(const Sample& s) {
    return "uses colour " + std::to_string(s.index) + "; tiles have the colours 0 to 15";
}
std::string PastPaletteWords(const Sample& s) {
    return "uses index " + std::to_string(s.index) + ", which the file's palette does not hold";
}
std::string ForeignColourWords(const Sample& s) {
    return "is " + ColourText(s.rgb) + ", which is not one of the 16 colours";
}
std::string PartlyTransparentWords(const Sample& s) {
    return "is " + ColourText(s.rgb) + " at alpha " + std::to_string(s.alpha) +
           "; a pixel is opaque, or fully transparent for colour 0";
}

// The words of each fault, after "tile T, pixel (X, Y) ".
constexpr std::string (*kFaultWords[])(const Sample&) = {
    nullptr, Above15Words, PastPaletteWords, ForeignColourWords, PartlyTransparentWords,
};

// A colour as a tile value: fully transparent is 0, opaque is the number of
// its colour among the 16.
Sample ByColour(const Colours& colours, uint32_t rgb, uint8_t alpha) {
    Sample s;
    if (alpha == 0) return s;
    s.rgb = rgb;
    s.alpha = alpha;
    if (alpha != 255) {
        s.fault = Fault::kPartlyTransparent;
        return s;
    }
    const auto found = std::find(colours.begin(), colours.end(), rgb);
    if (found == colours.end()) {
        s.fault = Fault::kForeignColour;
    } else {
        s.value = static_cast<uint8_t>(found - colours.begin());
    }
    return s;
}

// What of the picture is taken: each tile pixel a scale x scale square,
// `across` cells to a row, the first `tiles` cells.
struct Layout {
    uint32_t scale = 1;
    size_t across = 0;
    size_t tiles = 0;
};

Layout LayOut(uint32_t width, uint32_t height, const std::vector<png::TextChunk>& text, const TileRequest& request) {
    const png::TextChunk* chunk = FindNote(text);
    std::optional<SheetNote> note;
    if (chunk != nullptr && (request.scale == 0 || request.count == 0)) {
        note = ParseSheetNote(chunk->text);
        if (!note) {
            throw InputFault("its tile sheet note is not of the form \"tiles N, columns C, scale S\"");
        }
        const uint64_t side = uint64_t{kTileSide} * note->scale;
        const uint64_t noteWidth = side * note->columns;
        const uint64_t noteHeight = side * ((note->tiles + note->columns - 1) / note->columns);
        if (noteWidth != width || noteHeight != height) {
            throw InputFault("its tile sheet note says " + Plural(note->tiles, "tile") + ", " +
                             std::to_string(note->columns) + " to a row, at scale " + std::to_string(note->scale) +
                             " (" + std::to_string(noteWidth) + " x " + std::to_string(noteHeight) +
                             " pixels), but the picture is " + std::to_string(width) + " x " + std::to_string(height) +
                             " pixels");
        }
    }
    Layout layout;
    layout.scale = request.scale != 0 ? request.scale : note ? note->scale : 1;
    const uint64_t side = uint64_t{kTileSide} * layout.scale;
    if (width % side != 0 || height % side != 0) {
        throw InputFault(std::to_string(width) + " x " + std::to_string(height) + " pixels: the width and the " +
                         "height must be multiples of " +
                         (layout.scale == 1
                              ? std::string("8")
                              : std::to_string(side) + " (8 at scale " + std::to_string(layout.scale) + ")"));
    }
    layout.across = width / side;
    const size_t cells = layout.across * (height / side);
    const size_t available = request.count == 0 && note ? std::min(note->tiles, cells) : cells;
    layout.tiles = request.count == 0 ? available : std::min(request.count, cells);
    return layout;
}

// The tiles of the layout; `at(x, y)` is the pixel at (x, y) of the
// picture. The first pixel at fault, tile by tile, is trouble.
template <typename SampleAt>
TileList CutTiles(const Layout& layout, SampleAt at) {
    const size_t scale = layout.scale;
    const size_t side = kTileSide * scale;
    TileList tiles(layout.tiles);
    for (size_t t = 0; t < layout.tiles; ++t) {
        const size_t left = t % layout.across * side;
        const size_t top = t / layout.across * side;
        for (size_t y = 0; y < kTileSide; ++y) {
            for (size_t x = 0; x < kTileSide; ++x) {
                auto fault = [&](const std::string& words) {
                    return InputFault("tile " + std::to_string(t) + ", pixel (" + std::to_string(x) + ", " +
                                      std::to_string(y) + ") " + words);
                };
                uint8_t value = 0;
                for (size_t dy = 0; dy < scale; ++dy) {
                    for (size_t dx = 0; dx < scale; ++dx) {
                        const Sample s = at(left + x * scale + dx, top + y * scale + dy);
                        if (s.fault != Fault::kNone) throw fault(kFaultWords[static_cast<size_t>(s.fault)](s));
                        if (dx == 0 && dy == 0) {
                            value = s.value;
                        } else if (s.value != value) {
                            throw fault("is not of one colour at scale " + std::to_string(scale) +
                                        ": its square holds colours " + std::to_string(value) + " and " +
                                        std::to_string(s.value));
                        }
                    }
                }
                tiles[t].pixels[kTileSide * y + x] = value;
            }
        }
    }
    return tiles;
}

TileList TilesByIndex(const png::IndexedImage& picture, const Layout& layout) {
    return CutTiles(layout, [&](size_t x, size_t y) {
        Sample s;
        s.index = picture.pixels[y * picture.width + x];
        if (s.index < kColours) {
            s.value = static_cast<uint8_t>(s.index);
        } else {
            s.fault = Fault::kIndexAbove15;
        }
        return s;
    });
}

TileList TilesByPaletteColour(const png::IndexedImage& picture, const Layout& layout, const Colours& colours) {
    const size_t entries = picture.rgb.size() / 3;
    std::array<Sample, 256> byIndex{};
    for (size_t i = 0; i < byIndex.size(); ++i) {
        if (i < entries) {
            const uint32_t rgb =
                uint32_t{picture.rgb[3 * i]} << 16 | picture.rgb[3 * i + 1] << 8 | picture.rgb[3 * i + 2];
            byIndex[i] = ByColour(colours, rgb, i < picture.alpha.size() ? picture.alpha[i] : 255);
        } else {
            byIndex[i].fault = Fault::kIndexPastPalette;
        }
        byIndex[i].index = static_cast<unsigned>(i);
    }
    return CutTiles(layout, [&](size_t x, size_t y) { return byIndex[picture.pixels[y * picture.width + x]]; });
}

TileList TilesByColour(const png::ColourImage& picture, const Layout& layout, const Colours& colours) {
    // Pictures hold few colours, mostly in runs: the last one is kept.
    uint32_t lastRgba = 0;
    Sample last = ByColour(colours, 0, 0);
    return CutTiles(layout, [&](size_t x, size_t y) {
        const uint8_t* p = picture.pixels.data() + 4 * (y * picture.width + x);
        const uint32_t rgba = uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3];
        if (rgba != lastRgba) {
            lastRgba = rgba;
            last = ByColour(colours, rgba >> 8, p[3]);
        }
        return last;
    });
}

}  // namespace

std::string SheetNoteText(const SheetNote& note) {
    return "tiles " + std::to_string(note.tiles) + ", columns " + std::to_string(note.columns) + ", scale " +
           std::to_string(note.scale);
}

std::optional<SheetNote> ParseSheetNote(std::string_view text) {
    uint64_t values[std::size(kNoteFields)] = {};
    for (size_t i = 0; i < std::size(kNoteFields); ++i) {
        const NoteField& field = kNoteFields[i];
        if (i > 0) {
            if (!text.starts_with(", ")) return std::nullopt;
            text.remove_prefix(2);
        }
        if (!text.starts_with(field.name) || text.substr(field.name.size(), 1) != " ") return std::nullopt;
        text.remove_prefix(field.name.size() + 1);
        const size_t end = std::min(text.find(','), text.size());
        const std::optional<uint64_t> value = ParseCount(text.substr(0, end), field.most);
        if (!value) return std::nullopt;
        values[i] = *value;
        text.remove_prefix(end);
    }
    if (!text.empty()) return std::nullopt;
    return SheetNote{static_cast<size_t>(values[0]), static_cast<uint32_t>(values[1]),
                     static_cast<uint32_t>(values[2])};
}

TileList TilesOfIndexedPicture(const png::IndexedImage& picture, const TileRequest& request, const Colours& colours) {
    const Layout layout = LayOut(picture.width, picture.height, picture.text, request);
    return request.keepIndexes ? TilesByIndex(picture, layout) : TilesByPaletteColour(picture, layout, colours);
}

TileList TilesOfColourPicture(const png::ColourImage& picture, const TileRequest& request, const Colours& colours) {
    const Layout layout = LayOut(picture.width, picture.height, picture.text, request);
    return TilesByColour(picture, layout, colours);
}

bool IsMervantoText(std::span<const uint8_t> bytes) { return mervanto::StartsAsMervantoText(bytes); }

TileInput TilesFromSmsBytes(std::span<const uint8_t> bytes) {
    TileInput input;
    const size_t whole = bytes.size() / kSmsTileBytes;
    input.tiles.resize(whole);
    for (size_t t = 0; t < whole; ++t) {
        SmsTile sms;
        std::memcpy(sms.bytes.data(), bytes.data() + t * kSmsTileBytes, kSmsTileBytes);
        DecodeSmsTile(sms, input.tiles[t]);
    }
    const size_t rest = bytes.size() % kSmsTileBytes;
    if (rest != 0) input.leftOut = "the last " + Plural(rest, "byte") + " make no whole tile; left out";
    return input;
}

TileInput TilesFromMervantoText(std::string_view text) {
    TileInput input;
    const mervanto::TextRead read = mervanto::ReadMervantoText(text, input.tiles);
    if (read.foreignLine != 0)
        throw InputFault("line " + std::to_string(read.foreignLine) + ": not a line of MERVANTO's text");
    if (read.leftOverRows != 0)
        input.leftOut = "the last " + Plural(read.leftOverRows, "dc.l row") + " make no whole tile; left out";
    return input;
}

void KeepFirst(TileList& tiles, size_t count) {
    if (count == 0) return;
    if (count > tiles.size()) {
        throw InputFault("holds " + Plural(tiles.size(), "tile") + "; --count asks for " + std::to_string(count));
    }
    tiles.resize(count);
}

}  // namespace tiles
