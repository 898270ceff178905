// `mtool missions` run as a program: the list and its JSON with the editor's
// verdict, the playfield drawn with the editor's sprites, and the screen
// against the frame the editor itself composes on the scripted platform.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <random>
#include <string>
#include <vector>

#include "editor/block_sprites.h"
#include "formats/png_image.h"
#include "tests/mtool/mtool_run.h"
#include "tests/support/mission_builder.h"
#include "tests/support/png_writer.h"
#include "tests/support/run_process.h"

namespace {

using mtool_test::Mtool;
using mtool_test::ReadPicture;
using testsupport::MissionEntry;
using testsupport::ProcessResult;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Tile t is solid colour t, except tile 0 (block 1), solid colour 9.
std::string BlockTiles() {
    std::string file;
    for (int t = 0; t < 16; ++t) {
        const int colour = t == 0 ? 9 : t;
        for (int row = 0; row < 8; ++row) {
            for (int plane = 0; plane < 4; ++plane) file.push_back((colour >> plane) & 1 ? '\xFF' : '\0');
        }
    }
    return file;
}

const std::string kTwoMissions =
    MissionEntry({10, 22, 0, 1, 7, 0, 1, 2, 3, 4, 5, 2}, [](int x, int y) { return y == 21 && x < 4 ? x + 1 : 0; }) +
    MissionEntry({6, 20, 1, 0, 0, 1, 0, 0, 0, 0, 9, 0});

TEST(MtoolMissions, ListShowsEveryHeaderByteAndTheBlocks) {
    TempDir dir;
    WriteFile(dir.File("MISSION.MLX"), kTwoMissions);
    ProcessResult r = Mtool(dir, {"missions", "list"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "MISSION.MLX: 2 missions\n"
              "mission   size  bombs  extended  countdown  has_block6  single  double  triple  morlix  speed  preview  "
              "blocks\n"
              "      0  10x22      0         1          7           0       1       2       3       4      5        2  "
              "     4\n"
              "      1   6x20      1         0          0           1       0       0       0       0      9        0  "
              "     0\n");

    r = Mtool(dir, {"missions", "list", "MISSION.MLX", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["valid"], true);
    EXPECT_TRUE(j["problem"].is_null());
    EXPECT_FALSE(j.contains("mission"));
    ASSERT_EQ(j["missions"].size(), 2u);
    const nlohmann::json& m = j["missions"][0];
    const std::vector<std::pair<const char*, int>> fields = {
        {"width", 10}, {"height", 22}, {"bombs", 0},  {"extended", 1}, {"countdown", 7}, {"has_block6", 0},
        {"single", 1}, {"double", 2},  {"triple", 3}, {"morlix", 4},   {"speed", 5},     {"preview", 2}};
    EXPECT_EQ(m.size(), fields.size() + 1);
    for (const auto& [name, value] : fields) EXPECT_EQ(m[name], value) << name;
    ASSERT_EQ(m["cells"].size(), 22u);
    EXPECT_EQ(m["cells"][21], (std::vector<int>{1, 2, 3, 4, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(m["cells"][0], std::vector<int>(10, 0));
    EXPECT_EQ(j["missions"][1]["cells"].size(), 20u);
    EXPECT_EQ(j["missions"][1]["cells"][0].size(), 6u);
}

TEST(MtoolMissions, ListGivesTheEditorsVerdict) {
    std::string hundredAndOne;
    for (int i = 0; i < 101; ++i) hundredAndOne += MissionEntry({6, 20, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2});
    const struct {
        const char* what;
        std::string file;
        int code;
        const char* problem;
        int mission;  // -1: no "mission" field
        size_t missions;
        std::string err;
    } cases[] = {
        {"empty", "", 0, nullptr, -1, 0, ""},
        {"too large", kTwoMissions + MissionEntry({16, 22, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}), 1, "too-large", 2, 2,
         "mtool: M.MLX: mission 2 is 16 x 22 cells, larger than the 15 x 31 the editor holds; the editor refuses the "
         "file\n"},
        {"too many", hundredAndOne, 1, "too-many", -1, 100,
         "mtool: M.MLX: holds more than 100 missions; the editor refuses the file\n"},
        {"cut in a header", kTwoMissions + "\x0A\x16\x00", 1, "truncated", 2, 2,
         "mtool: M.MLX: the file ends inside mission 2; the editor stops with run-time error 100\n"},
        {"cut in the cells", kTwoMissions.substr(0, kTwoMissions.size() - 1), 1, "truncated", 1, 1,
         "mtool: M.MLX: the file ends inside mission 1; the editor stops with run-time error 100\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir.File("M.MLX"), c.file);
        ProcessResult r = Mtool(dir, {"missions", "list", "M.MLX", "--json"});
        EXPECT_EQ(r.exitCode, c.code);
        EXPECT_EQ(r.err, c.err);
        const nlohmann::json j = nlohmann::json::parse(r.out);
        EXPECT_EQ(j["valid"], c.code == 0);
        EXPECT_EQ(j["problem"], c.problem ? nlohmann::json(c.problem) : nlohmann::json(nullptr));
        EXPECT_EQ(j.contains("mission"), c.mission >= 0);
        EXPECT_EQ(j.value("mission", -1), c.mission);
        EXPECT_EQ(j["missions"].size(), c.missions);

        r = Mtool(dir, {"missions", "list", "M.MLX"});
        EXPECT_EQ(r.exitCode, c.code);
        EXPECT_EQ(r.err, c.err);
        if (c.code == 0) {
            EXPECT_EQ(r.out, "M.MLX: no missions (the editor starts with one default mission)\n");
        } else {
            EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "M.MLX: " + std::to_string(c.missions) +
                                                             (c.missions == 1 ? " mission" : " missions") +
                                                             " read before the problem");
        }
    }
    TempDir dir;
    ProcessResult r = Mtool(dir, {"missions", "list"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "mtool: MISSION.MLX: No such file or directory\n");
}

TEST(MtoolMissions, RenderDrawsEachCellWithTheEditorsSprite) {
    TempDir dir;
    // Kinds 0 (empty), 1, 16 and 17 (no block: the editor's unknown block).
    static constexpr int kKinds[] = {0, 1, 16, 17, 17, 0};
    WriteFile(dir.File("M.MLX"),
              MissionEntry({6, 20, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}) +
                  MissionEntry({3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}, [](int x, int y) { return kKinds[3 * y + x]; }));
    WriteFile(dir.File("BLOCKS.BIN"), BlockTiles() + "more bytes are not read");
    ProcessResult r = Mtool(dir, {"missions", "render", "M.MLX", "field.png", "--mission", "1", "--scale", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "field.png: mission 1, 72 x 48 pixels\n");
    const png::IndexedImage p = ReadPicture(dir, "field.png");
    ASSERT_EQ(p.width, 72u);
    ASSERT_EQ(p.height, 48u);
    ASSERT_EQ(p.rgb.size(), 48u);
    EXPECT_EQ(std::vector<uint8_t>(p.rgb.begin() + 9, p.rgb.begin() + 12), (std::vector<uint8_t>{255, 255, 255}));
    const display::Sprite unknown = editor::UnknownBlockSprite();
    int wrong = 0;
    for (uint32_t y = 0; y < 48; ++y) {
        for (uint32_t x = 0; x < 72; ++x) {
            const uint32_t cx = x / 24, cy = y / 24, px = x / 3 % 8, py = y / 3 % 8;
            const int kind = kKinds[3 * cy + cx];
            const uint8_t want = kind == 0 ? 0 : kind == 1 ? 9 : kind == 16 ? 15 : unknown.pixels[8 * py + px];
            wrong += p.pixels[y * 72 + x] != want;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(MtoolMissions, RenderRefusalsLeaveNoOutput) {
    TempDir dir;
    WriteFile(dir.File("MISSION.MLX"), kTwoMissions);
    WriteFile(dir.File("BAD.MLX"), kTwoMissions + MissionEntry({16, 22, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}));
    WriteFile(dir.File("BLOCKS.BIN"), BlockTiles());
    WriteFile(dir.File("SHORT.BIN"), BlockTiles().substr(0, 500));
    WriteFile(dir.File("out.png"), "kept");
    WriteFile(dir.File("levels.mlx"), kTwoMissions);
    const struct {
        std::vector<std::string> args;
        int code;
        std::string err;
    } cases[] = {
        // One name alone once drew MISSION.MLX into it.
        {{"levels.mlx"},
         2,
         "mtool: OUT.png is required\nUsage: mtool missions render [OPTIONS] FILE OUT.png\n"
         "Run 'mtool missions render --help' for more information.\n"},
        {{"MISSION.MLX", "out.png"},
         2,
         "mtool: out.png: exists and is not a PNG; not replaced (--force replaces it)\n"},
        {{"MISSION.MLX", "out.png", "--mission", "2"},
         2,
         "mtool: MISSION.MLX: has 2 missions; there is no mission 2\n"},
        {{"BAD.MLX", "out.png", "--mission", "2"},
         2,
         "mtool: BAD.MLX: warning: mission 2 is 16 x 22 cells, larger than the 15 x 31 the editor holds; the editor "
         "refuses the file\nmtool: BAD.MLX: has 2 missions read whole; there is no mission 2\n"},
        {{"BAD.MLX", "out.png", "--screen"},
         1,
         "mtool: BAD.MLX: mission 2 is 16 x 22 cells, larger than the 15 x 31 the editor holds; the editor refuses "
         "the file; it shows no screen for it\n"},
        {{"MISSION.MLX", "out.png", "--blocks", "SHORT.BIN"},
         2,
         "mtool: SHORT.BIN: holds 500 bytes; the editor needs 512 (16 tiles)\n"},
        {{"MISSION.MLX", "out.png", "--blocks", "NONE.BIN"}, 2, "mtool: NONE.BIN: No such file or directory\n"},
        {{"MISSION.MLX", "BLOCKS.BIN"},
         2,
         "mtool: BLOCKS.BIN: is one of the input files; give the output a name of its own\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> args = {"missions", "render"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProcessResult r = Mtool(dir, args);
        EXPECT_EQ(r.exitCode, c.code);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(ReadFile(dir.File("out.png")), "kept");
    }
    EXPECT_EQ(ReadFile(dir.File("BLOCKS.BIN")), BlockTiles());
    EXPECT_EQ(ReadFile(dir.File("levels.mlx")), kTwoMissions);
    ProcessResult forced = Mtool(dir, {"missions", "render", "-f", "MISSION.MLX", "out.png"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(ReadPicture(dir, "out.png").width, 80u);
    // A file the editor refuses: the missions before the problem still draw.
    ProcessResult r = Mtool(dir, {"missions", "render", "BAD.MLX", "one.png", "--mission", "1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadPicture(dir, "one.png").width, 48u);
}

// --blocks takes every tile input of `mtool tiles`: the block tiles as
// bytes, as MERVANTO's text, as mtool's own sheet at scale 3, or drawn in
// RGB; each draws the same picture.
TEST(MtoolMissions, RenderTakesEveryTileInputAsTheBlocks) {
    TempDir dir;
    WriteFile(dir.File("M.MLX"),
              MissionEntry({14, 24, 1, 3, 255, 0, 9, 8, 7, 6, 5, 4}, [](int x, int y) { return (x + 3 * y) % 19; }));
    std::mt19937 random(16);
    std::string tiles(512, '\0');
    for (char& b : tiles) b = static_cast<char>(random());
    WriteFile(dir.File("tiles.bin"), tiles);
    ASSERT_EQ(testsupport::RunTool(MERVANTO_PATH, dir, {"16", "tiles.bin", "tiles.s"}).exitCode, 0);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"tiles", "preview", "tiles.bin", "sheet.png", "--scale", "3", "--columns", "5"},
             {"tiles", "preview", "tiles.bin", "twelve.png", "--count", "12"},
             {"missions", "render", "M.MLX", "bytes.png", "--blocks", "tiles.bin"},
         }) {
        ProcessResult r = Mtool(dir, args);
        ASSERT_EQ(r.exitCode, 0) << args[2] << ": " << r.err;
    }
    const png::IndexedImage sheet = ReadPicture(dir, "sheet.png");
    testsupport::PngFields rgb{.width = sheet.width, .height = sheet.height, .colourType = PNG_COLOR_TYPE_RGB};
    for (uint8_t index : sheet.pixels) {
        for (int c = 0; c < 3; ++c) rgb.samples.push_back(sheet.rgb[3 * index + c]);
    }
    rgb.text = {{"mtool tile sheet", "tiles 16, columns 5, scale 3"}};
    const std::vector<uint8_t> rgbFile = testsupport::EncodePng(rgb);
    WriteFile(dir.File("rgb.png"), std::string(rgbFile.begin(), rgbFile.end()));

    const std::string expected = ReadFile(dir.File("bytes.png")).value_or("");
    ASSERT_FALSE(expected.empty());
    for (const char* blocks : {"tiles.s", "sheet.png", "rgb.png"}) {
        SCOPED_TRACE(blocks);
        ProcessResult r = Mtool(dir, {"missions", "render", "M.MLX", "out.png", "--blocks", blocks});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "out.png: mission 0, 112 x 192 pixels\n");
        EXPECT_EQ(ReadFile(dir.File("out.png")), expected);
    }
    const struct {
        std::vector<std::string> options;
        std::string err;
    } refusals[] = {
        {{"--blocks", "twelve.png"}, "mtool: twelve.png: holds 12 tiles; the editor needs 16\n"},
        {{"--blocks", "rgb.png", "--keep-indexes"}, "mtool: rgb.png: RGB, not indexed colour\n"},
    };
    for (const auto& c : refusals) {
        std::vector<std::string> args = {"missions", "render", "M.MLX", "refused.png"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ProcessResult r = Mtool(dir, args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(ReadFile(dir.File("refused.png")));
    }
}

// The editor on the scripted platform, moved to mission N with ">" and the
// pointer parked in the corner: its last frame against mtool's screen.
TEST(MtoolMissions, ScreenIsTheFrameTheEditorComposes) {
    TempDir dir;
    std::string file = kTwoMissions;
    file += MissionEntry({14, 24, 1, 3, 255, 0, 9, 8, 7, 6, 5, 4}, [](int x, int y) { return (x + 3 * y) % 19; });
    WriteFile(dir.File("MISSION.MLX"), file);
    WriteFile(dir.File("BLOCKS.BIN"), BlockTiles());
    for (int mission : {0, 2}) {
        SCOPED_TRACE(mission);
        std::string script = "mouse 319 199\n";
        for (int i = 0; i < mission; ++i) script += "key 62\npass\n";
        script += "pass\nkey 27\npass\n";
        WriteFile(dir.File("script.txt"), script);
        testsupport::ProcessOptions o;
        o.program = MISEDIT_FAKE_PATH;
        o.cwd = dir.path();
        o.env = {{"MISEDIT_SCRIPT", dir.File("script.txt")}, {"MISEDIT_RECORD", dir.File("record")}};
        ProcessResult editor = testsupport::RunProcess(o);
        ASSERT_EQ(editor.exitCode, 0) << editor.err;
        const std::string frame = ReadFile(dir.File("record/last.bin")).value_or("");
        ASSERT_EQ(frame.size(), 64000u);

        ProcessResult r = Mtool(
            dir, {"missions", "render", "MISSION.MLX", "screen.png", "--screen", "--mission", std::to_string(mission)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const png::IndexedImage p = ReadPicture(dir, "screen.png");
        ASSERT_EQ(p.width, 320u);
        ASSERT_EQ(p.height, 200u);
        // The editor's pointer shows only its tip at (319, 199); mtool draws
        // no pointer.
        EXPECT_EQ(static_cast<uint8_t>(frame[63999]), 8);
        EXPECT_EQ(p.pixels[63999], 0);
        int differ = 0;
        for (size_t i = 0; i < 63999; ++i) differ += p.pixels[i] != static_cast<uint8_t>(frame[i]);
        EXPECT_EQ(differ, 0);
    }
}

}  // namespace
