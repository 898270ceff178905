// `mtool tiles`: see tile files as pictures, bring pictures back as tiles,
// and write tiles in the formats that Mega Drive toolchains read.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "mtool/cli_words.h"
#include "mtool/command.h"
#include "mtool/editor_picture.h"
#include "mtool/groups.h"
#include "mtool/io.h"
#include "mtool/report.h"
#include "mtool/tile_input.h"
#include "mtool/tile_output.h"

namespace mtool {

namespace {

constexpr int kOk = static_cast<int>(Exit::kOk);

void WriteWhole(const std::string& path, std::span<const uint8_t> bytes) {
    OutputFile out(path);
    out.Write(bytes);
    out.Commit();
}

// The input's tiles as requested; a partial tile left out is a warning, no
// tiles at all is trouble, and so is an output that would replace the input.
TileList TakeTiles(const std::string& path, const std::string& output, const TileRequest& request,
                   const std::string& header = "") {
    InputFile file(path);
    RefuseOutputOverInput(output, {&file});
    if (!header.empty()) RefuseOutputOverInput(header, {&file});
    TileInput input = ReadTileInput(file, request);
    if (!input.leftOut.empty()) Report(path, "warning: " + input.leftOut);
    KeepFirst(input.tiles, request.count, path);
    if (input.tiles.empty()) throw Trouble(path, "holds no tiles");
    return std::move(input.tiles);
}

// ---- preview

struct PreviewOptions {
    std::string input;
    std::string output;
    TileRequest request;
    uint32_t columns = 16;
    uint32_t scale = 1;
    bool force = false;
};

int Preview(const PreviewOptions& o) {
    const TileList tiles = TakeTiles(o.input, o.output, o.request);
    const std::vector<uint8_t> sheet = TileSheetPicture(tiles, o.columns, o.scale);
    RefuseReplacingOtherKind(o.output, OutputKind::kPng, o.force);
    WriteWhole(o.output, sheet);
    const size_t rows = (tiles.size() + o.columns - 1) / o.columns;
    Out(o.output + ": " + Plural(tiles.size(), "tile") + ", " + std::to_string(uint64_t{o.columns} * 8 * o.scale) +
        " x " + std::to_string(uint64_t{rows} * 8 * o.scale) + " pixels");
    return kOk;
}

// ---- pack

struct PackOptions {
    std::string input;
    std::string output;
    TileRequest request;
};

int Pack(const PackOptions& o) {
    InputFile file(o.input);
    RefuseOutputOverInput(o.output, {&file});
    const std::vector<uint8_t> bytes = ReadAll(file, kMaxTileInputBytes);
    TileList tiles = TilesFromPng(bytes, o.request, o.input);
    KeepFirst(tiles, o.request.count, o.input);
    const std::vector<uint8_t> packed = SmsTileBytes(tiles);
    WriteWhole(o.output, packed);
    Out(o.output + ": " + Plural(tiles.size(), "tile") + ", " + std::to_string(packed.size()) + " bytes");
    return kOk;
}

// ---- the outputs for a build

// The labels asked for must be C identifiers and not keywords.
void CheckLabel(const std::string& label) {
    if (!label.empty() && !IsValidLabel(label)) {
        throw Trouble("", "--label " + label + ": not a C identifier, or a keyword of C");
    }
}

void CheckHeaderFormat(const std::string& header, const std::string& format) {
    if (!header.empty() && format == "bin") throw Trouble("", "--header goes with --format gas or c, not bin");
}

// A file to write, made before any is written.
struct Planned {
    std::string path;
    std::vector<uint8_t> bytes;
};

// Writes each file in turn, after the header's declarations of `arrays`
// are added when asked for.
void WriteAll(std::vector<Planned> files, const std::string& header, std::span<const DataArray> arrays) {
    if (!header.empty()) {
        const std::string text = CHeader(arrays, header);
        files.push_back({header, {text.begin(), text.end()}});
    }
    for (size_t i = 0; i < files.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (files[i].path == files[j].path && files[i].path != kStandardStream) {
                throw Trouble(files[i].path, "is named twice as an output");
            }
        }
    }
    for (const Planned& f : files) WriteWhole(f.path, f.bytes);
}

// ---- convert

struct ConvertOptions {
    std::vector<std::string> files;  // IN OUT, one pair an input
    std::string format;
    std::string label;
    std::string header;
    TileRequest request;
};

int Convert(const ConvertOptions& o) {
    CheckLabel(o.label);
    CheckHeaderFormat(o.header, o.format);
    if (o.files.size() % 2 != 0) {
        throw Trouble("", o.files.back() + ": an input without its output; give IN OUT pairs");
    }
    const size_t inputs = o.files.size() / 2;
    if (inputs > 1 && !o.label.empty())
        throw Trouble("", "--label names the symbol of one input; give one IN OUT pair");
    std::vector<DataArray> arrays;
    std::vector<Planned> files;
    std::vector<std::string> lines;
    for (size_t i = 0; i < inputs; ++i) {
        const std::string& input = o.files[2 * i];
        const std::string& output = o.files[2 * i + 1];
        const TileList tiles = TakeTiles(input, output, o.request, o.header);
        DataArray array = TileArray(tiles, o.label.empty() ? DefaultLabel(input) : o.label);
        for (const DataArray& other : arrays) {
            if (other.label == array.label) {
                throw Trouble(input, "gives the label " + array.label + " that another input gives too");
            }
        }
        const std::string what = TileArrayWhat(tiles.size());
        files.push_back({output, Rendered(std::span(&array, 1), o.format, what)});
        lines.push_back(output + ": " + Plural(tiles.size(), "tile") + (o.format == "bin" ? "" : " as " + array.label));
        arrays.push_back(std::move(array));
    }
    WriteAll(std::move(files), o.header, arrays);
    for (const std::string& line : lines) Out(line);
    if (!o.header.empty()) Out(o.header + ": the declarations of " + Plural(arrays.size(), "array"));
    return kOk;
}

// ---- palette

struct PaletteOptions {
    std::string output;
    std::string from;
    std::string system = "md";
    std::string format;
    std::string label;
    std::string header;
    bool force = false;
};

constexpr size_t kPaletteColours = 16;

// Colours as 0xRRGGBB.
std::vector<uint32_t> EditorRgbColours() {
    const std::vector<uint8_t> rgb = EditorPaletteRgb();
    std::vector<uint32_t> colours;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        colours.push_back(uint32_t{rgb[i]} << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
    return colours;
}

// The picture's colours in their order: an indexed picture's palette
// entries (the first 16, which its pixels must keep to), any other the
// colours of its pixels in the order they first appear, row by row.
std::vector<uint32_t> PictureColours(InputFile& file) {
    const std::vector<uint8_t> bytes = ReadAll(file, kMaxTileInputBytes);
    const png::ReadResult indexed = png::DecodeIndexed(bytes, kMaxPicturePixels);
    std::vector<uint32_t> colours;
    if (indexed.status == png::ReadStatus::kOk) {
        const std::vector<uint8_t>& rgb = indexed.image.rgb;
        for (size_t i = 0; i + 2 < rgb.size() && colours.size() < kPaletteColours; i += 3) {
            colours.push_back(uint32_t{rgb[i]} << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
        }
        for (uint8_t index : indexed.image.pixels) {
            if (index >= kPaletteColours) {
                throw Trouble(file.name(),
                              "uses palette index " + std::to_string(index) + "; a palette holds the colours 0 to 15");
            }
        }
        return colours;
    }
    if (indexed.status != png::ReadStatus::kNotIndexed) throw Trouble(file.name(), indexed.problem);
    const png::ColourResult read = png::DecodeColours(bytes, kMaxPicturePixels);
    if (read.status != png::ReadStatus::kOk) throw Trouble(file.name(), read.problem);
    const std::vector<uint8_t>& p = read.image.pixels;
    for (size_t i = 0; i + 3 < p.size(); i += 4) {
        const uint32_t rgb = uint32_t{p[i]} << 16 | p[i + 1] << 8 | p[i + 2];
        if (std::find(colours.begin(), colours.end(), rgb) != colours.end()) continue;
        if (colours.size() == kPaletteColours) {
            throw Trouble(file.name(), "holds more than 16 colours; the 17th is pixel (" +
                                           std::to_string(i / 4 % read.image.width) + ", " +
                                           std::to_string(i / 4 / read.image.width) + ")");
        }
        colours.push_back(rgb);
    }
    return colours;
}

// A colour as the console stores it: the top bits of each channel.
uint32_t MegaDriveWord(uint32_t rgb) { return ((rgb >> 5) & 7) << 9 | ((rgb >> 13) & 7) << 5 | ((rgb >> 21) & 7) << 1; }
uint32_t MasterSystemByte(uint32_t rgb) { return ((rgb >> 6) & 3) << 4 | ((rgb >> 14) & 3) << 2 | ((rgb >> 22) & 3); }

// The colour that the console shows for its value, each level spread over
// 0..255.
uint32_t ShownColour(uint32_t value, bool megaDrive) {
    uint32_t rgb = 0;
    for (int channel = 0; channel < 3; ++channel) {
        const uint32_t level = megaDrive ? (value >> (1 + 4 * channel)) & 7 : (value >> (2 * channel)) & 3;
        const uint32_t eight = megaDrive ? (level * 255 + 3) / 7 : level * 85;
        rgb |= eight << (16 - 8 * channel);
    }
    return rgb;
}

constexpr uint32_t kSwatchSide = 16;

int Palette(const PaletteOptions& o) {
    CheckLabel(o.label);
    if (!o.header.empty() && o.format != "gas" && o.format != "c") {
        throw Trouble("", "--header goes with --format gas or c, not " + o.format);
    }
    std::vector<uint32_t> colours;
    std::string source = "the editor's palette";
    if (o.from.empty()) {
        colours = EditorRgbColours();
    } else {
        InputFile file(o.from);
        RefuseOutputOverInput(o.output, {&file});
        if (!o.header.empty()) RefuseOutputOverInput(o.header, {&file});
        colours = PictureColours(file);
        source = "the colours of " + o.from;
    }
    const bool megaDrive = o.system == "md";
    DataArray array;
    array.label = !o.label.empty() ? o.label : o.from.empty() ? std::string("editor_palette") : DefaultLabel(o.from);
    array.elementBytes = megaDrive ? 2 : 1;
    array.perLine = megaDrive ? 8 : 16;
    array.item = "colour";
    for (uint32_t rgb : colours) array.values.push_back(megaDrive ? MegaDriveWord(rgb) : MasterSystemByte(rgb));
    const std::string what = Plural(colours.size(), "colour") + " of " + source + " as " +
                             (megaDrive ? "Mega Drive colour words" : "Master System colour bytes");
    std::vector<Planned> files;
    if (o.format == "png") {
        std::vector<uint8_t> rgb;
        std::vector<uint8_t> pixels(colours.size() * kSwatchSide * kSwatchSide);
        for (size_t i = 0; i < colours.size(); ++i) {
            const uint32_t shown = ShownColour(array.values[i], megaDrive);
            rgb.insert(rgb.end(), {static_cast<uint8_t>(shown >> 16), static_cast<uint8_t>(shown >> 8),
                                   static_cast<uint8_t>(shown)});
        }
        const uint32_t width = static_cast<uint32_t>(colours.size()) * kSwatchSide;
        for (uint32_t y = 0; y < kSwatchSide; ++y) {
            for (uint32_t x = 0; x < width; ++x) pixels[y * width + x] = static_cast<uint8_t>(x / kSwatchSide);
        }
        RefuseReplacingOtherKind(o.output, OutputKind::kPng, o.force);
        files.push_back({o.output, png::EncodeIndexed(pixels, width, kSwatchSide, rgb)});
    } else {
        files.push_back({o.output, Rendered(std::span(&array, 1), o.format, what)});
    }
    WriteAll(std::move(files), o.header, std::span(&array, 1));
    Out(o.output + ": " + Plural(colours.size(), megaDrive ? "Mega Drive colour word" : "Master System colour byte") +
        (o.format == "png" ? ", a swatch of the colours shown" : "") +
        (o.format == "bin" || o.format == "png" ? "" : " as " + array.label));
    if (!o.header.empty()) Out(o.header + ": the declarations of " + array.label);
    return kOk;
}

// ---- map

struct MapOptions {
    std::string input;
    std::string tilesOutput;
    std::string mapOutput;
    std::string format;
    std::string label;
    std::string header;
    uint32_t base = 0;
    uint32_t paletteLine = 0;
    bool priority = false;
    bool noFlips = false;
    TileRequest request;
};

constexpr uint32_t kLargestTileIndex = 2047;
constexpr uint32_t kHFlipBit = 1u << 11;
constexpr uint32_t kVFlipBit = 1u << 12;
constexpr uint32_t kPaletteShift = 13;
constexpr uint32_t kPriorityBit = 1u << 15;

tiles::PixelTile Flipped(const tiles::PixelTile& t, bool h, bool v) {
    tiles::PixelTile f;
    for (size_t y = 0; y < 8; ++y) {
        for (size_t x = 0; x < 8; ++x) f.pixels[8 * y + x] = t.pixels[8 * (v ? 7 - y : y) + (h ? 7 - x : x)];
    }
    return f;
}

std::string Key(const tiles::PixelTile& t) { return {t.pixels.begin(), t.pixels.end()}; }

int Map(const MapOptions& o) {
    CheckLabel(o.label);
    CheckHeaderFormat(o.header, o.format);
    InputFile file(o.input);
    RefuseOutputOverInput(o.tilesOutput, {&file});
    RefuseOutputOverInput(o.mapOutput, {&file});
    if (!o.header.empty()) RefuseOutputOverInput(o.header, {&file});
    const std::vector<uint8_t> bytes = ReadAll(file, kMaxTileInputBytes);
    if (!png::HasSignature(bytes)) throw Trouble(o.input, "not a PNG file; tiles map cuts a picture");
    // Every cell of the picture at scale 1, whatever a sheet's note says:
    // the size from the header chunk, which a PNG begins with (a file
    // without one is refused as TilesFromPng reads it).
    const auto be32 = [&](size_t at) {
        return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
    };
    const bool header = bytes.size() >= 24 && std::equal(bytes.begin() + 12, bytes.begin() + 16, "IHDR");
    const uint32_t across = header ? be32(16) / 8 : 0;
    const uint32_t down = header ? be32(20) / 8 : 0;
    TileRequest request = o.request;
    request.scale = 1;
    request.count = std::max<size_t>(1, size_t{across} * down);
    const TileList cells = TilesFromPng(bytes, request, o.input);
    if (cells.size() != size_t{across} * down) throw Trouble(o.input, "not a picture of whole tiles");

    // Every variant of a kept tile, and the flip bits that give it.
    std::unordered_map<std::string, uint32_t> known;
    TileList kept;
    std::vector<uint32_t> words;
    words.reserve(cells.size());
    const uint32_t attributes = (o.priority ? kPriorityBit : 0) | o.paletteLine << kPaletteShift;
    for (const tiles::PixelTile& cell : cells) {
        const auto found = known.find(Key(cell));
        if (found != known.end()) {
            words.push_back(attributes | found->second);
            continue;
        }
        const uint32_t index = static_cast<uint32_t>(kept.size()) + o.base;
        if (index > kLargestTileIndex) {
            throw Trouble(o.input, "its distinct tiles do not fit from --base " + std::to_string(o.base) +
                                       " to tile 2047, the last a name table reaches");
        }
        kept.push_back(cell);
        known.emplace(Key(cell), index);
        if (!o.noFlips) {
            // T flipped is the cell flipped back: the same bits.
            known.emplace(Key(Flipped(cell, true, false)), index | kHFlipBit);
            known.emplace(Key(Flipped(cell, false, true)), index | kVFlipBit);
            known.emplace(Key(Flipped(cell, true, true)), index | kHFlipBit | kVFlipBit);
        }
        words.push_back(attributes | index);
    }

    const std::string label = o.label.empty() ? DefaultLabel(o.input) : o.label;
    DataArray arrays[2] = {TileArray(kept, label + "_tiles"), DataArray{}};
    DataArray& map = arrays[1];
    map.label = label + "_map";
    map.elementBytes = 2;
    map.values = std::move(words);
    map.perLine = across;
    map.item = "cell";
    map.extra = {{"width", across}, {"height", static_cast<uint32_t>(cells.size() / across)}};
    std::vector<Planned> files;
    files.push_back(
        {o.tilesOutput, Rendered(std::span(arrays, 1), o.format,
                                 Plural(kept.size(), "tile") + " in the Mega Drive layout, one value a row")});
    files.push_back({o.mapOutput, Rendered(std::span(arrays + 1, 1), o.format,
                                           "a name table of " + std::to_string(across) + " x " +
                                               std::to_string(cells.size() / across) + " cells")});
    WriteAll(std::move(files), o.header, arrays);
    Out(o.tilesOutput + ": " + Plural(kept.size(), "tile") + " of " + Plural(cells.size(), "cell") +
        (o.format == "bin" ? "" : " as " + arrays[0].label));
    Out(o.mapOutput + ": " + std::to_string(across) + " x " + std::to_string(cells.size() / across) + " cells" +
        (o.format == "bin" ? "" : " as " + map.label));
    if (!o.header.empty()) Out(o.header + ": the declarations of " + Plural(2, "array"));
    return kOk;
}

void AddCount(CLI::App* command, size_t& count, const char* what) {
    AddNumber(command, "--count", count, "N", 1, what, UINT32_MAX);
}

void AddFormat(CLI::App* command, std::string& format, std::vector<std::string> choices, const char* what) {
    std::string names;
    for (const std::string& c : choices) names += (names.empty() ? "" : "|") + c;
    command->add_option("--format", format, what)->required()->type_name(names)->check(OneOf(std::move(choices)));
}

void AddHeader(CLI::App* command, std::string& header) {
    command->add_option("--header", header, "Also write a C header that declares the symbols")->type_name("FILE.h");
}

void AddKeepIndexes(CLI::App* command, TileRequest& request) {
    command->add_flag("--keep-indexes", request.keepIndexes,
                      "Take an indexed PNG's stored indexes as the colours, whatever its palette says");
}

}  // namespace

void AddTilesGroup(CLI::App& group, Commands& commands) {
    {
        auto [c, o] =
            AddCommand(group, commands, "preview", "Draw the tiles of a file as an indexed PNG tile sheet", Preview);
        c->add_option("INFILE", o->input, "Master System tile bytes, or MERVANTO's text")->required();
        c->add_option("OUT.png", o->output, "The picture to write")->required();
        AddCount(c, o->request.count, "Take the first N tiles");
        AddNumber(c, "--columns", o->columns, "C", 1, "Tiles to a row (default 16)", kMaxSheetColumns);
        AddNumber(c, "--scale", o->scale, "S", 1, "Draw each pixel S x S (default 1)", kMaxSheetScale);
        AddKeepIndexes(c, o->request);
        c->add_flag("-f,--force", o->force, "Replace OUT.png also when it is not a PNG");
    }
    {
        auto [c, o] =
            AddCommand(group, commands, "pack", "Turn a PNG of 8x8 tiles into Master System tile bytes", Pack);
        c->add_option("IN.png", o->input, "A PNG in the editor's 16 colours, sides multiples of 8")->required();
        c->add_option("OUT.bin", o->output, "The tile bytes to write, 32 a tile")->required();
        AddCount(c, o->request.count, "Keep the first N tiles (default: as the sheet's note says, else all)");
        AddNumber(c, "--scale", o->request.scale, "S", 1,
                  "Each tile pixel is S x S pixels of IN.png (default: as the sheet's note says, else 1)",
                  kMaxSheetScale);
        AddKeepIndexes(c, o->request);
    }
    {
        auto [c, o] = AddCommand(group, commands, "convert",
                                 "Write tiles in the Mega Drive layout as GNU as, C or bytes", Convert);
        c->add_option("IN OUT", o->files,
                      "An input (Master System tile bytes, MERVANTO's text, or a PNG) and the file to write; "
                      "more pairs write one file each")
            ->required()
            ->expected(2, INT32_MAX);
        AddFormat(c, o->format, {"gas", "c", "bin"}, "gas (GNU as for m68k), c (C99) or bin (32 bytes a tile)");
        c->add_option("--label", o->label, "The symbol's name (default: made from IN's file name)")->type_name("NAME");
        AddHeader(c, o->header);
        AddCount(c, o->request.count, "Take the first N tiles");
        AddKeepIndexes(c, o->request);
    }
    {
        auto [c, o] = AddCommand(group, commands, "palette",
                                 "Write a palette as Mega Drive colour words or Master System bytes", Palette);
        c->add_option("OUT", o->output, "The file to write")->required();
        c->add_option("--from", o->from,
                      "Take the colours of this PNG in their order (default: the editor's 16 colours)")
            ->type_name("IN.png");
        c->add_option("--system", o->system, "md: words 0000BBB0GGG0RRR0 (default); sms: bytes 00BBGGRR")
            ->type_name("md|sms")
            ->check(OneOf({"md", "sms"}));
        AddFormat(c, o->format, {"gas", "c", "bin", "png"},
                  "gas (GNU as for m68k), c (C99), bin (the words or bytes) or png (a swatch of the colours shown)");
        c->add_option("--label", o->label, "The symbol's name (default: made from --from's file name)")
            ->type_name("NAME");
        AddHeader(c, o->header);
        c->add_flag("-f,--force", o->force, "Replace OUT also when it is not a PNG (--format png)");
    }
    {
        auto [c, o] = AddCommand(group, commands, "map",
                                 "Cut a picture into its distinct tiles and a Mega Drive name table", Map);
        c->add_option("PICTURE.png", o->input, "A PNG in the editor's 16 colours, sides multiples of 8")->required();
        c->add_option("TILES", o->tilesOutput, "The distinct tiles to write, in the Mega Drive layout")->required();
        c->add_option("MAP", o->mapOutput, "The name table to write, one 16-bit word a cell")->required();
        AddFormat(c, o->format, {"gas", "c", "bin"},
                  "gas (GNU as for m68k), c (C99) or bin (32 bytes a tile, 2 a cell, big-endian)");
        c->add_option("--label", o->label,
                      "The symbols are NAME_tiles and NAME_map (default: made from PICTURE's file name)")
            ->type_name("NAME");
        AddHeader(c, o->header);
        AddNumber(c, "--base", o->base, "N", 0, "The first tile's index in video memory (default 0)",
                  kLargestTileIndex);
        AddNumber(c, "--palette-line", o->paletteLine, "L", 0, "The palette line of every cell (default 0)", 3);
        c->add_flag("--priority", o->priority, "Set the priority bit of every cell");
        c->add_flag("--no-flips", o->noFlips, "Keep a tile that is another one flipped as a tile of its own");
        AddKeepIndexes(c, o->request);
    }
}

}  // namespace mtool
