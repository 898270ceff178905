// demo_assets: writes our demo "BLOCKS.BIN" and "MISSION.MLX" into a folder,
// each only when the folder has no file of that name yet, so that missions
// a user saved there are never replaced.
//
//   demo_assets <folder>
#include <cstring>
#include <span>
#include <string_view>

#include "formats/tile_codec.h"
#include "runtime/files.h"
#include "runtime/run_error.h"
#include "runtime/text_out.h"
#include "tools/demo_assets/demo_blocks.h"
#include "tools/demo_assets/demo_missions.h"

namespace {

struct Path {
    char chars[4096];
};

bool JoinPath(Path& out, const char* folder, const char* name) {
    const size_t folderSize = std::strlen(folder);
    const size_t nameSize = std::strlen(name);
    if (folderSize + 1 + nameSize + 1 > sizeof out.chars) return false;
    std::memcpy(out.chars, folder, folderSize);
    out.chars[folderSize] = '/';
    std::memcpy(out.chars + folderSize + 1, name, nameSize + 1);
    return true;
}

// Creates the file only if it does not exist; a file left half written by a
// failure is removed before the program stops with the run-time error.
void WriteIfMissing(const char* path, std::span<const uint8_t> data) {
    rt::File file;
    int result = rt::TryCreateNew(file, path, 0666);
    if (result == rt::kFileExists) {
        rt::ConsoleLine({path, ": kept, it is already there"});
        return;
    }
    if (result != 0) rt::RunError(result);
    result = rt::TryWriteBlock(file, data);
    const int closed = rt::TryClose(file);
    if (result == 0) result = closed;
    if (result != 0) {
        rt::TryRemove(path);
        rt::RunError(result);
    }
    rt::ConsoleLine({path, ": written"});
}

// Every block must come back unchanged through the editor's own decoder.
bool BlocksRoundTrip(std::span<const uint8_t, demo::kBlockFileBytes> file) {
    for (int k = 0; k < demo::kBlockCount; ++k) {
        tiles::SmsTile tile{};
        std::memcpy(tile.bytes.data(), file.data() + 32 * k, 32);
        tiles::PixelTile decoded{};
        tiles::DecodeSmsTile(tile, decoded);
        if (decoded.pixels != demo::DemoBlocks()[k].pixels) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        rt::ConsoleLine("Usage: demo_assets <folder>");
        return 1;
    }
    const auto blocks = demo::DemoBlockFile();
    if (!BlocksRoundTrip(blocks)) {
        rt::ConsoleLine("demo_assets: a demo block does not decode to its own pixels");
        return 1;
    }
    const demo::MissionFile missions = demo::DemoMissionFile();

    Path blocksPath{};
    Path missionsPath{};
    if (!JoinPath(blocksPath, argv[1], "BLOCKS.BIN") || !JoinPath(missionsPath, argv[1], "MISSION.MLX")) {
        rt::ConsoleLine("demo_assets: the folder name is too long");
        return 1;
    }
    WriteIfMissing(blocksPath.chars, blocks);
    WriteIfMissing(missionsPath.chars, missions.view());
    return 0;
}
