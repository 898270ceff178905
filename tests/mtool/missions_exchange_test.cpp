// Missions exchanged as text: `missions list --json` and `missions pack`,
// and Tiled maps (`missions export --tiled`, `missions import --tiled`), run
// as a program. Each way there and back must give the mission file's bytes
// again, for every file the editor accepts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <random>
#include <string>
#include <vector>

#include "tests/mtool/mtool_run.h"
#include "tests/support/mission_builder.h"
#include "tests/support/run_process.h"

namespace {

using mtool_test::Mtool;
using testsupport::MissionEntry;
using testsupport::ProcessResult;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

std::string Repeat(const std::string& s, int n) {
    std::string all;
    for (int i = 0; i < n; ++i) all += s;
    return all;
}

// 100 missions of every size the grid holds and random bytes everywhere
// (fixed seed): odd flags, a has_block6 that the cells contradict, cell
// bytes far above 16.
std::string RandomMissions() {
    std::mt19937 random(22);
    std::string file;
    for (int i = 0; i < 100; ++i) {
        testsupport::MissionHeader h{};
        for (uint8_t& b : h) b = static_cast<uint8_t>(random());
        h[0] = static_cast<uint8_t>(random() % 16);
        h[1] = static_cast<uint8_t>(random() % 32);
        file += MissionEntry(h, [&](int, int) { return static_cast<uint8_t>(random()); });
    }
    return file;
}

struct FileCase {
    const char* name;
    std::string bytes;
};

// Files the editor accepts, with what its own saves would never write.
std::vector<FileCase> AcceptedFiles() {
    return {
        {"default", MissionEntry()},
        {"odd-flags-and-stale-has-block6",
         MissionEntry({10, 22, 7, 200, 255, 1, 9, 8, 7, 6, 0, 99}, [](int x, int y) { return (x + y) % 5; }) +
             MissionEntry({6, 20, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}, {{0, 6}})},
        {"cells-above-16",
         MissionEntry({14, 30, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}, [](int x, int y) { return 17 + (x * 31 + y) % 239; })},
        {"largest-and-empty-sizes", MissionEntry({15, 31, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1}, 16) +
                                        MissionEntry({0, 22, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}) +
                                        MissionEntry({10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2})},
        {"hundred-random", RandomMissions()},
    };
}

// ---- JSON

TEST(MtoolMissionsJson, ListThenPackGivesTheSameBytes) {
    for (const FileCase& c : AcceptedFiles()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir.File("M.MLX"), c.bytes);
        ProcessResult r = Mtool(dir, {"missions", "list", "M.MLX", "--json"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        WriteFile(dir.File("m.json"), r.out);
        r = Mtool(dir, {"missions", "pack", "m.json", "OUT.MLX"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(ReadFile(dir.File("OUT.MLX")), c.bytes);
    }
}

TEST(MtoolMissionsJson, OneRowOfCellsALine) {
    TempDir dir;
    WriteFile(dir.File("M.MLX"), Repeat(MissionEntry({6, 20, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}, {{6 * 19 + 2, 12}}), 100));
    const ProcessResult r = Mtool(dir, {"missions", "list", "M.MLX", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines;
    for (size_t at = 0; at < r.out.size();) {
        const size_t end = r.out.find('\n', at);
        lines.push_back(r.out.substr(at, end - at));
        at = end + 1;
    }
    // Each mission: its opening, its header on one line, "cells", 20 rows,
    // the closings of cells and of the mission.
    EXPECT_LE(lines.size(), 100u * 25 + 6);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "        [0, 0, 0, 0, 0, 0],"), 100 * 19);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "        [0, 0, 12, 0, 0, 0]"), 100);
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "      \"width\": 6, \"height\": 20, \"bombs\": 0, \"extended\": 0, \"countdown\": 0, "
                         "\"has_block6\": 0, \"single\": 0, \"double\": 0, \"triple\": 0, \"morlix\": 0, \"speed\": 1, "
                         "\"preview\": 2,"),
              100)
        << r.out.substr(0, 600);
}

TEST(MtoolMissionsJson, PackComputesAMissingHasBlock6) {
    TempDir dir;
    WriteFile(dir.File("m.json"),
              R"({"missions": [{"width": 2, "height": 1, "bombs": 0, "extended": 0, "countdown": 3, "single": 0,
                  "double": 0, "triple": 0, "morlix": 0, "speed": 1, "preview": 2, "cells": [[0, 6]]}]})");
    const ProcessResult r = Mtool(dir, {"missions", "pack", "m.json", "OUT.MLX"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "OUT.MLX: 1 mission, 14 bytes\n");
    EXPECT_EQ(ReadFile(dir.File("OUT.MLX")),
              std::string("\x02\x01\x00\x00\x03\x01\x00\x00\x00\x00\x01\x02\x00\x06", 14));
}

TEST(MtoolMissionsJson, PackRefusesWhatIsNoMissionFile) {
    const std::string header = R"("width": 2, "height": 1, "bombs": 0, "extended": 0, "countdown": 0, "has_block6": 0,
        "single": 0, "double": 0, "triple": 0, "morlix": 0, "speed": 1, "preview": 2)";
    auto one = [&](const std::string& cells) { return "{\"missions\": [{" + header + ", \"cells\": " + cells + "}]}"; };
    std::string hundredAndOne;
    for (int i = 0; i < 101; ++i) hundredAndOne += std::string(i ? ", " : "") + "{" + header + ", \"cells\": [[0, 0]]}";
    const struct {
        const char* name;
        std::string json;
        const char* words;
    } cases[] = {
        {"not-json", "{\"missions\": [", "m.json: not JSON: "},
        {"cell-above-255", one("[[0, 256]]"),
         "m.json: missions[0].cells[0][1]: 256 is not a whole number from 0 to 255"},
        {"negative-cell", one("[[-1, 0]]"), "missions[0].cells[0][0]: -1 is not a whole number"},
        {"fraction", one("[[0.5, 0]]"), "missions[0].cells[0][0]: 0.5 is not a whole number"},
        {"short-row", one("[[0]]"), "missions[0].cells[0]: 1 cell; the width is 2"},
        {"missing-row", one("[]"), "missions[0].cells: 0 rows; the height is 1"},
        {"missing-field", R"({"missions": [{"width": 1, "height": 1, "cells": [[0]]}]})",
         "missions[0]: \"bombs\" is missing"},
        {"unknown-field", one("[[0, 0]], \"colour\": 1"), "missions[0]: \"colour\" is not a field of a mission"},
        {"too-wide",
         R"({"missions": [{"width": 16, )" + header.substr(header.find("\"height\"")) + R"(, "cells": []}]})",
         "missions[0]: 16 x 1 cells, larger than the 15 x 31 the editor holds"},
        {"too-many", "{\"missions\": [" + hundredAndOne + "]}", "m.json: 101 missions; the editor holds at most 100"},
        {"no-list", R"({"valid": true})", "m.json: \"missions\" is missing"},
        {"unknown-member", R"({"missions": [], "mision": 3})", "\"mision\" is not a member of a mission list"},
        {"string-flag", one("[[0, 0]]").replace(one("").find("\"bombs\": 0") + 9, 1, "\"1\""),
         "missions[0].bombs: a JSON string is not a whole number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir.File("m.json"), c.json);
        const ProcessResult r = Mtool(dir, {"missions", "pack", "m.json", "OUT.MLX"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
        EXPECT_FALSE(ReadFile(dir.File("OUT.MLX")).has_value());
    }
}

}  // namespace
