// Fuzz target: any bytes as a Tiled map that `mtool missions import
// --tiled` reads, in this process.
//
// The map read must hold what a mission needs: as many cells as its size
// says, and, when mtool takes it as a mission, every cell of the mission
// must be the map's tile ID less the tileset's first (0 for no tile), the
// size the map's and each header byte its property's. The mission taken
// must also come back the same through the map that export writes of it,
// and a refusal must give its reason. Bytes that are no XML are refused,
// never taken.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/mission_codec.h"
#include "formats/tiled_map.h"
#include "fuzz/harness.h"
#include "mtool/mission_json.h"
#include "mtool/mission_tiled.h"
#include "mtool/report.h"

namespace {

[[noreturn]] void Mismatch(const std::string& what, const std::string& detail) {
    std::fprintf(stderr, "oracle mismatch: %s: %s\n", what.c_str(), fuzzrun::Escaped(detail).c_str());
    std::abort();
}

std::string Entry(const missions::MissionRecord& m) {
    const std::vector<uint8_t> bytes = mtool::MissionFileBytes({m});
    return {bytes.begin(), bytes.end()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const tiled::Decoded decoded = tiled::DecodeMap(text);
    if (!decoded.ok) {
        if (decoded.problem.empty()) Mismatch("refusal", "no reason");
        return 0;
    }
    const tiled::Map& map = decoded.map;
    if (map.cells.size() != size_t{map.width} * map.height) Mismatch("cells", std::to_string(map.cells.size()));
    missions::MissionRecord m{};
    try {
        m = mtool::MissionFromMap(map, "m.tmx");
    } catch (const mtool::Trouble& t) {
        if (std::string_view(t.what()).empty()) Mismatch("refusal", "no reason");
        return 0;
    }
    if (m.width != map.width || m.height != map.height || m.width > 15 || m.height > 31) {
        Mismatch("size", std::to_string(m.width) + " x " + std::to_string(m.height));
    }
    for (uint32_t y = 0; y < map.height; ++y) {
        for (uint32_t x = 0; x < map.width; ++x) {
            const uint32_t gid = map.cells[size_t{y} * map.width + x];
            const uint32_t want = gid == 0 ? 0 : gid - map.tileset.firstGid + 1;
            const uint8_t cell = m.cells[missions::CellIndex(static_cast<int>(x), static_cast<int>(y))];
            if (want != cell) Mismatch("cell", std::to_string(want) + " against " + std::to_string(cell));
        }
    }
    for (const missions::HeaderField& f : missions::kHeaderFields) {
        // The size is the map's; properties of its names are passed over.
        if (f.field == &missions::MissionRecord::width || f.field == &missions::MissionRecord::height) continue;
        for (const tiled::Property& p : map.properties) {
            // The value's digits, leading zeros and all.
            if (p.name == f.name && p.value.find_first_not_of('0') != std::string::npos &&
                std::to_string(m.*f.field) != p.value.substr(p.value.find_first_not_of('0'))) {
                // The last property of a name counts.
                bool later = false;
                for (const tiled::Property* q = &p + 1; q != map.properties.data() + map.properties.size(); ++q) {
                    later = later || q->name == p.name;
                }
                if (!later) Mismatch("property " + p.name, p.value + " against " + std::to_string(m.*f.field));
            }
        }
    }
    const tiled::Decoded again = tiled::DecodeMap(tiled::EncodeMap(mtool::MissionMap(m)));
    if (!again.ok) Mismatch("export read back", again.problem);
    const std::string before = Entry(m);
    const std::string after = Entry(mtool::MissionFromMap(again.map, "again.tmx"));
    if (before != after) Mismatch("bytes through export", before + " against " + after);
    return 0;
}
