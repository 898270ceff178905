// The PNG writer and the frame2png tool: checksums, the chunk layout, and
// the pixels read back out of the stored deflate stream.
#include <gtest/gtest.h>

#include <unistd.h>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/frame2png/png_writer.h"
#include "tests/support/run_process.h"

namespace {

namespace fs = std::filesystem;

std::span<const uint8_t> Bytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

TEST(PngChecksumTest, KnownValues) {
    EXPECT_EQ(png::Crc32(Bytes("")), 0u);
    EXPECT_EQ(png::Crc32(Bytes("123456789")), 0xCBF43926u);
    EXPECT_EQ(png::Crc32(Bytes("56789"), png::Crc32(Bytes("1234"))), 0xCBF43926u) << "continued";
    EXPECT_EQ(png::Adler32(Bytes("")), 1u);
    EXPECT_EQ(png::Adler32(Bytes("Wikipedia")), 0x11E60398u);
    EXPECT_EQ(png::Adler32(Bytes("pedia"), png::Adler32(Bytes("Wiki"))), 0x11E60398u) << "continued";
}

TEST(PngChecksumTest, AdlerStaysExactOverLongRuns) {
    const std::vector<uint8_t> data(100000, 0xFF);
    uint32_t a = 1;
    uint32_t b = 0;
    for (uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    EXPECT_EQ(png::Adler32(data), (b << 16) | a);
}

struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
};

// Splits a PNG file into chunks, checking the signature and every CRC.
std::vector<Chunk> ReadChunks(const std::vector<uint8_t>& file) {
    const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), file.begin()));
    std::vector<Chunk> chunks;
    size_t at = 8;
    while (at + 12 <= file.size()) {
        const uint32_t length = Be32(file, at);
        EXPECT_LE(at + 12 + length, file.size());
        if (at + 12 + length > file.size()) break;
        const std::span<const uint8_t> typed(file.data() + at + 4, length + 4);
        EXPECT_EQ(png::Crc32(typed), Be32(file, at + 8 + length));
        chunks.push_back({std::string(file.begin() + at + 4, file.begin() + at + 8),
                          std::vector<uint8_t>(file.begin() + at + 8, file.begin() + at + 8 + length)});
        at += 12 + length;
    }
    EXPECT_EQ(at, file.size()) << "nothing after the last chunk";
    return chunks;
}

// The data of a zlib stream made of stored deflate blocks.
std::vector<uint8_t> Inflate(const std::vector<uint8_t>& z) {
    std::vector<uint8_t> out;
    EXPECT_EQ((z[0] * 256 + z[1]) % 31, 0) << "zlib header check";
    EXPECT_EQ(z[0] & 0x0F, 8) << "deflate";
    size_t at = 2;
    bool last = false;
    while (!last && at + 5 <= z.size()) {
        last = z[at] & 1;
        EXPECT_EQ(z[at] >> 1, 0) << "stored block";
        const size_t len = z[at + 1] | z[at + 2] << 8;
        const size_t nlen = z[at + 3] | z[at + 4] << 8;
        EXPECT_EQ(len ^ 0xFFFF, nlen);
        out.insert(out.end(), z.begin() + at + 5, z.begin() + at + 5 + len);
        at += 5 + len;
    }
    EXPECT_TRUE(last);
    EXPECT_EQ(at + 4, z.size());
    EXPECT_EQ(png::Adler32(out), Be32(z, at));
    return out;
}

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> palette;  // 8-bit red, green, blue
    std::vector<uint8_t> pixels;   // indexes row by row, filter bytes removed
};

Picture Decode(const std::vector<uint8_t>& file) {
    Picture p;
    const std::vector<Chunk> chunks = ReadChunks(file);
    EXPECT_EQ(chunks.size(), 4u);
    if (chunks.size() != 4) return p;
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[1].type, "PLTE");
    EXPECT_EQ(chunks[2].type, "IDAT");
    EXPECT_EQ(chunks[3].type, "IEND");
    EXPECT_TRUE(chunks[3].data.empty());
    const std::vector<uint8_t>& h = chunks[0].data;
    EXPECT_EQ(h.size(), 13u);
    p.width = Be32(h, 0);
    p.height = Be32(h, 4);
    EXPECT_EQ(std::vector<uint8_t>(h.begin() + 8, h.end()), (std::vector<uint8_t>{8, 3, 0, 0, 0}));
    p.palette = chunks[1].data;
    const std::vector<uint8_t> raw = Inflate(chunks[2].data);
    EXPECT_EQ(raw.size(), (p.width + 1) * p.height);
    for (size_t row = 0; row < p.height && (row + 1) * (p.width + 1) <= raw.size(); ++row) {
        EXPECT_EQ(raw[row * (p.width + 1)], 0) << "filter of row " << row;
        p.pixels.insert(p.pixels.end(), raw.begin() + row * (p.width + 1) + 1, raw.begin() + (row + 1) * (p.width + 1));
    }
    return p;
}

std::array<uint8_t, 768> TestDac() {
    std::array<uint8_t, 768> dac{};
    for (size_t i = 0; i < dac.size(); ++i) dac[i] = static_cast<uint8_t>((i * 5) % 64);
    return dac;
}

TEST(PngWriterTest, SmallPictureScaledUp) {
    const std::array<uint8_t, 6> pixels = {1, 2, 3, 4, 5, 255};  // 3 x 2
    std::array<uint8_t, 768> dac{};
    dac[3] = 63;  // index 1: full red
    dac[7] = 32;  // index 2: green 32
    dac[11] = 1;  // index 3: blue 1
    dac[765] = 16;
    const Picture p = Decode(png::EncodeIndexedPng(pixels, 3, 2, dac, 2));
    EXPECT_EQ(p.width, 6u);
    EXPECT_EQ(p.height, 4u);
    const std::vector<uint8_t> want = {1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 255, 255, 4, 4, 5, 5, 255, 255};
    EXPECT_EQ(p.pixels, want);
    ASSERT_EQ(p.palette.size(), 768u);
    EXPECT_EQ(p.palette[3], 255);
    EXPECT_EQ(p.palette[7], 130);
    EXPECT_EQ(p.palette[11], 4);
    EXPECT_EQ(p.palette[765], 65);
    EXPECT_EQ(p.palette[0], 0);
}

TEST(PngWriterTest, WholeFrameSpansManyStoredBlocks) {
    std::vector<uint8_t> frame(64000);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i % 251 + i / 320);
    const std::array<uint8_t, 768> dac = TestDac();
    for (int scale : {1, 3}) {
        SCOPED_TRACE(scale);
        const Picture p = Decode(png::EncodeIndexedPng(frame, 320, 200, dac, scale));
        ASSERT_EQ(p.width, 320u * scale);
        ASSERT_EQ(p.height, 200u * scale);
        ASSERT_EQ(p.pixels.size(), size_t{p.width} * p.height);
        int mismatches = 0;
        for (uint32_t y = 0; y < p.height; ++y) {
            for (uint32_t x = 0; x < p.width; ++x) {
                if (p.pixels[y * p.width + x] != frame[(y / scale) * 320 + x / scale]) ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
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
    const std::vector<uint8_t> want = png::EncodeIndexedPng(frame, 320, 200, dac, 2);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), Bytes(out).begin(), Bytes(out).end()));

    ASSERT_EQ(Run({Path("frame.bin"), Path("palette.bin"), Path("one.png")}), 0) << Stderr();
    const std::string one = ReadText(Path("one.png"));
    EXPECT_EQ(Decode(std::vector<uint8_t>(one.begin(), one.end())).width, 320u) << "scale 1 by default";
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
