// mtool patch info, check and apply run as a program: their verdicts agree
// with QUORVELT's, their states and exit codes, and apply's all-or-nothing
// output.
#include <sys/stat.h>
#include <zlib.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/patch_builder.h"
#include "tests/support/run_process.h"

namespace {

using nlohmann::json;
using testsupport::ChunkBytes;
using testsupport::ChunkHeaderBytes;
using testsupport::PatchHeaderBytes;
using testsupport::ProcessResult;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

struct Sandbox {
    TempDir dir;
    ProcessResult Mtool(std::vector<std::string> args) {
        return testsupport::RunTool(MTOOL_PATH, dir, std::move(args));
    }
    json Json(std::vector<std::string> args, int expectedExit) {
        ProcessResult r = Mtool(std::move(args));
        EXPECT_EQ(r.exitCode, expectedExit) << r.err;
        return json::parse(r.out);
    }
};

std::string CrcHex(const std::string& s) {
    char text[9];
    std::snprintf(text, sizeof text, "%08lX",
                  crc32(0L, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
    return text;
}

// Each kind of patch, as mtool patch info sees it and as QUORVELT ends on
// it; one test per kind.
struct InfoCase {
    std::string name, patch;
    const char* problem;  // nullptr: valid
    int quorveltExit;
    size_t chunks;
    bool versionKnown;
};

void PrintTo(const InfoCase& c, std::ostream* out) { *out << c.name; }

std::vector<InfoCase> InfoCases() {
    const std::string h = PatchHeaderBytes();
    return {
        {"header only", h, nullptr, 0, 0, true},
        {"two chunks, reserved bytes set",
         PatchHeaderBytes(1, "QUORVELT", 'r') + ChunkBytes(4, "ab") + ChunkHeaderBytes(100, 0, "BIN_", 'x'), nullptr, 0,
         2, true},
        {"version 256", PatchHeaderBytes(256) + ChunkBytes(0, "x"), nullptr, 0, 1, true},
        {"negative version", PatchHeaderBytes(-5), nullptr, 0, 0, true},
        {"negative length", h + ChunkHeaderBytes(3, -7) + ChunkBytes(0, "z"), nullptr, 0, 2, true},
        {"magic in lower case", PatchHeaderBytes(1, "quorvelt"), "not-a-patch", 3, 0, false},
        {"version 257", PatchHeaderBytes(257), "newer-version", 4, 0, true},
        {"unknown tag", h + ChunkBytes(0, "ok") + ChunkHeaderBytes(0, 1, "BIN "), "unknown-chunk", 5, 1, true},
        {"negative offset", h + ChunkHeaderBytes(-1, 1) + "x", "offset-out-of-range", 6, 0, true},
        {"header cut short", h.substr(0, 20), "truncated", 100, 0, false},
        {"chunk header cut short", h + ChunkBytes(0, "ok") + "BIN_", "truncated", 100, 1, true},
        {"data cut short", h + ChunkHeaderBytes(0, 10) + "12345", "truncated", 100, 0, true},
    };
}

class MtoolPatchInfoVerdict : public ::testing::TestWithParam<InfoCase> {};

TEST_P(MtoolPatchInfoVerdict, IsQuorveltsForThisKindOfPatch) {
    const InfoCase& c = GetParam();
    Sandbox s;
    WriteFile(s.dir.File("p.qvp"), c.patch);
    json info = s.Json({"patch", "info", "--json", "p.qvp"}, c.problem ? 1 : 0);
    EXPECT_EQ(info["valid"], c.problem == nullptr);
    EXPECT_EQ(info["problem"], c.problem ? json(c.problem) : json(nullptr));
    EXPECT_EQ(info["chunks"].size(), c.chunks);
    EXPECT_EQ(info["version"].is_null(), !c.versionKnown);
    EXPECT_TRUE(info["original"].is_null());

    WriteFile(s.dir.File("bin.dat"), "0123456789");
    EXPECT_EQ(testsupport::RunTool(QUORVELT_PATH, s.dir, {"bin.dat", "p.qvp"}).exitCode, c.quorveltExit);

    ProcessResult text = s.Mtool({"patch", "info", "p.qvp"});
    EXPECT_EQ(text.exitCode, c.problem ? 1 : 0);
    if (c.problem) {
        EXPECT_EQ(text.err.rfind("mtool: p.qvp: invalid patch: ", 0), 0u) << text.err;
        EXPECT_NE(text.err.find("(QUORVELT would stop with exit " + std::to_string(c.quorveltExit) + ")"),
                  std::string::npos)
            << text.err;
    } else {
        EXPECT_EQ(text.err, "");
    }
}

// Each test is named after its case: "two chunks, reserved bytes set" gives
// two_chunks_reserved_bytes_set.
INSTANTIATE_TEST_SUITE_P(Patches, MtoolPatchInfoVerdict, ::testing::ValuesIn(InfoCases()),
                         [](const ::testing::TestParamInfo<InfoCase>& info) {
                             std::string name;
                             for (char ch : info.param.name) {
                                 if (std::isalnum(static_cast<unsigned char>(ch))) {
                                     name += ch;
                                 } else if (!name.empty() && name.back() != '_') {
                                     name += '_';
                                 }
                             }
                             return name;
                         });

TEST(MtoolPatchInfo, ListsTheChunksAndTheSums) {
    Sandbox s;
    WriteFile(s.dir.File("a"), "0123456789");
    WriteFile(s.dir.File("b"), "0X23456789" + std::string(40, '\0') + "END");
    ASSERT_EQ(s.Mtool({"patch", "create", "a", "b", "p.qvp"}).exitCode, 0);
    json info = s.Json({"patch", "info", "--json", "p.qvp"}, 0);
    EXPECT_EQ(info, json::parse(R"({"version": 1, "chunks": [{"offset": 1, "length": 1}, {"offset": 50, "length": 3}],
        "data_bytes": 4, "original": {"size": 10, "crc32": ")" +
                                CrcHex("0123456789") + R"("}, "modified": {"size": 53, "crc32": ")" +
                                CrcHex(ReadFile(s.dir.File("b")).value()) + R"("}, "valid": true, "problem": null})"));
    ProcessResult text = s.Mtool({"patch", "info", "p.qvp"});
    EXPECT_NE(text.out.find("  offset 0x00000032  length 3  0x00000032-0x00000034\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("original: 10 bytes, CRC-32 " + CrcHex("0123456789") + "\n"), std::string::npos);
}

struct PatchPair : Sandbox {
    std::string original = "the original file, 33 bytes long.";
    std::string modified = "the modified file, 33 bytes long, and more";
    PatchPair() {
        WriteFile(dir.File("orig.bin"), original, 0444);  // inputs may be read-only
        WriteFile(dir.File("mod.bin"), modified);
        WriteFile(dir.File("other.bin"), "something else");
        EXPECT_EQ(Mtool({"patch", "create", "orig.bin", "mod.bin", "p.qvp"}).exitCode, 0);
        EXPECT_EQ(Mtool({"patch", "create", "--no-sums", "orig.bin", "mod.bin", "nosums.qvp"}).exitCode, 0);
    }
};

TEST(MtoolPatchCheck, NamesTheStateOfTheBinaryFileAndWhatItWouldBecome) {
    PatchPair s;
    struct Case {
        const char* binary;
        const char* patch;
        const char* state;
        int exit;
    } cases[] = {
        {"orig.bin", "p.qvp", "original", 0},
        {"mod.bin", "p.qvp", "patched", 1},
        {"other.bin", "p.qvp", "mismatch", 1},
        {"other.bin", "nosums.qvp", "unknown", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.binary + std::string(" ") + c.patch);
        json check = s.Json({"patch", "check", "--json", c.binary, c.patch}, c.exit);
        EXPECT_EQ(check["valid"], true);
        EXPECT_EQ(check["problem"], nullptr);
        EXPECT_EQ(check["state"], c.state);
        if (std::string(c.binary) == "orig.bin") {
            EXPECT_EQ(check["result"], json({{"size", s.modified.size()}, {"crc32", CrcHex(s.modified)}}));
        }
    }
    ProcessResult mismatch = s.Mtool({"patch", "check", "other.bin", "p.qvp"});
    EXPECT_EQ(mismatch.err, "mtool: other.bin: not the file this patch was made for: expected 33 bytes, CRC-32 " +
                                CrcHex(s.original) + ", found 14 bytes, CRC-32 " + CrcHex("something else") + "\n");
    EXPECT_EQ(ReadFile(s.dir.File("orig.bin")), s.original);  // check never writes

    WriteFile(s.dir.File("bad.qvp"), PatchHeaderBytes(300));
    json bad = s.Json({"patch", "check", "--json", "orig.bin", "bad.qvp"}, 1);
    EXPECT_EQ(bad, json::parse(R"({"valid": false, "problem": "newer-version", "state": null, "result": null})"));
}

TEST(MtoolPatchApply, WritesTheResultAndNeverTouchesTheBinaryFile) {
    PatchPair s;
    ProcessResult r = s.Mtool({"patch", "apply", "orig.bin", "p.qvp", "out.bin"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(s.dir.File("out.bin")), s.modified);
    EXPECT_EQ(ReadFile(s.dir.File("orig.bin")), s.original);

    // Refusals leave no output and an old output as it was.
    WriteFile(s.dir.File("bad.qvp"), PatchHeaderBytes() + ChunkHeaderBytes(0, 100) + "cut");
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string err;
    } refusals[] = {
        {{"mod.bin", "p.qvp", "kept.bin"},
         1,
         "mtool: mod.bin: already patched: it equals the modified file (42 bytes, CRC-32 " + CrcHex(s.modified) +
             ")\nmtool: kept.bin: not written (--force writes it anyway)\n"},
        {{"orig.bin", "bad.qvp", "kept.bin"},
         1,
         "mtool: bad.qvp: invalid patch: ends inside chunk 1 (at byte 32) (QUORVELT would stop with exit 100)\n"},
        {{"orig.bin", "p.qvp", "orig.bin"},
         2,
         "mtool: orig.bin: is one of the input files; give the output a name of its own\n"},
        {{"missing.bin", "p.qvp", "kept.bin"}, 2, "mtool: missing.bin: No such file or directory\n"},
        {{"orig.bin", "p.qvp", "no/such/dir/out.bin"}, 2, "mtool: no/such/dir/out.bin: No such file or directory\n"},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
        WriteFile(s.dir.File("kept.bin"), "old output");
        std::vector<std::string> args = {"patch", "apply"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProcessResult refused = s.Mtool(args);
        EXPECT_EQ(refused.exitCode, c.exit);
        EXPECT_EQ(refused.err, c.err);
        EXPECT_EQ(ReadFile(s.dir.File("kept.bin")), "old output");
        EXPECT_EQ(ReadFile(s.dir.File("orig.bin")), s.original);
    }

    // --force writes what QUORVELT would make of any input.
    ProcessResult forced = s.Mtool({"patch", "apply", "--force", "other.bin", "p.qvp", "forced.bin"});
    EXPECT_EQ(forced.exitCode, 0);
    WriteFile(s.dir.File("quorvelt.bin"), "something else");
    ASSERT_EQ(testsupport::RunTool(QUORVELT_PATH, s.dir, {"quorvelt.bin", "p.qvp"}).exitCode, 0);
    EXPECT_EQ(ReadFile(s.dir.File("forced.bin")), ReadFile(s.dir.File("quorvelt.bin")));
}

TEST(MtoolPatchApply, LaysOverlappingAndUnorderedChunksAsQuorveltDoes) {
    Sandbox s;
    const std::string patch = PatchHeaderBytes() + ChunkBytes(90000, "far") + ChunkBytes(5, "AAAAAAAAAA") +
                              ChunkBytes(8, "bb") + ChunkHeaderBytes(200000, 0) + ChunkBytes(0, "") +
                              ChunkBytes(70000, std::string(30000, 'w')) + ChunkBytes(89999, "XY");
    WriteFile(s.dir.File("p.qvp"), patch);
    WriteFile(s.dir.File("in.bin"), std::string(100, 'i'));
    ASSERT_EQ(s.Mtool({"patch", "apply", "in.bin", "p.qvp", "out.bin"}).exitCode, 0);
    WriteFile(s.dir.File("q.bin"), std::string(100, 'i'));
    ASSERT_EQ(testsupport::RunTool(QUORVELT_PATH, s.dir, {"q.bin", "p.qvp"}).exitCode, 0);
    std::string expected = ReadFile(s.dir.File("q.bin")).value();
    EXPECT_EQ(expected.size(), 200000u);
    EXPECT_EQ(ReadFile(s.dir.File("out.bin")), expected);
    json check = s.Json({"patch", "check", "--json", "in.bin", "p.qvp"}, 0);
    EXPECT_EQ(check["state"], "unknown");
    EXPECT_EQ(check["result"], json({{"size", 200000}, {"crc32", CrcHex(expected)}}));
}

}  // namespace
