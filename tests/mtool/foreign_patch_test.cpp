// mtool patch on IPS and BPS patches, run as a program. Every patch read
// here is written out byte by byte from the formats' published layouts (IPS
// records big-endian, BPS numbers and actions, its CRC-32s computed by
// zlib), never made by mtool's writers; the patches mtool writes are
// applied by QUORVELT itself or read back by these literal-tested readers.
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/patch_builder.h"
#include "tests/support/run_process.h"

namespace {

using nlohmann::json;
using testsupport::ProcessResult;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

struct Sandbox {
    TempDir dir;
    ProcessResult Mtool(std::vector<std::string> args) {
        return testsupport::RunTool(MTOOL_PATH, dir, std::move(args));
    }
    void Put(const std::string& name, const std::string& bytes) { WriteFile(dir.File(name), bytes); }
    std::string Get(const std::string& name) { return ReadFile(dir.File(name)).value_or("<missing>"); }
    bool Has(const std::string& name) { return ReadFile(dir.File(name)).has_value(); }
};

uint32_t Crc(const std::string& s) {
    return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

std::string CrcHex(const std::string& s) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", Crc(s));
    return text;
}

std::string Le32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
    return s;
}

// A BPS patch: "BPS1", the header numbers and actions as given (literal
// bytes), then the three CRC-32s.
std::string Bps(const std::string& body, const std::string& source, const std::string& target) {
    std::string p = "BPS1" + body + Le32(Crc(source)) + Le32(Crc(target));
    return p + Le32(Crc(p));
}

// source "ABCD" to target "ABqrCDqr", one action of each kind:
//   84 88 80         source size 4, target size 8, no metadata
//   84               SourceRead 2            "AB"
//   85 'q' 'r'       TargetRead 2            "qr"
//   86 84            SourceCopy 2, +2        "CD" (source pointer 2 -> 4)
//   87 84            TargetCopy 2, +2        "qr" (target pointer 2 -> 4)
const std::string kFourBody = std::string("\x84\x88\x80", 3) + "\x84" + "\x85qr" + "\x86\x84" + "\x87\x84";
const std::string kFour = Bps(kFourBody, "ABCD", "ABqrCDqr");

// From an empty source, 200 bytes "q": TargetRead 1, then a TargetCopy of
// 199 bytes at +0 that reads its own output. Two-byte numbers: 200 is
// 48 80, 198 << 2 | 3 = 795 is 1B 85. Metadata "<m/>".
std::string QRun() { return std::string(200, 'q'); }
const std::string kRun =
    Bps(std::string("\x80\x48\x80\x84", 4) + "<m/>" + "\x81q" + std::string("\x1B\x85\x80", 3), "", QRun());

// IPS: a data record of 3 bytes at 2, an RLE record of 4 'Z' at 16.
const std::string kIps = std::string("PATCH") + std::string("\x00\x00\x02\x00\x03", 5) + "abc" +
                         std::string("\x00\x00\x10\x00\x00\x00\x04", 7) + "Z" + "EOF";
// IPS: one byte 'x' at 1, then cut to 3 bytes.
const std::string kIpsCut =
    std::string("PATCH") + std::string("\x00\x00\x01\x00\x01", 5) + "x" + "EOF" + std::string("\x00\x00\x03", 3);

struct InfoCase {
    std::string name, patch;
    const char* format;
    const char* problem;  // nullptr: valid
    size_t steps;         // records or actions read
};

void PrintTo(const InfoCase& c, std::ostream* out) { *out << c.name; }

std::vector<InfoCase> InfoCases() {
    std::string badCrc = kFour;
    badCrc.back() = static_cast<char>(badCrc.back() ^ 1);
    return {
        {"ips records and rle", kIps, "ips", nullptr, 2},
        {"ips truncation", kIpsCut, "ips", nullptr, 1},
        {"ips empty", "PATCHEOF", "ips", nullptr, 0},
        {"ips record cut short", std::string("PATCH\x00\x00\x02\x00\x05", 10) + "ab", "ips", "truncated", 0},
        {"ips rle cut short", std::string("PATCH\x00\x00\x02\x00\x00\x00", 11), "ips", "truncated", 0},
        {"ips without eof", std::string("PATCH\x00\x00\x02\x00\x01", 10) + "a", "ips", "truncated", 1},
        {"ips bytes behind eof", "PATCHEOF\x01\x02", "ips", "trailing-bytes", 0},
        {"bps all four actions", kFour, "bps", nullptr, 4},
        {"bps overlapping target copy", kRun, "bps", nullptr, 2},
        {"bps patch checksum", badCrc, "bps", "patch-checksum", 0},
        {"bps too short", "BPS1\x80\x80", "bps", "truncated", 0},
        {"bps source read past the source", Bps(std::string("\x81\x82\x80\x84", 4), "A", "AB"), "bps", "out-of-range",
         0},
        {"bps target copy ahead of the output", Bps(std::string("\x80\x82\x80\x81q\x83\x82", 7), "", "qq"), "bps",
         "out-of-range", 1},
        {"bps source copy before the start", Bps(std::string("\x81\x81\x80\x82\x83", 5), "A", "A"), "bps",
         "out-of-range", 0},
        {"bps actions short of the target", Bps(std::string("\x80\x83\x80\x85qq", 6), "", "qqq"), "bps",
         "size-mismatch", 1},
        {"bps target read past the end", Bps(std::string("\x80\x83\x80\x89q", 5), "", "qqq"), "bps", "truncated", 0},
        {"bps number too long", Bps(std::string(10, '\x00') + "\x80", "", ""), "bps", "bad-number", 0},
    };
}

class MtoolForeignInfo : public ::testing::TestWithParam<InfoCase> {};

TEST_P(MtoolForeignInfo, GivesTheFormatAndTheProblem) {
    const InfoCase& c = GetParam();
    Sandbox s;
    s.Put("p", c.patch);
    ProcessResult r = s.Mtool({"patch", "info", "--json", "p"});
    EXPECT_EQ(r.exitCode, c.problem ? 1 : 0) << r.err;
    json j = json::parse(r.out);
    EXPECT_EQ(j["format"], c.format);
    EXPECT_EQ(j["valid"], c.problem == nullptr);
    EXPECT_EQ(j["problem"], c.problem ? json(c.problem) : json(nullptr));
    if (c.problem) {
        EXPECT_NE(r.err.find("invalid"), std::string::npos) << r.err;
    }
    if (std::string(c.format) == "ips") {
        EXPECT_EQ(j["records"].size(), c.steps);
    } else if (!c.problem) {
        const json& a = j["actions"];
        EXPECT_EQ(a["source_read"].get<size_t>() + a["target_read"].get<size_t>() + a["source_copy"].get<size_t>() +
                      a["target_copy"].get<size_t>(),
                  c.steps);
    }
}

INSTANTIATE_TEST_SUITE_P(Patches, MtoolForeignInfo, ::testing::ValuesIn(InfoCases()), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return n;
});

TEST(MtoolForeignInfo, DescribesRecordsActionsAndSums) {
    Sandbox s;
    s.Put("p.ips", kIps);
    s.Put("p.bps", kFour);
    s.Put("run.bps", kRun);
    json ips = json::parse(s.Mtool({"patch", "info", "--json", "p.ips"}).out);
    EXPECT_EQ(ips["records"], json::parse(R"([{"offset": 2, "length": 3, "rle": false},
                                             {"offset": 16, "length": 4, "rle": true}])"));
    EXPECT_EQ(ips["data_bytes"], 7);
    EXPECT_EQ(ips["original"], nullptr);
    json bps = json::parse(s.Mtool({"patch", "info", "--json", "p.bps"}).out);
    EXPECT_EQ(bps["actions"], json::parse(R"({"source_read": 1, "target_read": 1, "source_copy": 1,
                                             "target_copy": 1})"));
    EXPECT_EQ(bps["original"], json::parse(R"({"size": 4, "crc32": ")" + CrcHex("ABCD") + R"("})"));
    EXPECT_EQ(bps["modified"], json::parse(R"({"size": 8, "crc32": ")" + CrcHex("ABqrCDqr") + R"("})"));
    EXPECT_EQ(json::parse(s.Mtool({"patch", "info", "--json", "run.bps"}).out)["metadata"], "<m/>");
    ProcessResult text = s.Mtool({"patch", "info", "p.ips"});
    EXPECT_NE(text.out.find("IPS patch"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("RLE of 90"), std::string::npos) << text.out;
    // A line each, as the web patch page shows them too.
    EXPECT_NE(
        text.out.find("\n  offset 0x00000010  length 4  0x00000010-0x00000013, RLE of 90\nsums: none\nvalid: yes\n"),
        std::string::npos)
        << text.out;
}

// check's state and apply's result for each kind of BINFILE.
struct ApplyCase {
    std::string name, patch, binary;
    const char* state;
    std::string result;  // what apply writes (with --force where the state needs it)
};

TEST(MtoolForeignApply, StatesAndResultsFollowEachFormat) {
    const ApplyCase cases[] = {
        {"bps on its source", kFour, "ABCD", "original", "ABqrCDqr"},
        {"bps on its target", kFour, "ABqrCDqr", "patched", "ABqrCDqqr"},
        {"bps on another file", kFour, "ABCE", "mismatch", "ABqrCEqr"},
        {"bps the result is the target all the same", kRun, "hello", "completes", QRun()},
        {"ips grows with zeros", kIps, "0123", "unknown", std::string("01abc") + std::string(11, '\0') + "ZZZZ"},
        {"ips over a longer file", kIps, std::string(24, '.'), "unknown", "..abc..........." + std::string("ZZZZ....")},
        {"ips on a file that holds its bytes", kIps, "..abc...........ZZZZ", "patched", "..abc...........ZZZZ"},
        {"ips truncation", kIpsCut, "abcdef", "unknown", "axc"},
        {"ips rle of count 0 past the end grows nothing", std::string("PATCH\x00\x01\x00\x00\x00\x00\x00x", 13) + "EOF",
         "ab", "patched", "ab"},
        {"ips truncation past the end", kIpsCut, "a", "unknown", "ax"},
    };
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox s;
        s.Put("p", c.patch);
        s.Put("bin", c.binary);
        ProcessResult check = s.Mtool({"patch", "check", "--json", "bin", "p"});
        json j = json::parse(check.out);
        EXPECT_EQ(j["state"], c.state);
        const bool fits = std::string(c.state) != "patched" && std::string(c.state) != "mismatch";
        EXPECT_EQ(check.exitCode, fits ? 0 : 1) << check.err;
        ProcessResult apply = s.Mtool({"patch", "apply", "bin", "p", "out"});
        EXPECT_EQ(apply.exitCode, fits ? 0 : 1) << apply.err;
        if (fits) {
            EXPECT_EQ(s.Get("out"), c.result);
        } else {
            EXPECT_FALSE(s.Has("out"));
            if (std::string(c.state) == "mismatch") {
                EXPECT_NE(apply.err.find("not the file this patch was made for"), std::string::npos) << apply.err;
            }
            if (c.name == "bps on its target") continue;  // the target read again is no use
            ASSERT_EQ(s.Mtool({"patch", "apply", "--force", "bin", "p", "out"}).exitCode, 0);
            EXPECT_EQ(s.Get("out"), c.result);
        }
        EXPECT_EQ(s.Get("bin"), c.binary);
    }
}

TEST(MtoolForeignApply, RefusesAnInvalidPatchAndWritesNothing) {
    Sandbox s;
    std::string bad = kFour;
    bad[6] = '\x99';  // a header byte changed: the patch's checksum no longer holds
    s.Put("p", bad);
    s.Put("bin", "ABCD");
    ProcessResult r = s.Mtool({"patch", "apply", "--force", "bin", "p", "out"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("invalid BPS patch: damaged"), std::string::npos) << r.err;
    EXPECT_FALSE(s.Has("out"));
}

// The pseudo-random pair of files the writers are tried on, with runs,
// insertions and a moved block.
std::string Noise(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    for (char& c : s) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    return s;
}

TEST(MtoolForeignCreate, EachFormatByExtensionOrFormatGivesTheModifiedFile) {
    const std::string a = Noise(20000, 1);
    std::string b = a.substr(0, 3000) + "inserted text" + a.substr(3000, 9000) + std::string(500, '\xFF') +
                    a.substr(1000, 2000) + a.substr(15000) + Noise(1000, 2);
    b[50] = 'x';
    const std::string shorter = a.substr(0, 12000);
    struct Case {
        std::vector<std::string> args;
        std::string modified;
        const char* magic;
    };
    const Case cases[] = {
        {{"b", "p.ips"}, b, "PATCH"},          {{"b", "p.bps"}, b, "BPS1"},
        {{"b", "p.BPS"}, b, "BPS1"},           {{"b", "p.bin", "--format", "ips"}, b, "PATCH"},
        {{"b", "p.qvp"}, b, "QUORVELT"},       {{"short", "p.ips"}, shorter, "PATCH"},
        {{"short", "p.bps"}, shorter, "BPS1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " from " + c.args[0]);
        Sandbox s;
        s.Put("a", a);
        s.Put("b", b);
        s.Put("short", shorter);
        std::vector<std::string> args = {"patch", "create", "a"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProcessResult r = s.Mtool(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(s.Get(c.args[1]).substr(0, std::string(c.magic).size()), c.magic);
        ASSERT_EQ(s.Mtool({"patch", "apply", "a", c.args[1], "out"}).exitCode, 0);
        EXPECT_EQ(s.Get("out"), c.modified);
    }
    // BPS's copies: the 1014 new bytes (13 inserted, 1000 at the end, one
    // changed) and a few dozen bytes of actions; the rest is copied.
    Sandbox s;
    s.Put("a", a);
    s.Put("b", b);
    ASSERT_EQ(s.Mtool({"patch", "create", "a", "b", "p.bps"}).exitCode, 0);
    EXPECT_LT(s.Get("p.bps").size(), 1014u + 80u);
    EXPECT_EQ(s.Mtool({"patch", "create", "--no-sums", "a", "b", "q.bps"}).exitCode, 2);
}

// A sparse file of `size` bytes of zeros with `bytes` at `at`.
void Sparse(const std::string& path, off_t size, off_t at, const std::string& bytes) {
    WriteFile(path, "");
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
    FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, at, SEEK_SET);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

TEST(MtoolForeignCreate, IpsAvoidsTheEofOffsetAndStopsAtItsReach) {
    Sandbox s;
    // A change at 0x454F46 and at 0x454F46 + 65535: no record may begin at
    // the offset that reads "EOF".
    Sparse(s.dir.File("a"), 0x460000, 0, "");
    Sparse(s.dir.File("b"), 0x460000, 0x454F46, std::string(65536 + 40, '\x07'));
    ASSERT_EQ(s.Mtool({"patch", "create", "a", "b", "p.ips"}).exitCode, 0);
    json j = json::parse(s.Mtool({"patch", "info", "--json", "p.ips"}).out);
    for (const json& r : j["records"]) EXPECT_NE(r["offset"], 0x454F46) << r;
    ASSERT_EQ(s.Mtool({"patch", "apply", "a", "p.ips", "out"}).exitCode, 0);
    EXPECT_TRUE(s.Get("out") == s.Get("b"));

    Sparse(s.dir.File("c"), (16 << 20) + 10, 0, "");
    Sparse(s.dir.File("d"), (16 << 20) + 10, (16 << 20) + 2, "x");
    ProcessResult far = s.Mtool({"patch", "create", "c", "d", "far.ips"});
    EXPECT_EQ(far.exitCode, 2);
    EXPECT_NE(far.err.find("beyond IPS's reach"), std::string::npos) << far.err;
    EXPECT_FALSE(s.Has("far.ips"));
}

TEST(MtoolPatchConvert, BetweenTheThreeFormats) {
    Sandbox s;
    s.Put("four.bps", kFour);
    s.Put("p.ips", kIps);
    s.Put("cut.ips", kIpsCut);
    s.Put("abcd", "ABCD");
    s.Put("other", "ABCE");
    s.Put("bin", "0123");

    // IPS to QUORVELT needs no original: QUORVELT itself applies the result.
    ASSERT_EQ(s.Mtool({"patch", "convert", "p.ips", "p.qvp"}).exitCode, 0);
    testsupport::CopyFile(s.dir.File("bin"), s.dir.File("q.bin"), 0644);
    ASSERT_EQ(testsupport::RunTool(QUORVELT_PATH, s.dir, {"q.bin", "p.qvp"}).exitCode, 0);
    EXPECT_EQ(s.Get("q.bin"), std::string("01abc") + std::string(11, '\0') + "ZZZZ");

    // The same format in and out: the same bytes.
    ASSERT_EQ(s.Mtool({"patch", "convert", "p.qvp", "copy.qvp"}).exitCode, 0);
    EXPECT_EQ(s.Get("copy.qvp"), s.Get("p.qvp"));

    // And back to IPS, the same result again.
    ASSERT_EQ(s.Mtool({"patch", "convert", "p.qvp", "again.ips"}).exitCode, 0);
    ASSERT_EQ(s.Mtool({"patch", "apply", "bin", "again.ips", "out"}).exitCode, 0);
    EXPECT_EQ(s.Get("out"), s.Get("q.bin"));

    // BPS to QUORVELT through the original; QUORVELT gives the target.
    ASSERT_EQ(s.Mtool({"patch", "convert", "--original", "abcd", "four.bps", "four.qvp"}).exitCode, 0);
    testsupport::CopyFile(s.dir.File("abcd"), s.dir.File("q2.bin"), 0644);
    ASSERT_EQ(testsupport::RunTool(QUORVELT_PATH, s.dir, {"q2.bin", "four.qvp"}).exitCode, 0);
    EXPECT_EQ(s.Get("q2.bin"), "ABqrCDqr");

    // QUORVELT to BPS: the BPS patch's own sums say which file it is for.
    ASSERT_EQ(s.Mtool({"patch", "convert", "--original", "abcd", "four.qvp", "back.bps"}).exitCode, 0);
    json check = json::parse(s.Mtool({"patch", "check", "--json", "other", "back.bps"}).out);
    EXPECT_EQ(check["expected"], json::parse(R"({"size": 4, "crc32": ")" + CrcHex("ABCD") + R"("})"));
    ASSERT_EQ(s.Mtool({"patch", "apply", "abcd", "back.bps", "out2"}).exitCode, 0);
    EXPECT_EQ(s.Get("out2"), "ABqrCDqr");

    // Refused, with the reason: no original where BPS needs it, a shortened
    // file for QUORVELT, an original the BPS patch was not made for.
    struct Refusal {
        std::vector<std::string> args;
        int exit;
        const char* words;
    };
    const Refusal refusals[] = {
        {{"four.bps", "x.ips"}, 2, "needs the original"},
        {{"p.ips", "x.bps"}, 2, "needs the original"},
        {{"cut.ips", "x.qvp"}, 2, "cannot shorten a file"},
        {{"--original", "abcd", "cut.ips", "x.qvp"}, 2, "cannot shorten a file"},
        {{"--original", "other", "four.bps", "x.ips"}, 1, "not the file this patch was made for"},
    };
    for (const Refusal& r : refusals) {
        std::vector<std::string> args = {"patch", "convert"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        ProcessResult run = s.Mtool(args);
        EXPECT_EQ(run.exitCode, r.exit) << run.err;
        EXPECT_NE(run.err.find(r.words), std::string::npos) << run.err;
        EXPECT_FALSE(s.Has(r.args.back()));
    }
    ASSERT_EQ(s.Mtool({"patch", "convert", "--force", "--original", "other", "four.bps", "forced.ips"}).exitCode, 0);
    ASSERT_EQ(s.Mtool({"patch", "apply", "other", "forced.ips", "out3"}).exitCode, 0);
    EXPECT_EQ(s.Get("out3"), "ABqrCEqr");
}

}  // namespace
