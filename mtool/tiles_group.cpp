// `mtool tiles`: see tile files as pictures, bring pictures back as tiles,
// and write tiles in the formats that Mega Drive toolchains read.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "mtool/cli_words.h"
#include "mtool/command.h"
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

std::span<const uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The input's tiles as requested; a partial tile left out is a warning, no
// tiles at all is trouble, and so is an output that would replace the input.
TileList TakeTiles(const std::string& path, const std::string& output, const TileRequest& request) {
    InputFile file(path);
    RefuseOutputOverInput(output, {&file});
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

// ---- convert

struct ConvertOptions {
    std::string input;
    std::string output;
    std::string format;
    std::string label;
    TileRequest request;
};

int Convert(const ConvertOptions& o) {
    if (!o.label.empty() && !IsValidLabel(o.label)) {
        throw Trouble("", "--label " + o.label + ": not a C identifier, or a keyword of C");
    }
    const TileList tiles = TakeTiles(o.input, o.output, o.request);
    const std::string label = o.label.empty() ? DefaultLabel(o.input) : o.label;
    if (o.format == "bin") {
        WriteWhole(o.output, GenesisTileBytes(tiles));
    } else {
        WriteWhole(o.output, Bytes(o.format == "gas" ? GasSource(tiles, label) : CSource(tiles, label)));
    }
    Out(o.output + ": " + Plural(tiles.size(), "tile") + (o.format == "bin" ? "" : " as " + label));
    return kOk;
}

void AddCount(CLI::App* command, size_t& count, const char* what) {
    AddNumber(command, "--count", count, "N", 1, what, UINT32_MAX);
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
        c->add_option("IN", o->input, "Master System tile bytes, MERVANTO's text, or a PNG")->required();
        c->add_option("OUT", o->output, "The file to write")->required();
        c->add_option("--format", o->format, "gas (GNU as for m68k), c (C99) or bin (32 bytes a tile)")
            ->required()
            ->type_name("gas|c|bin")
            ->check(OneOf({"gas", "c", "bin"}));
        c->add_option("--label", o->label, "The symbol's name (default: made from IN's file name)")->type_name("NAME");
        AddCount(c, o->request.count, "Take the first N tiles");
        AddKeepIndexes(c, o->request);
    }
}

}  // namespace mtool
