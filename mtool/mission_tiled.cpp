#include "mtool/mission_tiled.h"

#include "editor/block_sprites.h"
#include "mtool/editor_picture.h"
#include "mtool/report.h"

namespace mtool {

namespace {

using missions::MissionRecord;

constexpr uint32_t kSide = 8;

bool IsSizeField(const missions::HeaderField& f) {
    return f.field == &MissionRecord::width || f.field == &MissionRecord::height;
}

}  // namespace

std::string MissionMapName(int number) {
    return std::string("mission_") + (number < 10 ? "0" : "") + std::to_string(number) + ".tmx";
}

tiled::Map MissionMap(const MissionRecord& m) {
    tiled::Map map;
    map.width = m.width;
    map.height = m.height;
    map.tileWidth = kSide;
    map.tileHeight = kSide;
    for (const missions::HeaderField& f : missions::kHeaderFields) {
        if (!IsSizeField(f)) map.properties.push_back({std::string(f.name), "int", std::to_string(m.*f.field)});
    }
    tiled::Tileset& t = map.tileset;
    t.firstGid = 1;
    t.name = "blocks";
    t.tileWidth = kSide;
    t.tileHeight = kSide;
    t.tileCount = kTilesetTiles;
    t.columns = kTilesetColumns;
    t.imageSource = kTilesetImageName;
    t.imageWidth = kTilesetColumns * kSide;
    t.imageHeight = (kTilesetTiles + kTilesetColumns - 1) / kTilesetColumns * kSide;
    t.transparent = "000000";
    map.layerName = "playfield";
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) map.cells.push_back(m.cells[missions::CellIndex(x, y)]);
    }
    return map;
}

MissionRecord MissionFromMap(const tiled::Map& map, const std::string& name) {
    if (map.tileWidth != kSide || map.tileHeight != kSide) {
        throw Trouble(name, "its tiles are " + std::to_string(map.tileWidth) + " x " + std::to_string(map.tileHeight) +
                                " pixels; a mission's are 8 x 8");
    }
    if (map.width > missions::kGridColumns || map.height > missions::kGridRows) {
        throw Trouble(name, "the map is " + std::to_string(map.width) + " x " + std::to_string(map.height) +
                                " tiles, larger than the 15 x 31 the editor holds");
    }
    MissionRecord m{};
    m.width = static_cast<uint8_t>(map.width);
    m.height = static_cast<uint8_t>(map.height);
    bool block6Given = false;
    for (const missions::HeaderField& f : missions::kHeaderFields) {
        if (IsSizeField(f)) continue;
        const tiled::Property* found = nullptr;
        for (const tiled::Property& p : map.properties) {
            if (p.name == f.name) found = &p;
        }
        if (found == nullptr) {
            if (f.field == &MissionRecord::hasBlock6) continue;
            throw Trouble(name, "the map has no property \"" + std::string(f.name) + "\"");
        }
        block6Given = block6Given || f.field == &MissionRecord::hasBlock6;
        const std::string& v = found->value;
        const bool digits = !v.empty() && v.size() <= 3 && v.find_first_not_of("0123456789") == std::string::npos;
        if ((found->type != "int" && found->type != "string") || !digits || std::stoi(v) > 255) {
            throw Trouble(name, "property \"" + std::string(f.name) + "\" is \"" + v.substr(0, 40) +
                                    "\", not a whole number from 0 to 255");
        }
        m.*f.field = static_cast<uint8_t>(std::stoi(v));
    }
    const uint32_t first = map.tileset.firstGid;
    for (uint32_t y = 0; y < map.height; ++y) {
        for (uint32_t x = 0; x < map.width; ++x) {
            const uint32_t gid = map.cells[size_t{y} * map.width + x];
            const std::string cell = "cell (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            if ((gid & tiled::kFlipFlags) != 0) throw Trouble(name, cell + " is flipped or turned; blocks are not");
            uint32_t kind = 0;
            if (gid != 0) {
                if (gid < first || gid - first >= kTilesetTiles) {
                    throw Trouble(name, cell + " is tile " + std::to_string(gid) + ", not one of the block tiles " +
                                            std::to_string(first) + " to " +
                                            std::to_string(uint64_t{first} + kTilesetTiles - 1));
                }
                kind = gid - first + 1;
            }
            m.cells[missions::CellIndex(static_cast<int>(x), static_cast<int>(y))] = static_cast<uint8_t>(kind);
        }
    }
    if (!block6Given) m.hasBlock6 = missions::HasBlock6(m) ? 1 : 0;
    return m;
}

std::vector<uint8_t> TilesetPicture(const blockfile::BlockSet& blocks) {
    const uint32_t width = kTilesetColumns * kSide;
    const uint32_t height = (kTilesetTiles + kTilesetColumns - 1) / kTilesetColumns * kSide;
    std::vector<uint8_t> pixels(size_t{width} * height, 0);
    for (uint32_t t = 0; t < kTilesetTiles; ++t) {
        const display::Sprite sprite = editor::BlockSprite(blocks, static_cast<uint8_t>(t + 1));
        const uint32_t left = t % kTilesetColumns * kSide;
        const uint32_t top = t / kTilesetColumns * kSide;
        for (uint32_t y = 0; y < kSide; ++y) {
            for (uint32_t x = 0; x < kSide; ++x) pixels[(top + y) * width + left + x] = sprite.pixels[y * kSide + x];
        }
    }
    return EditorPicture(pixels, width, height, 1);
}

}  // namespace mtool
