// mtool patch create: every patch, applied by QUORVELT to a copy of the
// original, gives the modified file, and is as small as the format allows.
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "formats/patch_format.h"
#include "mtool/io.h"
#include "mtool/patch_create.h"
#include "mtool/patch_read.h"
#include "mtool/report.h"
#include "tests/support/patch_builder.h"
#include "tests/support/run_process.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// The smallest patch, found another way than the tool's: a search over
// every byte with two states, "no chunk covers the previous byte" and "a
// chunk covers it". A chunk costs 32 bytes of header and one byte per byte
// it covers. Bytes that must be covered: those that differ from the
// original, and non-zero bytes past its end. A file that must grow must end
// inside a chunk, or get a chunk of length 0 at its end.
int64_t SmallestPatch(const std::string& original, const std::string& modified) {
    constexpr int64_t kHeader = 32, kNone = INT64_MAX / 4;
    int64_t closed = 0, open = kNone;
    for (size_t j = 0; j < modified.size(); ++j) {
        bool must = j < original.size() ? original[j] != modified[j] : modified[j] != 0;
        int64_t nextOpen = std::min(open, closed + kHeader) + 1;
        int64_t nextClosed = must ? kNone : std::min(closed, open);
        open = nextOpen;
        closed = nextClosed;
    }
    bool grows = modified.size() > original.size();
    return kHeader + std::min(open, closed + (grows ? kHeader : 0));
}

struct Pair {
    std::string name;
    std::string original;
    std::string modified;
};

std::string RandomBytes(std::mt19937& rng, size_t n, int zeroPercent) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<int>(rng() % 100) < zeroPercent ? '\0' : static_cast<char>(1 + rng() % 255);
    return s;
}

// Random pairs of every shape: edits in place of every spacing, growth with
// and without zero runs, identical files, empty files.
std::vector<Pair> RandomPairs() {
    std::mt19937 rng(20261230);
    std::vector<Pair> pairs;
    pairs.push_back({"both empty", "", ""});
    pairs.push_back({"empty to zeros", "", std::string(100, '\0')});
    pairs.push_back({"empty to data", "", "data"});
    pairs.push_back({"identical", "same bytes", "same bytes"});
    pairs.push_back({"zeros past the end, 31", "abc", "abcX" + std::string(31, '\0')});
    pairs.push_back({"zeros past the end, 32", "abc", "abcX" + std::string(32, '\0')});
    pairs.push_back({"gap of 31", std::string(100, 'a'), "X" + std::string(31, 'a') + "Y" + std::string(67, 'a')});
    pairs.push_back({"gap of 32", std::string(100, 'a'), "X" + std::string(32, 'a') + "Y" + std::string(66, 'a')});
    for (int i = 0; i < 150; ++i) {
        size_t n = rng() % 3000;
        std::string original = RandomBytes(rng, n, static_cast<int>(rng() % 60));
        std::string modified = original;
        int edits = static_cast<int>(rng() % 12);
        for (int e = 0; e < edits && !modified.empty(); ++e) {
            size_t at = rng() % modified.size();
            size_t len = std::min<size_t>(1 + rng() % 70, modified.size() - at);
            for (size_t k = at; k < at + len; ++k) {
                if (rng() % 4 != 0) modified[k] = static_cast<char>(rng());
            }
        }
        switch (rng() % 4) {
            case 0:
                break;  // the same size
            case 1:
                modified += RandomBytes(rng, rng() % 200, 50);  // growth with scattered zeros
                break;
            case 2:  // growth: data, a zero run, data, zeros at the end
                modified += RandomBytes(rng, rng() % 10, 0) + std::string(rng() % 80, '\0') +
                            RandomBytes(rng, rng() % 10, 0) + std::string(rng() % 80, '\0');
                break;
            case 3:
                modified += std::string(rng() % 100, '\0');  // grows by zeros alone
                break;
        }
        pairs.push_back({"random " + std::to_string(i), original, modified});
    }
    return pairs;
}

uint32_t Crc(const std::string& s) {
    return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// The pairs are tried in kGroups groups, one test each, so that no one test
// runs long; group g takes every kGroups-th pair from pair g on.
constexpr size_t kGroups = 10;

class MtoolPatchCreatePairs : public ::testing::TestWithParam<size_t> {};

TEST_P(MtoolPatchCreatePairs, QuorveltTurnsTheOriginalIntoTheModifiedFileWithTheSmallestPatch) {
    TempDir dir;
    const std::vector<Pair> pairs = RandomPairs();
    for (size_t i = GetParam(); i < pairs.size(); i += kGroups) {
        const Pair& p = pairs[i];
        SCOPED_TRACE(p.name);
        WriteFile(dir.File("original"), p.original);
        WriteFile(dir.File("modified"), p.modified);
        mtool::CreateResult made = mtool::CreatePatch({dir.File("original"), dir.File("modified"), dir.File("p.qvp")});
        std::string patch = ReadFile(dir.File("p.qvp")).value();
        EXPECT_EQ(static_cast<int64_t>(patch.size()), SmallestPatch(p.original, p.modified));
        EXPECT_EQ(made.patchBytes, static_cast<int64_t>(patch.size()));

        WriteFile(dir.File("bin.dat"), p.original);
        testsupport::ProcessResult r = testsupport::RunTool(QUORVELT_PATH, dir, {"bin.dat", "p.qvp"});
        ASSERT_EQ(r.exitCode, 0) << r.out;
        ASSERT_EQ(ReadFile(dir.File("bin.dat")), p.modified);

        // The sums name both files, and check predicts what QUORVELT made.
        mtool::InputFile patchIn(dir.File("p.qvp"));
        mtool::PatchReport report = mtool::ReadPatch(patchIn);
        ASSERT_TRUE(report.valid());
        ASSERT_TRUE(report.sums.has_value());
        EXPECT_EQ(report.sums->original,
                  (patchfile::FileSum{static_cast<uint32_t>(p.original.size()), Crc(p.original)}));
        EXPECT_EQ(report.sums->modified,
                  (patchfile::FileSum{static_cast<uint32_t>(p.modified.size()), Crc(p.modified)}));
        mtool::InputFile original(dir.File("original"));
        mtool::LayOverResult lay = mtool::LayOver(original, patchIn, report);
        EXPECT_EQ(lay.resultSize, static_cast<int64_t>(p.modified.size()));
        EXPECT_EQ(lay.result.crc32, Crc(p.modified));
    }
}

INSTANTIATE_TEST_SUITE_P(Groups, MtoolPatchCreatePairs, ::testing::Range(size_t{0}, kGroups));

TEST(MtoolPatchCreate, FilesLargerThanOneBlockGiveTheSameChunksAsAPipeWould) {
    // Changes on both sides of every block boundary, and a chunk carried
    // over a boundary: read ahead by the workers and read in turn (through
    // a pipe) must agree byte for byte.
    TempDir dir;
    std::mt19937 rng(7);
    std::string original = RandomBytes(rng, 5 * 65536 + 100, 10);
    std::string modified = original;
    for (size_t b = 1; b <= 5; ++b) {
        for (size_t at : {b * 65536 - 40, b * 65536 - 1, b * 65536, b * 65536 + 20}) modified[at] ^= 0x5A;
    }
    modified += std::string(70000, '\0') + "end" + std::string(10, '\0');
    WriteFile(dir.File("original"), original);
    WriteFile(dir.File("modified"), modified);
    mtool::CreatePatch({dir.File("original"), dir.File("modified"), dir.File("files.qvp")});

    testsupport::ProcessOptions o;
    o.program = "/bin/bash";
    o.args = {"-c", std::string("'") + MTOOL_PATH + "' patch create <(cat original) <(cat modified) pipes.qvp"};
    o.cwd = dir.path();
    ASSERT_EQ(testsupport::RunProcess(o).exitCode, 0);
    std::string patch = ReadFile(dir.File("files.qvp")).value();
    EXPECT_EQ(ReadFile(dir.File("pipes.qvp")), patch);
    EXPECT_EQ(static_cast<int64_t>(patch.size()), SmallestPatch(original, modified));

    WriteFile(dir.File("bin.dat"), original);
    ASSERT_EQ(testsupport::RunTool(QUORVELT_PATH, dir, {"bin.dat", "files.qvp"}).exitCode, 0);
    EXPECT_EQ(ReadFile(dir.File("bin.dat")), modified);
}

TEST(MtoolPatchCreate, WritesTheSumsIntoTheReservedBytesOrZerosWithNoSums) {
    TempDir dir;
    WriteFile(dir.File("a"), "abc");
    WriteFile(dir.File("b"), "abd");
    mtool::CreatePatch({dir.File("a"), dir.File("b"), dir.File("sums.qvp")});
    mtool::CreatePatch({dir.File("a"), dir.File("b"), dir.File("plain.qvp"), false});
    const std::string chunk = testsupport::ChunkBytes(2, "d");
    EXPECT_EQ(ReadFile(dir.File("sums.qvp")), std::string("QUORVELT\1\0\0\0SUMS"
                                                          "\3\0\0\0\xC2\x41\x24\x35"
                                                          "\3\0\0\0\x61\xD4\x40\xAB",
                                                          32) +
                                                  chunk);
    EXPECT_EQ(ReadFile(dir.File("plain.qvp")), testsupport::PatchHeaderBytes() + chunk);
}

TEST(MtoolPatchCreate, RefusesWhatThePatchCannotExpressAndWritesNoPatch) {
    TempDir dir;
    WriteFile(dir.File("long"), "0123456789");
    WriteFile(dir.File("short"), "01234");
    WriteFile(dir.File("kept.qvp"), "old patch");
    try {
        mtool::CreatePatch({dir.File("long"), dir.File("short"), dir.File("kept.qvp")});
        ADD_FAILURE() << "a shorter MODIFIED was accepted";
    } catch (const mtool::Trouble& t) {
        EXPECT_EQ(t.file, dir.File("short"));
        EXPECT_EQ(std::string(t.what()),
                  "5 bytes, shorter than " + dir.File("long") + " (10 bytes); QUORVELT never shortens a file");
    }
    EXPECT_EQ(ReadFile(dir.File("kept.qvp")), "old patch");
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 3u);  // no temporary file left behind
}

TEST(MtoolPatchCreate, AChangePastTheFormatsReachIsRefused) {
    // Sparse files, so that 2 GiB cost no disk: 2 GiB of zeros, and the same
    // with a byte at 2^31, which needs an offset QUORVELT cannot take. Equal
    // bytes are compared a page at a time, the quickest way through them; in
    // memory, where there is such a folder, reading the holes is quick too.
    TempDir dir(testsupport::FolderUse::kFiles, testsupport::MemoryFolder());
    const int64_t at = int64_t{1} << 31;
    WriteFile(dir.File("a"), "");
    WriteFile(dir.File("b"), "");
    ASSERT_EQ(::truncate(dir.File("a").c_str(), at), 0);
    ASSERT_EQ(::truncate(dir.File("b").c_str(), at + 1), 0);
    {
        std::FILE* f = std::fopen(dir.File("b").c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, static_cast<long>(at), SEEK_SET);
        std::fputc('X', f);
        std::fclose(f);
    }
    try {
        mtool::CreatePatch({dir.File("a"), dir.File("b"), dir.File("p.qvp"), false});
        ADD_FAILURE() << "accepted";
    } catch (const mtool::Trouble& t) {
        EXPECT_EQ(std::string(t.what()),
                  "needs a chunk at byte 2147483648, beyond the patch format's reach (offsets up to 2147483647)");
    }
    EXPECT_FALSE(ReadFile(dir.File("p.qvp")).has_value());
}

// What the sizes refuse is refused before a byte is read, and the message
// names the sizes: a file above the 4294967295 bytes that the sums can
// describe (sparse files of 4 GiB; both files were once read to the end
// first), and a MODIFIED shorter than ORIGINAL, also through pipes, where
// ORIGINAL's size is known only as far as it was read. Identical files give
// the 32-byte patch, with a note.
TEST(MtoolPatchCreate, SizesAreCheckedBeforeAByteIsReadAndNamed) {
    TempDir dir;
    const int64_t big = (int64_t{1} << 32) + 1;
    for (const auto& [name, size] : {std::pair{"big", big}, std::pair{"bigger", big + 1}}) {
        WriteFile(dir.File(name), "");
        ASSERT_EQ(::truncate(dir.File(name).c_str(), size), 0);
    }
    WriteFile(dir.File("small"), "abc");
    WriteFile(dir.File("long"), "0123456789");
    WriteFile(dir.File("short"), "01234");
    WriteFile(dir.File("block"), std::string(70000, 'b'));
    WriteFile(dir.File("same"), "same bytes");
    WriteFile(dir.File("copy"), "same bytes");
    const std::string sums =
        "more than the checksums can describe (at most 4294967295 bytes); --no-sums leaves them out";
    struct Case {
        std::string args;  // for the shell, run in `dir`
        int exit;
        std::string err;
    };
    const Case cases[] = {
        {"small big p.qvp", 2, "mtool: big: 4294967297 bytes, " + sums},
        {"big bigger p.qvp", 2, "mtool: big: 4294967297 bytes, " + sums},
        {"big small p.qvp", 2,
         "mtool: small: 3 bytes, shorter than big (4294967297 bytes); QUORVELT never shortens a file"},
        {"long short p.qvp", 2, "mtool: short: 5 bytes, shorter than long (10 bytes); QUORVELT never shortens a file"},
        {"/dev/fd/3 /dev/fd/4 p.qvp 3<long 4< <(cat short)", 2,
         "mtool: /dev/fd/4: 5 bytes, shorter than /dev/fd/3 (10 bytes); QUORVELT never shortens a file"},
        {"<(cat block) <(cat short) p.qvp", 2, "(at least 65536 bytes); QUORVELT never shortens a file"},
        {"same copy p.qvp", 0, "mtool: copy: identical to same; the patch holds no chunk, only its 32-byte header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        testsupport::ProcessOptions o;
        o.program = "/bin/bash";
        o.args = {"-c", std::string("'") + MTOOL_PATH + "' patch create " + c.args};
        o.cwd = dir.path();
        const testsupport::ProcessResult r = testsupport::RunProcess(o);
        EXPECT_EQ(r.exitCode, c.exit);
        EXPECT_NE(r.err.find(c.err + "\n"), std::string::npos) << r.err;
        if (c.exit == 0) {
            EXPECT_EQ(ReadFile(dir.File("p.qvp")).value_or("").size(), 32u);
        } else {
            EXPECT_FALSE(ReadFile(dir.File("p.qvp")).has_value());
        }
        std::remove(dir.File("p.qvp").c_str());
    }
}

}  // namespace
