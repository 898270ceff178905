// Tiled's map format (TMX), the part of it that a grid of cells needs: an
// orthogonal, finite map of one tile layer whose cells are global tile IDs
// (0 empty) of one tileset, with the map's custom properties. Written as
// Tiled writes it, the layer data as CSV. Read by a reader of the XML such
// files hold (elements, attributes, text, CDATA sections, comments,
// processing instructions, character and predefined entity references; a
// document type declaration is refused), so that a map Tiled saved is taken
// whatever its layout, and what this part does not hold is refused with a
// reason.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tiled {

struct Property {
    std::string name;
    std::string type;  // "int", "string", ... (Tiled's property types)
    std::string value;
};

// The one tileset, embedded in the map, of tiles cut from one image.
struct Tileset {
    uint32_t firstGid = 1;
    std::string name;
    uint32_t tileWidth = 0;
    uint32_t tileHeight = 0;
    uint32_t tileCount = 0;
    uint32_t columns = 0;
    std::string imageSource;  // the image's path, relative to the map
    uint32_t imageWidth = 0;
    uint32_t imageHeight = 0;
    std::string transparent;  // the colour drawn transparent, "RRGGBB"; empty for none
};

struct Map {
    uint32_t width = 0;   // in tiles
    uint32_t height = 0;  // in tiles
    uint32_t tileWidth = 0;
    uint32_t tileHeight = 0;
    std::vector<Property> properties;
    Tileset tileset;
    std::string layerName;
    // width x height global tile IDs, row by row from the top left; the top
    // four bits are Tiled's flip flags.
    std::vector<uint32_t> cells;
};

// The flip flags of a global tile ID (horizontal, vertical, diagonal, and
// the hexagonal maps' 120-degree turn).
constexpr uint32_t kFlipFlags = 0xF0000000u;

// The map as a TMX document. Width x height must equal the cells' count.
std::string EncodeMap(const Map& map);

struct Decoded {
    bool ok = false;
    // Why the text is refused, for a message: what is not XML, with its
    // line ("not XML: line 3: the end tag does not match <layer>"), or
    // what of the map lies outside the part read here ("the layer's data
    // is base64; ..."). Empty when ok.
    std::string problem;
    Map map;  // the tileset: firstgid alone (and source, when it is external)
};

// Reads a TMX document held in memory: the root <map> (orthogonal, not
// infinite) with its <properties>, one <tileset> (embedded or external:
// only its firstgid is taken), one <layer> whose <data> is CSV of exactly
// width x height IDs; other layers of objects or images and the editor's
// settings are passed over. Never throws for bad input; std::bad_alloc
// only when memory runs out.
Decoded DecodeMap(std::string_view text);

}  // namespace tiled
