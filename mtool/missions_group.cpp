// `mtool missions`: list the missions of a mission file with the editor's
// verdict on it, and draw a mission as the editor shows it.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "formats/mission_codec.h"
#include "mtool/cli_words.h"
#include "mtool/command.h"
#include "mtool/editor_picture.h"
#include "mtool/groups.h"
#include "mtool/io.h"
#include "mtool/json_out.h"
#include "mtool/mission_json.h"
#include "mtool/mission_picture.h"
#include "mtool/mission_read.h"
#include "mtool/mission_tiled.h"
#include "mtool/report.h"
#include "runtime/files.h"

namespace mtool {

namespace {

using json = nlohmann::ordered_json;
using missions::LoadStatus;
using missions::MissionRecord;

constexpr int kOk = static_cast<int>(Exit::kOk);
constexpr int kProblem = static_cast<int>(Exit::kProblem);

// The cells of the playfield that hold a block.
int BlockCount(const MissionRecord& m) {
    int n = 0;
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) n += m.cells[missions::CellIndex(x, y)] != 0;
    }
    return n;
}

// Right-aligned in a column as wide as its heading.
std::string Cell(const std::string& value, std::string_view heading) {
    return std::string(heading.size() > value.size() ? heading.size() - value.size() : 0, ' ') + value;
}

// The table: number, size, every header byte but the size, blocks.
void PrintTable(const missions::MissionSet& set) {
    std::string heading = "mission   size";
    for (size_t i = missions::kHeightByte + 1; i < missions::kHeaderFields.size(); ++i) {
        heading += "  " + std::string(missions::kHeaderFields[i].name);
    }
    Out(heading + "  blocks");
    for (int i = 0; i < set.count; ++i) {
        const MissionRecord& m = set.missions[i];
        std::string line = Cell(std::to_string(i), "mission") +
                           Cell(std::to_string(m.width) + "x" + std::to_string(m.height), "   size");
        for (size_t f = missions::kHeightByte + 1; f < missions::kHeaderFields.size(); ++f) {
            const missions::HeaderField& field = missions::kHeaderFields[f];
            line += "  " + Cell(std::to_string(m.*field.field), field.name);
        }
        Out(line + "  " + Cell(std::to_string(BlockCount(m)), "blocks"));
    }
}

// ---- list

struct ListOptions {
    std::string file = missions::kMissionFileName;
    bool json = false;
};

int List(const ListOptions& o) {
    InputFile input(o.file);
    const MissionFile file = ReadMissionFile(input);
    const missions::MissionSet& set = *file.set;
    const bool valid = file.verdict.status == LoadStatus::kLoaded;
    if (o.json) {
        json j;
        j["valid"] = valid;
        j["problem"] = valid ? json(nullptr) : json(std::string(ProblemName(file.verdict.status)));
        if (file.verdict.status == LoadStatus::kTooLarge || file.verdict.status == LoadStatus::kTruncated) {
            j["mission"] = file.verdict.mission;
        }
        json missions = json::array();
        for (int i = 0; i < set.count; ++i) missions.push_back(MissionJson(set.missions[i]));
        j["missions"] = missions;
        PrintJsonRows(j);
    } else if (set.count == 0 && valid) {
        Out(o.file + ": no missions (the editor starts with one default mission)");
    } else {
        Out(o.file + ": " + Plural(set.count, "mission") + (valid ? "" : " read before the problem"));
        PrintTable(set);
    }
    if (valid) return kOk;
    Report(o.file, ProblemText(file));
    return kProblem;
}

// ---- pack

struct PackOptions {
    std::string input;
    std::string output;
};

int Pack(const PackOptions& o) {
    InputFile input(o.input);
    RefuseOutputOverInput(o.output, {&input});
    const std::vector<uint8_t> text = ReadAll(input, kMaxMissionJsonBytes);
    const MissionList list = MissionsFromJson({reinterpret_cast<const char*>(text.data()), text.size()}, o.input);
    const std::vector<uint8_t> bytes = MissionFileBytes(list);
    OutputFile out(o.output);
    out.Write(bytes);
    out.Commit();
    Out(o.output + ": " + Plural(list.size(), "mission") + ", " + Plural(bytes.size(), "byte"));
    return kOk;
}

// ---- Tiled

// The largest map read (a mission's is a few kilobytes).
constexpr size_t kMaxMapBytes = size_t{1} << 20;

std::string InFolder(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

void RefuseNoFolder(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) ThrowErrno(folder, errno);
    if (!S_ISDIR(st.st_mode)) throw Trouble(folder, "is not a folder");
}

struct ExportOptions {
    std::string file = missions::kMissionFileName;
    std::string folder;
    std::string blocks;
    bool keepIndexes = false;
    bool force = false;
};

int Export(const ExportOptions& o) {
    InputFile missionInput(o.file);
    const MissionFile file = ReadMissionFile(missionInput);
    const missions::MissionSet& set = *file.set;
    if (file.verdict.status != LoadStatus::kLoaded) {
        Report(o.file, ProblemText(file) + "; nothing exported");
        return kProblem;
    }
    if (set.count == 0) throw Trouble(o.file, "holds no missions; nothing to export");
    const std::string blocksPath =
        o.blocks.empty() ? std::string(rt::FolderOf(o.file)) + blockfile::kBlockFileName : o.blocks;
    InputFile blocksInput(blocksPath);
    TileRequest asTiles;
    asTiles.keepIndexes = o.keepIndexes;
    const blockfile::BlockSet blocks = ReadBlockSet(blocksInput, o.blocks.empty() ? nullptr : &asTiles);

    if (::mkdir(o.folder.c_str(), 0777) != 0 && errno != EEXIST) ThrowErrno(o.folder, errno);
    RefuseNoFolder(o.folder);
    // Maps of a longer set exported before would be read back with these.
    for (int n = set.count; n < missions::kMaxMissions; ++n) {
        const std::string stale = InFolder(o.folder, MissionMapName(n));
        if (Exists(stale)) {
            throw Trouble(stale, "is left from another export, and the file has " + Plural(set.count, "mission") +
                                     "; remove it or choose another folder");
        }
    }
    struct Planned {
        std::string path;
        OutputKind kind;
        std::string text;
    };
    std::vector<Planned> files;
    const std::vector<uint8_t> tileset = TilesetPicture(blocks);
    files.push_back({InFolder(o.folder, kTilesetImageName), OutputKind::kPng, {tileset.begin(), tileset.end()}});
    for (int i = 0; i < set.count; ++i) {
        files.push_back({InFolder(o.folder, MissionMapName(i)), OutputKind::kTiledMap,
                         tiled::EncodeMap(MissionMap(set.missions[i]))});
    }
    for (const Planned& f : files) {
        RefuseOutputOverInput(f.path, {&missionInput, &blocksInput});
        RefuseReplacingOtherKind(f.path, f.kind, o.force);
    }
    for (const Planned& f : files) {
        OutputFile out(f.path);
        out.Write({reinterpret_cast<const uint8_t*>(f.text.data()), f.text.size()});
        out.Commit();
    }
    Out(o.folder + ": " + Plural(set.count, "map") + " (" + MissionMapName(0) +
        (set.count > 1 ? " to " + MissionMapName(set.count - 1) : "") + ") and the tileset " + kTilesetImageName);
    return kOk;
}

struct ImportOptions {
    std::string folder;
    std::string output;
};

int Import(const ImportOptions& o) {
    RefuseNoFolder(o.folder);
    std::vector<std::unique_ptr<InputFile>> inputs;
    MissionList list;
    int n = 0;
    for (; n < missions::kMaxMissions; ++n) {
        const std::string path = InFolder(o.folder, MissionMapName(n));
        if (!Exists(path)) break;
        inputs.push_back(std::make_unique<InputFile>(path));
        RefuseOutputOverInput(o.output, {inputs.back().get()});
        const std::vector<uint8_t> bytes = ReadAll(*inputs.back(), kMaxMapBytes);
        const tiled::Decoded decoded = tiled::DecodeMap({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
        if (!decoded.ok) throw Trouble(path, decoded.problem);
        list.push_back(MissionFromMap(decoded.map, path));
    }
    if (list.empty()) throw Trouble(o.folder, "holds no " + MissionMapName(0) + "; nothing to import");
    for (int later = n + 1; later < missions::kMaxMissions; ++later) {
        const std::string path = InFolder(o.folder, MissionMapName(later));
        if (Exists(path)) throw Trouble(path, "follows a gap: " + MissionMapName(n) + " is missing");
    }
    const std::vector<uint8_t> bytes = MissionFileBytes(list);
    OutputFile out(o.output);
    out.Write(bytes);
    out.Commit();
    Out(o.output + ": " + Plural(list.size(), "mission") + ", " + Plural(bytes.size(), "byte") + ", from " +
        Plural(list.size(), "map"));
    return kOk;
}

// ---- render

struct RenderOptions {
    std::string file;
    std::string output;
    int mission = 0;
    std::string blocks;
    bool keepIndexes = false;
    bool screen = false;
    uint32_t scale = 1;
    bool force = false;
};

int Render(const RenderOptions& o) {
    const std::string& missionPath = o.file;
    const std::string& output = o.output;
    const std::string blocksPath =
        o.blocks.empty() ? std::string(rt::FolderOf(missionPath)) + blockfile::kBlockFileName : o.blocks;

    InputFile missionInput(missionPath);
    RefuseOutputOverInput(output, {&missionInput});
    MissionFile file = ReadMissionFile(missionInput);
    missions::MissionSet& set = *file.set;
    const bool valid = file.verdict.status == LoadStatus::kLoaded;
    if (!valid && o.screen) {
        Report(missionPath, ProblemText(file) + "; it shows no screen for it");
        return kProblem;
    }
    if (!valid) Report(missionPath, "warning: " + ProblemText(file));
    // An empty file gives the editor its one default mission.
    if (valid && set.count == 0) set.count = 1;
    if (o.mission >= set.count) {
        throw Trouble(missionPath, "has " + Plural(set.count, "mission") + (valid ? "" : " read whole") +
                                       "; there is no mission " + std::to_string(o.mission));
    }
    InputFile blocksInput(blocksPath);
    RefuseOutputOverInput(output, {&blocksInput});
    // A block file named by --blocks is any tile input; the one beside FILE
    // is read as the editor reads it.
    TileRequest asTiles;
    asTiles.keepIndexes = o.keepIndexes;
    const blockfile::BlockSet blocks = ReadBlockSet(blocksInput, o.blocks.empty() ? nullptr : &asTiles);
    const MissionRecord& mission = set.missions[o.mission];

    std::vector<uint8_t> picture;
    std::string size;
    if (o.screen) {
        const display::Canvas frame = ScreenPixels(set, static_cast<uint8_t>(o.mission), blocks);
        picture = EditorPicture(frame, display::kScreenWidth, display::kScreenHeight, o.scale);
        size =
            std::to_string(display::kScreenWidth * o.scale) + " x " + std::to_string(display::kScreenHeight * o.scale);
    } else {
        if (mission.width == 0 || mission.height == 0) {
            throw Trouble(missionPath, "mission " + std::to_string(o.mission) + " is " + std::to_string(mission.width) +
                                           " x " + std::to_string(mission.height) + " cells: no playfield to draw");
        }
        picture = EditorPicture(PlayfieldPixels(blocks, mission), 8u * mission.width, 8u * mission.height, o.scale);
        size = std::to_string(8u * mission.width * o.scale) + " x " + std::to_string(8u * mission.height * o.scale);
    }
    RefuseReplacingOtherKind(output, OutputKind::kPng, o.force);
    OutputFile out(output);
    out.Write(picture);
    out.Commit();
    Out(output + ": mission " + std::to_string(o.mission) + (o.screen ? ", the editor's screen, " : ", ") + size +
        " pixels");
    return kOk;
}

}  // namespace

void AddMissionsGroup(CLI::App& group, Commands& commands) {
    {
        auto [c, o] =
            AddCommand(group, commands, "list", "List the missions of a mission file and the editor's verdict", List,
                       "the editor refuses the file or stops on it");
        c->add_option("FILE", o->file, "The mission file (default MISSION.MLX)");
        c->add_flag("--json", o->json, "Print one JSON object");
    }
    {
        auto [c, o] = AddCommand(group, commands, "pack",
                                 "Write the mission file of a JSON mission list (the inverse of list --json)", Pack);
        c->add_option("FILE.json", o->input, "The missions as missions list --json prints them")->required();
        c->add_option("OUT.MLX", o->output, "The mission file to write")->required();
    }
    {
        auto [c, o] = AddCommand(group, commands, "export", "Write each mission as a Tiled map, with the block tileset",
                                 Export, "the editor refuses the file or stops on it");
        c->add_option("FILE", o->file, "The mission file (default MISSION.MLX)");
        c->add_option("--tiled", o->folder, "The folder of the maps (made when missing)")
            ->required()
            ->type_name("FOLDER");
        c->add_option("--blocks", o->blocks,
                      "The block tiles: tile bytes, MERVANTO's text or a PNG (default BLOCKS.BIN beside FILE)")
            ->type_name("TILES");
        c->add_flag("--keep-indexes", o->keepIndexes,
                    "Take an indexed PNG's stored indexes as the colours, whatever its palette says");
        c->add_flag("-f,--force", o->force, "Replace maps and the tileset also when they are files of another kind");
    }
    {
        auto [c, o] =
            AddCommand(group, commands, "import", "Write the mission file of the Tiled maps in a folder", Import);
        c->add_option("--tiled", o->folder, "The folder of the maps, mission_00.tmx on")
            ->required()
            ->type_name("FOLDER");
        c->add_option("OUT.MLX", o->output, "The mission file to write")->required();
    }
    {
        auto [c, o] = AddCommand(group, commands, "render", "Draw a mission as the editor shows it, as an indexed PNG",
                                 Render, "with --screen, the editor refuses the file or stops on it");
        c->add_option("FILE", o->file, "The mission file")->required();
        c->add_option("OUT.png", o->output, "The picture to write")->required();
        AddNumber(c, "--mission", o->mission, "N", 0, "The mission to draw, counting from 0 (default 0)",
                  missions::kMaxMissions - 1);
        c->add_option("--blocks", o->blocks,
                      "The block tiles: tile bytes, MERVANTO's text or a PNG (default BLOCKS.BIN beside FILE)")
            ->type_name("TILES");
        c->add_flag("--keep-indexes", o->keepIndexes,
                    "Take an indexed PNG's stored indexes as the colours, whatever its palette says");
        c->add_flag("--screen", o->screen, "Draw the editor's whole 320 x 200 screen for the mission");
        AddNumber(c, "--scale", o->scale, "S", 1, "Draw each pixel S x S (default 1)", 64);
        c->add_flag("-f,--force", o->force, "Replace OUT.png also when it is not a PNG");
    }
}

}  // namespace mtool
