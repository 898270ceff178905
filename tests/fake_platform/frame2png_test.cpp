// The frame2png tool: a recorded frame and DAC palette become a PNG picture
// that gives the frame's indexes and the palette's colours back.
#include <gtest/gtest.h>

#include <unistd.h>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/png_image.h"
#include "tests/support/run_process.h"

namespace {

namespace fs = std::filesystem;

std::span<const uint8_t> Bytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

std::array<uint8_t, 768> TestDac() {
    std::array<uint8_t, 768> dac{};
    for (size_t i = 0; i < dac.size(); ++i) dac[i] = static_cast<uint8_t>((i * 5) % 64);
    return dac;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteBytes(const fs::path& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class Frame2PngTest : public ::testing::Test {
  protected:
    // Runs the tool with the arguments; returns the exit code and keeps its
    // standard error.
    int Run(const std::vector<std::string>& args) {
        testsupport::ProcessOptions options;
        options.program = FRAME2PNG_PATH;
        options.args = args;
        const testsupport::ProcessResult result = testsupport::RunProcess(options);
        stderr_ = result.err;
        return result.exited ? result.exitCode : -1;
    }
    std::string Path(const char* name) const { return dir_.File(name); }
    const std::string& Stderr() const { return stderr_; }

    testsupport::TempDir dir_;
    std::string stderr_;
};

TEST_F(Frame2PngTest, WritesTheFrameThroughThePalette) {
    std::vector<uint8_t> frame(64000);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 3);
    const std::array<uint8_t, 768> dac = TestDac();
    WriteBytes(Path("frame.bin"), frame);
    WriteBytes(Path("palette.bin"), dac);

    ASSERT_EQ(Run({Path("frame.bin"), Path("palette.bin"), Path("out.png"), "2"}), 0) << Stderr();
    const std::string out = ReadText(Path("out.png"));
    const png::ReadResult p = png::DecodeIndexed(Bytes(out));
    ASSERT_EQ(p.status, png::ReadStatus::kOk) << p.problem;
    ASSERT_EQ(p.image.width, 640u);
    ASSERT_EQ(p.image.height, 400u);
    EXPECT_EQ(p.image.bitDepth, 8);
    int mismatches = 0;
    for (uint32_t y = 0; y < 400; ++y) {
        for (uint32_t x = 0; x < 640; ++x) mismatches += p.image.pixels[y * 640 + x] != frame[(y / 2) * 320 + x / 2];
    }
    EXPECT_EQ(mismatches, 0);
    // Each level v as (v << 2) | (v >> 4): 63 -> 255, 32 -> 130, 1 -> 4.
    ASSERT_EQ(p.image.rgb.size(), 768u);
    for (size_t i = 0; i < 768; ++i) ASSERT_EQ(p.image.rgb[i], (dac[i] << 2) | (dac[i] >> 4)) << i;

    ASSERT_EQ(Run({Path("frame.bin"), Path("palette.bin"), Path("one.png")}), 0) << Stderr();
    const std::string one = ReadText(Path("one.png"));
    EXPECT_EQ(png::DecodeIndexed(Bytes(one)).image.width, 320u) << "scale 1 by default";
}

TEST_F(Frame2PngTest, RefusesBadInput) {
    WriteBytes(Path("frame.bin"), std::vector<uint8_t>(64000));
    WriteBytes(Path("short.bin"), std::vector<uint8_t>(63999));
    WriteBytes(Path("long.bin"), std::vector<uint8_t>(64001));
    WriteBytes(Path("palette.bin"), std::vector<uint8_t>(768));
    const std::vector<std::string> good = {Path("frame.bin"), Path("palette.bin"), Path("out.png")};
    auto with = [&good](std::vector<std::string> more) {
        more.insert(more.begin(), good.begin(), good.end());
        return more;
    };
    const struct {
        std::vector<std::string> args;
        int code;
        std::string message;
    } cases[] = {
        {{}, 2, "usage: frame2png FRAME.bin PALETTE.bin OUT.png [SCALE]\n"},
        {with({"2", "extra"}), 2, "usage: frame2png FRAME.bin PALETTE.bin OUT.png [SCALE]\n"},
        {with({"0"}), 1, "frame2png: SCALE must be a number from 1 to 16\n"},
        {with({"17"}), 1, "frame2png: SCALE must be a number from 1 to 16\n"},
        {with({"2x"}), 1, "frame2png: SCALE must be a number from 1 to 16\n"},
        {{Path("short.bin"), Path("palette.bin"), Path("out.png")},
         1,
         "frame2png: " + Path("short.bin") + " is not 64000 bytes long\n"},
        {{Path("long.bin"), Path("palette.bin"), Path("out.png")},
         1,
         "frame2png: " + Path("long.bin") + " is not 64000 bytes long\n"},
        {{Path("frame.bin"), Path("frame.bin"), Path("out.png")},
         1,
         "frame2png: " + Path("frame.bin") + " is not 768 bytes long\n"},
        {{Path("none.bin"), Path("palette.bin"), Path("out.png")},
         1,
         "frame2png: cannot open " + Path("none.bin") + ": No such file or directory\n"},
        {{Path("frame.bin"), Path("palette.bin"), Path("no/out.png")},
         1,
         "frame2png: cannot create " + Path("no/out.png") + ": No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string("no arguments") : c.args.back());
        EXPECT_EQ(Run(c.args), c.code);
        EXPECT_EQ(Stderr(), c.message);
        EXPECT_FALSE(fs::exists(Path("out.png")));
    }
}

}  // namespace
