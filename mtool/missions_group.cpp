// `mtool missions`: list the missions of a mission file with the editor's
// verdict on it, and draw a mission as the editor shows it.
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
