// Missions exchanged as text: `missions list --json` and `missions pack`,
// and Tiled maps (`missions export --tiled`, `missions import --tiled`), run
// as a program. Each way there and back must give the mission file's bytes
// again, for every file the editor accepts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "formats/png_image.h"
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

// Missions of every size the grid holds and random bytes everywhere (fixed
// seed): odd flags, a has_block6 that the cells contradict, cell bytes far
// above 16.
std::string RandomMissions(int count) {
    std::mt19937 random(22);
    std::string file;
    for (int i = 0; i < count; ++i) {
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

// Files the editor accepts, with what its own saves would never write, the
// last `random` missions of random bytes.
std::vector<FileCase> AcceptedFiles(int random) {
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
        {"random", RandomMissions(random)},
    };
}

// ---- JSON

TEST(MtoolMissionsJson, ListThenPackGivesTheSameBytes) {
    for (const FileCase& c : AcceptedFiles(100)) {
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
        {"not-json", "{\"missions\": [",
         "m.json: not JSON: parse error at line 1, column 15: syntax error while parsing value"},
        {"huge-number", one("[[1e999, 0]]"), "m.json: holds a number too large to read: number overflow"},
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

// ---- Tiled

// Tile t of the block file is solid colour t + 1, tile 15 colour 3.
std::string BlockTiles() {
    std::string file;
    for (int t = 0; t < 16; ++t) {
        const int colour = t == 15 ? 3 : t + 1;
        for (int row = 0; row < 8; ++row) {
            for (int plane = 0; plane < 4; ++plane) file.push_back((colour >> plane) & 1 ? '\xFF' : '\0');
        }
    }
    return file;
}

TEST(MtoolMissionsTiled, ExportThenImportGivesTheSameBytes) {
    // Each map is synced to disk as it is written: a few missions do.
    for (const FileCase& c : AcceptedFiles(12)) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir.File("M.MLX"), c.bytes);
        WriteFile(dir.File("BLOCKS.BIN"), BlockTiles());
        ProcessResult r = Mtool(dir, {"missions", "export", "M.MLX", "--tiled", "maps"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        r = Mtool(dir, {"missions", "import", "--tiled", "maps", "OUT.MLX"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(ReadFile(dir.File("OUT.MLX")), c.bytes);
    }
}

// Python's own XML parser (expat, not the reader that import uses)
// prints what a Tiled reader would take from the map.
constexpr const char* kReadMap = R"(import sys, xml.etree.ElementTree as ET
m = ET.parse(sys.argv[1]).getroot()
a = m.attrib
print(m.tag, a['orientation'], a['renderorder'], a['width'], a['height'], a['tilewidth'], a['tileheight'],
      a['infinite'])
print(' '.join(p.get('name') + '=' + p.get('type') + ':' + p.get('value') for p in m.find('properties')))
t = m.find('tileset')
i = t.find('image')
print(t.get('firstgid'), t.get('tilewidth'), t.get('tileheight'), t.get('tilecount'), t.get('columns'),
      i.get('source'), i.get('width'), i.get('height'), i.get('trans'))
layers = m.findall('layer')
d = layers[0].find('data')
print(len(layers), layers[0].get('width'), layers[0].get('height'), d.get('encoding'), d.get('compression'))
print(','.join(v.strip() for v in d.text.split(',')))
)";

TEST(MtoolMissionsTiled, ExportIsATiledMapWithTheBlocksAsItsTileset) {
    TempDir dir;
    WriteFile(dir.File("M.MLX"),
              MissionEntry({3, 2, 1, 0, 9, 0, 1, 2, 3, 4, 5, 2}, {{0, 1}, {2, 17}, {4, 16}, {5, 6}}) + MissionEntry());
    WriteFile(dir.File("BLOCKS.BIN"), BlockTiles());
    ProcessResult r = Mtool(dir, {"missions", "export", "M.MLX", "--tiled", "maps"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "maps: 2 maps (mission_00.tmx to mission_01.tmx) and the tileset blocks.png\n");
    WriteFile(dir.File("read_map.py"), kReadMap);
    r = testsupport::RunTool(PYTHON3_PATH, dir, {"read_map.py", "maps/mission_00.tmx"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "map orthogonal right-down 3 2 8 8 0\n"
              "bombs=int:1 extended=int:0 countdown=int:9 has_block6=int:0 single=int:1 double=int:2 triple=int:3 "
              "morlix=int:4 speed=int:5 preview=int:2\n"
              "1 8 8 255 16 blocks.png 128 128 000000\n"
              "1 3 2 csv None\n"
              "1,0,17,0,16,6\n");

    // The tileset: block k is tile k - 1 (its first row), the kinds above
    // 16 the editor's unknown block; the PNG's pixels are the editor's.
    const png::IndexedImage tileset = mtool_test::ReadPicture(dir, "maps/blocks.png");
    ASSERT_EQ(tileset.width, 128u);
    ASSERT_EQ(tileset.height, 128u);
    EXPECT_EQ(std::vector<uint8_t>(tileset.rgb.begin(), tileset.rgb.begin() + 48),
              std::vector<uint8_t>(mtool_test::kEditorRgb.begin(), mtool_test::kEditorRgb.end()));
    for (int t = 0; t < 16; ++t) {
        EXPECT_EQ(tileset.pixels[3 * 128 + 8 * t + 4], t == 15 ? 3 : t + 1) << "tile " << t;
    }
    std::vector<uint8_t> unknown17, unknown255;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            unknown17.push_back(tileset.pixels[(8 + y) * 128 + x]);
            unknown255.push_back(tileset.pixels[(15 * 8 + y) * 128 + 14 * 8 + x]);
        }
    }
    EXPECT_EQ(unknown17, unknown255);
    EXPECT_NE(unknown17, std::vector<uint8_t>(64, 0));
}

// A map as Tiled may save it after an edit: attributes in another order,
// comments, an object layer and editor settings, a property without its
// type, the layer's CSV laid out otherwise, has_block6 left out.
constexpr const char* kEditedMap = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- saved by hand -->
<map tiledversion="1.10.2" version="1.10" width="2" height="2" orientation="orthogonal" tileheight="8" tilewidth="8"
     renderorder="right-down" nextlayerid="3" nextobjectid="2">
 <editorsettings><export target="x.json" format="json"/></editorsettings>
 <properties>
  <property name="speed" type="int" value="3"/>
  <property name="preview" value="1"/>
  <property name="author" value="someone &amp; co"/>
  <property name="bombs" type="int" value="1"/><property name="extended" type="int" value="0"/>
  <property name="countdown" type="int" value="250"/>
  <property name="single" type="int" value="0"/><property name="double" type="int" value="0"/>
  <property name="triple" type="int" value="0"/><property name="morlix" type="int" value="7"/>
 </properties>
 <tileset firstgid="5" source="blocks.tsx"/>
 <layer id="1" name="playfield" width="2" height="2">
  <properties><property name="locked" type="bool" value="true"/></properties>
  <data encoding="csv"><![CDATA[10, 0,
  0,
  259]]></data>
 </layer>
 <objectgroup id="2" name="notes"><object id="1" x="0" y="0"/></objectgroup>
</map>
)";

TEST(MtoolMissionsTiled, ImportTakesAMapAsTiledSavesIt) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.File("maps").c_str(), 0777), 0);
    WriteFile(dir.File("maps/mission_00.tmx"), kEditedMap);
    const ProcessResult r = Mtool(dir, {"missions", "import", "--tiled", "maps", "OUT.MLX"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "OUT.MLX: 1 mission, 16 bytes, from 1 map\n");
    // gid 10 from firstgid 5 is tile 5, block 6 (so has_block6 is 1);
    // 259 is tile 254, kind 255.
    EXPECT_EQ(ReadFile(dir.File("OUT.MLX")),
              std::string("\x02\x02\x01\x00\xFA\x01\x00\x00\x00\x07\x03\x01\x06\x00\x00\xFF", 16));
}

TEST(MtoolMissionsTiled, RefusalsNameTheMapAndWriteNothing) {
    auto edited = [](const std::string& from, const std::string& to) {
        std::string text = kEditedMap;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string data = "<![CDATA[10, 0,\n  0,\n  259]]>";
    std::string wide = kEditedMap;
    for (int i = 0; i < 2; ++i) wide.replace(wide.find("width=\"2\""), 9, "width=\"16\"");
    wide.replace(wide.find(data), data.size(), "0" + Repeat(",0", 31));
    const struct {
        const char* name;
        std::string map;
        const char* words;
    } cases[] = {
        {"not-xml", "<map><layer>", "maps/mission_01.tmx: not XML: line 1: "},
        {"not-utf-8", edited("playfield", "\xCD\xCD\xCD"),
         "maps/mission_01.tmx: not XML: line 16: bytes that are not UTF-8"},
        {"doctype", "<!DOCTYPE map [<!ENTITY a \"b\">]><map/>",
         "not XML: line 1: a document type declaration, which is not read"},
        {"latin-1", edited("encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\""),
         "not XML: line 1: the encoding ISO-8859-1; maps are read as UTF-8"},
        {"mismatched-tags", edited("</layer>", "</data>"), "not XML: line 21: the end tag does not match <layer>"},
        {"base64", edited("encoding=\"csv\">" + data, "encoding=\"base64\" compression=\"zlib\">eJw="),
         "maps/mission_01.tmx: the layer's data is base64 compressed; save the map with the tile layer format CSV"},
        {"flipped", edited(data, "2147483658,0,0,5"), "maps/mission_01.tmx: cell (0, 0) is flipped or turned"},
        {"past-the-tileset", edited(data, "260,0,0,5"),
         "maps/mission_01.tmx: cell (0, 0) is tile 260, not one of the block tiles 5 to 259"},
        {"below-the-tileset", edited(data, "4,0,0,5"), "cell (0, 0) is tile 4, not one of the block tiles 5 to 259"},
        {"too-few-cells", edited(data, "5,0,0"), "the layer's data holds 3 cells; the map has 4"},
        {"too-wide", wide, "the map is 16 x 2 tiles, larger than the 15 x 31 the editor holds"},
        {"property-out-of-range", edited("value=\"250\"", "value=\"256\""),
         "property \"countdown\" is \"256\", not a whole number from 0 to 255"},
        {"property-missing", edited("<property name=\"speed\" type=\"int\" value=\"3\"/>", ""),
         "the map has no property \"speed\""},
        {"isometric", edited("orthogonal", "isometric"), "the map is not orthogonal"},
        {"16-pixel-tiles", edited("tilewidth=\"8\"", "tilewidth=\"16\""),
         "its tiles are 16 x 8 pixels; a mission's are 8 x 8"},
        {"two-layers", edited("<objectgroup", "<layer id=\"3\" width=\"2\" height=\"2\"/><objectgroup"),
         "the map has more than one tile layer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_EQ(::mkdir(dir.File("maps").c_str(), 0777), 0);
        WriteFile(dir.File("maps/mission_00.tmx"), kEditedMap);
        WriteFile(dir.File("maps/mission_01.tmx"), c.map);
        const ProcessResult r = Mtool(dir, {"missions", "import", "--tiled", "maps", "OUT.MLX"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("mission_01.tmx"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(ReadFile(dir.File("OUT.MLX")));
    }
}

TEST(MtoolMissionsTiled, TheMapsOfAFolderAreNumberedWithoutGaps) {
    TempDir dir;
    WriteFile(dir.File("BLOCKS.BIN"), BlockTiles());
    WriteFile(dir.File("THREE.MLX"), Repeat(MissionEntry(), 3));
    WriteFile(dir.File("TWO.MLX"), Repeat(MissionEntry(), 2));
    ASSERT_EQ(Mtool(dir, {"missions", "export", "THREE.MLX", "--tiled", "maps"}).exitCode, 0);

    // Maps of a longer set left in the folder would come back with these.
    ProcessResult r = Mtool(dir, {"missions", "export", "TWO.MLX", "--tiled", "maps"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err,
              "mtool: maps/mission_02.tmx: is left from another export, and the file has 2 missions; remove it or "
              "choose another folder\n");

    ASSERT_EQ(::unlink(dir.File("maps/mission_01.tmx").c_str()), 0);
    r = Mtool(dir, {"missions", "import", "--tiled", "maps", "OUT.MLX"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "mtool: maps/mission_02.tmx: follows a gap: mission_01.tmx is missing\n");
    EXPECT_FALSE(ReadFile(dir.File("OUT.MLX")));

    ASSERT_EQ(::mkdir(dir.File("empty").c_str(), 0777), 0);
    r = Mtool(dir, {"missions", "import", "--tiled", "empty", "OUT.MLX"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "mtool: empty: holds no mission_00.tmx; nothing to import\n");

    // A file of another kind where a map goes is replaced only with --force.
    ASSERT_EQ(::mkdir(dir.File("other").c_str(), 0777), 0);
    WriteFile(dir.File("other/mission_00.tmx"), "notes");
    r = Mtool(dir, {"missions", "export", "TWO.MLX", "--tiled", "other"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err,
              "mtool: other/mission_00.tmx: exists and is not a Tiled map; not replaced (--force replaces it)\n");
    EXPECT_EQ(ReadFile(dir.File("other/mission_00.tmx")), "notes");
    EXPECT_FALSE(ReadFile(dir.File("other/blocks.png")));
    EXPECT_EQ(Mtool(dir, {"missions", "export", "TWO.MLX", "--tiled", "other", "--force"}).exitCode, 0);

    // A file the editor refuses is not exported.
    WriteFile(dir.File("CUT.MLX"), MissionEntry().substr(0, 100));
    r = Mtool(dir, {"missions", "export", "CUT.MLX", "--tiled", "cut"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "mtool: CUT.MLX: the file ends inside mission 0; the editor stops with run-time error 100; nothing "
              "exported\n");
    EXPECT_FALSE(ReadFile(dir.File("cut/mission_00.tmx")));
}

}  // namespace
