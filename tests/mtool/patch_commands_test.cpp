// mtool patch info, check and apply run as a program: their verdicts agree
// with QUORVELT's, their states and exit codes, and apply's all-or-nothing
// output.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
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
#include "tests/support/wait.h"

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
    EXPECT_EQ(
        info,
        json::parse(
            R"({"format": "qvp", "version": 1, "chunks": [{"offset": 1, "length": 1}, {"offset": 50, "length": 3}],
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
    // Neither, but the patch (one chunk, bytes 4 to 41) makes each the
    // modified file: QUORVELT stopped after its first block, and a file
    // that differs only in bytes the chunk writes.
    std::string half = "the modif" + original.substr(9);
    std::string overwritten = "the ????????????????????????????.";
    PatchPair() {
        WriteFile(dir.File("orig.bin"), original, 0444);  // inputs may be read-only
        WriteFile(dir.File("mod.bin"), modified);
        WriteFile(dir.File("other.bin"), "something else");
        WriteFile(dir.File("half.bin"), half);
        WriteFile(dir.File("overwritten.bin"), overwritten);
        EXPECT_EQ(Mtool({"patch", "create", "orig.bin", "mod.bin", "p.qvp"}).exitCode, 0);
        EXPECT_EQ(Mtool({"patch", "create", "--no-sums", "orig.bin", "mod.bin", "nosums.qvp"}).exitCode, 0);
    }
};

TEST(MtoolPatchCheck, NamesTheStateOfTheBinaryFileAndWhatItWouldBecome) {
    PatchPair s;
    auto sum = [](const std::string& bytes) { return json({{"size", bytes.size()}, {"crc32", CrcHex(bytes)}}); };
    const std::string other = "something else";
    const std::string quorveltOverOther = "some" + s.modified.substr(4);
    struct Case {
        const char* binary;
        const std::string& bytes;
        const char* patch;
        const char* state;
        int exit;
        const std::string& result;
    } cases[] = {
        {"orig.bin", s.original, "p.qvp", "original", 0, s.modified},
        {"mod.bin", s.modified, "p.qvp", "patched", 1, s.modified},
        {"half.bin", s.half, "p.qvp", "completes", 0, s.modified},
        {"overwritten.bin", s.overwritten, "p.qvp", "completes", 0, s.modified},
        {"other.bin", other, "p.qvp", "mismatch", 1, quorveltOverOther},
        {"other.bin", other, "nosums.qvp", "unknown", 0, quorveltOverOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.binary + std::string(" ") + c.patch);
        json check = s.Json({"patch", "check", "--json", c.binary, c.patch}, c.exit);
        EXPECT_EQ(check["valid"], true);
        EXPECT_EQ(check["problem"], nullptr);
        EXPECT_EQ(check["state"], c.state);
        EXPECT_EQ(check["result"], sum(c.result));
        // The file the patch was made for, and the one found.
        EXPECT_EQ(check["expected"], std::string(c.patch) == "p.qvp" ? sum(s.original) : json(nullptr));
        EXPECT_EQ(check["found"], sum(c.bytes));
    }
    ProcessResult mismatch = s.Mtool({"patch", "check", "other.bin", "p.qvp"});
    EXPECT_EQ(mismatch.err, "mtool: other.bin: not the file this patch was made for: expected 33 bytes, CRC-32 " +
                                CrcHex(s.original) + ", found 14 bytes, CRC-32 " + CrcHex(other) + "\n");
    EXPECT_NE(mismatch.out.find("result: 42 bytes, CRC-32 " + CrcHex(quorveltOverOther) +
                                ", not the modified file (42 bytes, CRC-32 " + CrcHex(s.modified) + ")\n"),
              std::string::npos)
        << mismatch.out;
    ProcessResult completes = s.Mtool({"patch", "check", "half.bin", "p.qvp"});
    EXPECT_EQ(completes.exitCode, 0);
    EXPECT_EQ(completes.err, "mtool: half.bin: not the original (33 bytes, CRC-32 " + CrcHex(s.half) +
                                 "), but the patch completes it: the result equals the modified file (42 bytes, "
                                 "CRC-32 " +
                                 CrcHex(s.modified) + ")\n");
    EXPECT_NE(
        completes.out.find("half.bin: completes (33 bytes, CRC-32 " + CrcHex(s.half) + ")\nresult: 42 bytes, CRC-32 " +
                           CrcHex(s.modified) + ", equal to the modified file\n"),
        std::string::npos)
        << completes.out;
    EXPECT_EQ(ReadFile(s.dir.File("orig.bin")), s.original);  // check never writes
    EXPECT_EQ(ReadFile(s.dir.File("half.bin")), s.half);

    WriteFile(s.dir.File("bad.qvp"), PatchHeaderBytes(300));
    json bad = s.Json({"patch", "check", "--json", "orig.bin", "bad.qvp"}, 1);
    EXPECT_EQ(
        bad, json::parse(R"({"format": "qvp", "valid": false, "problem": "newer-version", "state": null, "result": null,
        "expected": null, "found": null})"));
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

    // --force writes what QUORVELT would make of any input, and says
    // whether that is the modified file.
    ProcessResult forced = s.Mtool({"patch", "apply", "--force", "other.bin", "p.qvp", "forced.bin"});
    EXPECT_EQ(forced.exitCode, 0);
    WriteFile(s.dir.File("quorvelt.bin"), "something else");
    ASSERT_EQ(testsupport::RunTool(QUORVELT_PATH, s.dir, {"quorvelt.bin", "p.qvp"}).exitCode, 0);
    const std::string quorvelt = ReadFile(s.dir.File("quorvelt.bin")).value();
    EXPECT_EQ(ReadFile(s.dir.File("forced.bin")), quorvelt);
    EXPECT_EQ(forced.out, "forced.bin: 42 bytes, CRC-32 " + CrcHex(quorvelt) +
                              ", not the modified file (42 bytes, CRC-32 " + CrcHex(s.modified) + ")\n");
    ProcessResult again = s.Mtool({"patch", "apply", "--force", "mod.bin", "p.qvp", "again.bin"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, "again.bin: 42 bytes, CRC-32 " + CrcHex(s.modified) + ", equal to the modified file\n");
}

// A file the patch completes (left half-patched, or differing only in bytes
// the patch writes) is written without --force, and apply says that the
// result is the modified file.
TEST(MtoolPatchApply, CompletesAHalfPatchedFileWithoutForce) {
    PatchPair s;
    for (const char* binary : {"half.bin", "overwritten.bin"}) {
        SCOPED_TRACE(binary);
        ProcessResult r = s.Mtool({"patch", "apply", binary, "p.qvp", "out.bin"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(ReadFile(s.dir.File("out.bin")), s.modified);
        EXPECT_EQ(r.out, "out.bin: 42 bytes, CRC-32 " + CrcHex(s.modified) + ", equal to the modified file\n");
        EXPECT_NE(r.err.find("but the patch completes it: the result equals the modified file"), std::string::npos)
            << r.err;
        std::remove(s.dir.File("out.bin").c_str());
    }
    EXPECT_EQ(ReadFile(s.dir.File("half.bin")), s.half);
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

// apply writes a regular OUTFILE piece by piece (the binary file's
// stretches copied by the kernel) and check sums a regular BINFILE on
// several threads, joining the result's CRC-32 from its pieces; a stream
// (standard output) takes the result block by block. All three must give
// QUORVELT's bytes and sums for chunks at the start, at the end, across the
// edges of the stretches summed apart (256 KiB) and of apply's blocks
// (128 KiB), beyond the end, and over one another.
struct PiecesCase {
    std::string name;
    size_t binarySize;
    std::string chunks;  // the patch behind its header
};

void PrintTo(const PiecesCase& c, std::ostream* out) { *out << c.name; }

std::vector<PiecesCase> PiecesCases() {
    constexpr int32_t kSize = 3 << 20;  // 12 stretches: the sums run on several threads
    const std::string one(1, 'A');
    return {
        {"first byte", kSize, ChunkBytes(0, one)},
        {"last byte", kSize, ChunkBytes(kSize - 1, one)},
        {"across stretches and blocks", kSize,
         ChunkBytes((1 << 18) - 3, "edge") + ChunkBytes((1 << 17) - 1, "ab") + ChunkBytes(3 << 18, "x")},
        {"a long chunk over several stretches", kSize, ChunkBytes(100, std::string(600000, 'L'))},
        {"grows past the end", kSize, ChunkBytes(kSize - 2, "tail-grows")},
        {"padding, then data", kSize, ChunkBytes(kSize + 70000, "far")},
        {"a chunk of no bytes grows it", kSize, ChunkHeaderBytes(kSize + 5000, 0)},
        {"a later, shorter chunk inside an earlier one", kSize,
         ChunkBytes(1000, std::string(300000, 'e')) + ChunkBytes(262140, "later") + ChunkBytes(1000, "first")},
        {"an earlier, longer chunk over a later one", kSize,
         ChunkBytes(5000, "short") + ChunkBytes(4000, std::string(9000, 'w'))},
        {"an empty binary file", 0, ChunkBytes(10, "ten")},
        {"no chunks", kSize, ""},
    };
}

class MtoolPatchPieces : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(MtoolPatchPieces, ApplyAndCheckGiveQuorveltsBytesAndSums) {
    const PiecesCase& c = GetParam();
    Sandbox s;
    std::string binary(c.binarySize, '\0');
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>((i * 2654435761u) >> 13);
    WriteFile(s.dir.File("in.bin"), binary);
    WriteFile(s.dir.File("q.bin"), binary);
    WriteFile(s.dir.File("p.qvp"), PatchHeaderBytes() + c.chunks);
    ASSERT_EQ(testsupport::RunTool(QUORVELT_PATH, s.dir, {"q.bin", "p.qvp"}).exitCode, 0);
    const std::string expected = ReadFile(s.dir.File("q.bin")).value();

    ProcessResult applied = s.Mtool({"patch", "apply", "in.bin", "p.qvp", "out.bin"});
    ASSERT_EQ(applied.exitCode, 0) << applied.err;
    EXPECT_TRUE(ReadFile(s.dir.File("out.bin")) == expected);
    EXPECT_EQ(applied.out, "out.bin: " + std::to_string(expected.size()) + " bytes, CRC-32 " + CrcHex(expected) + "\n");
    ProcessResult streamed = s.Mtool({"patch", "apply", "in.bin", "p.qvp", "-"});
    ASSERT_EQ(streamed.exitCode, 0) << streamed.err;
    EXPECT_TRUE(streamed.out == expected);

    json check = s.Json({"patch", "check", "--json", "in.bin", "p.qvp"}, 0);
    EXPECT_EQ(check["found"], json({{"size", binary.size()}, {"crc32", CrcHex(binary)}}));
    EXPECT_EQ(check["result"], json({{"size", expected.size()}, {"crc32", CrcHex(expected)}}));
    EXPECT_TRUE(ReadFile(s.dir.File("in.bin")) == binary);
}

INSTANTIATE_TEST_SUITE_P(Chunks, MtoolPatchPieces, ::testing::ValuesIn(PiecesCases()),
                         [](const ::testing::TestParamInfo<PiecesCase>& info) {
                             std::string name;
                             for (char ch : info.param.name)
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// ---- QUORVELT's lock

// Holds a lock on `name` as a QUORVELT run (exclusive) or a reader
// (shared) would, until Release.
struct HeldLock {
    int fd;
    HeldLock(const std::string& name, int kind) : fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC)) {
        EXPECT_GE(fd, 0) << name;
        EXPECT_EQ(::flock(fd, kind | LOCK_NB), 0) << name;
    }
    ~HeldLock() { Release(); }
    void Release() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// Waits until the started program sleeps in flock; a program that ends
// first never will.
void WaitUntilItWaitsForTheLock(const testsupport::RunningProcess& child) {
    testsupport::WaitFor(
        child.program + " to wait for the lock",
        [&](std::string& seen) {
            seen = testsupport::EndingSoFar(child);
            if (!seen.empty()) throw testsupport::NeverComing(seen);
            return testsupport::WaitsIn(child.pid, SYS_flock);
        },
        10000);
}

ino_t InodeOf(const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::stat(name.c_str(), &st), 0) << name;
    return st.st_ino;
}

// While QUORVELT patches BINFILE (its exclusive lock) check and apply wait
// for it, and apply waits while QUORVELT patches or anyone reads an
// existing OUTFILE, saying so in QUORVELT's words; an OUTFILE waited for is
// neither renamed over nor changed until the lock goes. Readers of BINFILE
// (shared locks) are no reason to wait. apply once renamed over a file that
// QUORVELT was padding, so that QUORVELT's work went into the removed file.
TEST(MtoolPatchLocks, CheckAndApplyWaitForQuorveltsLockWithItsLine) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* locked;
        int kind;
        bool waits;
    };
    const Case cases[] = {
        {"apply, BINFILE being patched", {"apply", "orig.bin", "p.qvp", "out.bin"}, "orig.bin", LOCK_EX, true},
        {"apply, OUTFILE being patched", {"apply", "orig.bin", "p.qvp", "out.bin"}, "out.bin", LOCK_EX, true},
        {"apply, OUTFILE being read", {"apply", "orig.bin", "p.qvp", "out.bin"}, "out.bin", LOCK_SH, true},
        {"check, BINFILE being patched", {"check", "orig.bin", "p.qvp"}, "orig.bin", LOCK_EX, true},
        {"apply, BINFILE being read", {"apply", "orig.bin", "p.qvp", "out.bin"}, "orig.bin", LOCK_SH, false},
    };
    PatchPair s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(s.dir.File("out.bin"), "old output");
        const ino_t outInode = InodeOf(s.dir.File("out.bin"));
        HeldLock lock(s.dir.File(c.locked), c.kind);
        testsupport::ProcessOptions o;
        o.program = MTOOL_PATH;
        o.args = {"patch"};
        o.args.insert(o.args.end(), c.args.begin(), c.args.end());
        o.cwd = s.dir.path();
        testsupport::RunningProcess child = testsupport::StartProcess(o);
        if (c.waits) {
            WaitUntilItWaitsForTheLock(child);
            EXPECT_EQ(ReadFile(s.dir.File("out.bin")), "old output");
            EXPECT_EQ(InodeOf(s.dir.File("out.bin")), outInode);
            lock.Release();
        }
        const ProcessResult r = testsupport::FinishProcess(child);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::string line =
            std::string("mtool: Waiting for ") + c.locked + ", which another program is patching.\n";
        EXPECT_EQ(r.err, c.waits ? line : "");
        if (c.args[0] == "apply") {
            EXPECT_EQ(ReadFile(s.dir.File("out.bin")), s.modified);
        }
    }
}

// A QUORVELT run that starts while apply writes a new OUTFILE waits, and
// then patches the new file under the name, not the old one apply has
// replaced (which no name leads to any more: its work would be lost). apply
// holds its lock while it reads BINFILE, a FIFO that the test fills only
// once QUORVELT waits.
TEST(MtoolPatchLocks, AQuorveltRunThatWaitsForApplyPatchesTheNewFile) {
    PatchPair s;
    ASSERT_EQ(::mkfifo(s.dir.File("orig.fifo").c_str(), 0644), 0);
    WriteFile(s.dir.File("out.bin"), "old output");
    WriteFile(s.dir.File("tail.qvp"), PatchHeaderBytes() + ChunkBytes(40, "MORE!"));
    testsupport::ProcessOptions apply;
    apply.program = MTOOL_PATH;
    apply.args = {"patch", "apply", "--force", "orig.fifo", "p.qvp", "out.bin"};
    apply.cwd = s.dir.path();
    testsupport::RunningProcess mtool = testsupport::StartProcess(apply);
    // apply holds the lock once it opens the FIFO.
    int fifo = -1;
    testsupport::WaitFor(
        "mtool to open the FIFO",
        [&](std::string& seen) {
            seen = testsupport::EndingSoFar(mtool);
            if (!seen.empty()) throw testsupport::NeverComing(seen);
            fifo = ::open(s.dir.File("orig.fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return fifo >= 0;
        },
        10000);
    testsupport::ProcessOptions patch;
    patch.program = QUORVELT_PATH;
    patch.args = {"out.bin", "tail.qvp"};
    patch.cwd = s.dir.path();
    testsupport::RunningProcess quorvelt = testsupport::StartProcess(patch);
    WaitUntilItWaitsForTheLock(quorvelt);
    ASSERT_EQ(::write(fifo, s.original.data(), s.original.size()), static_cast<ssize_t>(s.original.size()));
    ::close(fifo);
    const ProcessResult applied = testsupport::FinishProcess(mtool);
    const ProcessResult patched = testsupport::FinishProcess(quorvelt);
    EXPECT_EQ(applied.exitCode, 0) << applied.err;
    EXPECT_EQ(patched.exitCode, 0) << patched.out;
    EXPECT_EQ(patched.out.rfind("Waiting for out.bin, which another program is patching.\r\n", 0), 0u) << patched.out;
    EXPECT_EQ(ReadFile(s.dir.File("out.bin")), s.modified.substr(0, 40) + "MORE!");
}

}  // namespace
