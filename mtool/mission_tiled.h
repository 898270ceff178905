// Missions as Tiled maps: one map a mission, its playfield the one tile
// layer (width x height tiles of 8 x 8 pixels), its header bytes but the
// size the map's integer properties, named as in mission_json.h. A cell of
// kind k is tile k - 1 of the block tileset, whose image holds the 16 blocks
// in its first row and the editor's unknown block for the kinds 17 to 255
// after them; an empty cell is no tile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/block_set.h"
#include "formats/mission_codec.h"
#include "formats/tiled_map.h"

namespace mtool {

// The tileset's image beside the maps.
constexpr const char* kTilesetImageName = "blocks.png";
// A tile for every cell byte but 0.
constexpr uint32_t kTilesetTiles = 255;
constexpr uint32_t kTilesetColumns = 16;

// The map of mission number `number` ("mission_07.tmx").
std::string MissionMapName(int number);

tiled::Map MissionMap(const missions::MissionRecord& mission);

// The mission of a map that Tiled saved: 8 x 8 tiles, at most 15 x 31 of
// them, every cell empty or one of the tileset's 255 tiles unflipped, and
// each header property a whole number 0..255 ("has_block6" may be left out:
// it is then computed from the cells). Properties of other names are
// passed over. Trouble for `name` otherwise.
missions::MissionRecord MissionFromMap(const tiled::Map& map, const std::string& name);

// The tileset's image: 16 tiles a row, tile t the editor's sprite for cell
// kind t + 1, transparent pixels 0; an indexed PNG in the editor's palette.
std::vector<uint8_t> TilesetPicture(const blockfile::BlockSet& blocks);

}  // namespace mtool
