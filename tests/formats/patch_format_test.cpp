// The patch format's headers against bytes written out by hand from the
// layout (all numbers 32-bit little-endian), and the README's example patch
// byte for byte, parsed here and applied by QUORVELT.
#include "formats/patch_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "tests/support/patch_builder.h"
#include "tests/support/run_process.h"

namespace patchfile {
namespace {

// The example of the README's QUORVELT section: the printf lines
//   'QUORVELT\1\0\0\0', 20 zero bytes,
//   'BIN_\144\0\0\0\4\0\0\0', 20 zero bytes, 'DATA'
// that put the four bytes DATA at offset 100.
constexpr std::array<uint8_t, 68> kReadmeExample = {
    0x51, 0x55, 0x4F, 0x52, 0x56, 0x45, 0x4C, 0x54,  // "QUORVELT"
    0x01, 0x00, 0x00, 0x00,                          // version 1
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // reserved
    0x42, 0x49, 0x4E, 0x5F,                                      // "BIN_"
    0x64, 0x00, 0x00, 0x00,                                      // offset 100
    0x04, 0x00, 0x00, 0x00,                                      // length 4
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // reserved
    0x44, 0x41, 0x54, 0x41,                                      // "DATA"
};

// A header of the given first 12 bytes, its reserved bytes 12..31 holding
// E0, E1, ... F3, so that a reserved byte out of place shows as well.
HeaderBytes Header(const std::array<uint8_t, 12>& fields) {
    HeaderBytes bytes{};
    std::copy(fields.begin(), fields.end(), bytes.begin());
    for (size_t i = 12; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0xE0 + i - 12);
    return bytes;
}

template <size_t N>
std::string Text(const std::array<uint8_t, N>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(PatchFormat, ReadmeExampleParsesAsItsLayoutSays) {
    HeaderBytes header{};
    HeaderBytes chunkHeader{};
    std::copy_n(kReadmeExample.begin(), 32, header.begin());
    std::copy_n(kReadmeExample.begin() + 32, 32, chunkHeader.begin());

    const PatchHeader h = ParsePatchHeader(header);
    EXPECT_EQ(std::string(h.magic.begin(), h.magic.end()), "QUORVELT");
    EXPECT_EQ(h.version, 1);
    EXPECT_EQ(CheckPatchHeader(h), Problem::kNone);
    EXPECT_FALSE(ReadSums(h).has_value());

    const ChunkHeader c = ParseChunkHeader(chunkHeader);
    EXPECT_EQ(std::string(c.tag.begin(), c.tag.end()), "BIN_");
    EXPECT_EQ(c.offset, 100);
    EXPECT_EQ(c.length, 4);
    EXPECT_EQ(DataBytes(c), 4);
    EXPECT_EQ(CheckChunkHeader(c), Problem::kNone);

    // What mtool writes for such a patch without sums, and what the tests'
    // patch builder writes, are these bytes.
    EXPECT_EQ(EncodePatchHeader(MakePatchHeader(std::nullopt)), header);
    EXPECT_EQ(EncodeChunkHeader(MakeChunkHeader(100, 4)), chunkHeader);
    EXPECT_EQ(testsupport::PatchHeaderBytes() + testsupport::ChunkBytes(100, "DATA"), Text(kReadmeExample));
}

TEST(PatchFormat, QuorveltAppliesTheReadmeExample) {
    testsupport::TempDir dir;
    const std::string game(40, '\x77');
    testsupport::WriteFile(dir.File("game.bin"), game);
    testsupport::WriteFile(dir.File("fix.qvp"), Text(kReadmeExample));

    const testsupport::ProcessResult r = testsupport::RunTool(QUORVELT_PATH, dir, {"game.bin", "fix.qvp"});
    EXPECT_EQ(r.exitCode, 0) << testsupport::Ending(r);
    EXPECT_EQ(r.out,
              "\r\nQUORVELT v1.0 - binary file patcher\r\n\r\nPatching game.bin\r\nPadding 60bytes\r\n"
              "Patching from 0x00000064 to 0x00000067 (4bytes)\r\n");
    EXPECT_EQ(testsupport::ReadFile(dir.File("game.bin")), game + std::string(60, '\0') + "DATA");
}

TEST(PatchFormat, PatchHeaderNumbersAreLittleEndian) {
    struct Case {
        const char* what;
        std::array<uint8_t, 12> fields;
        int32_t version;
        Problem problem;
    };
    const Case cases[] = {
        {"version 256", {0x51, 0x55, 0x4F, 0x52, 0x56, 0x45, 0x4C, 0x54, 0x00, 0x01, 0x00, 0x00}, 256, Problem::kNone},
        {"version 257",
         {0x51, 0x55, 0x4F, 0x52, 0x56, 0x45, 0x4C, 0x54, 0x01, 0x01, 0x00, 0x00},
         257,
         Problem::kNewerVersion},
        {"four distinct bytes",
         {0x51, 0x55, 0x4F, 0x52, 0x56, 0x45, 0x4C, 0x54, 0x78, 0x56, 0x34, 0x12},
         0x12345678,
         Problem::kNewerVersion},
        {"top bit set: negative, accepted",
         {0x51, 0x55, 0x4F, 0x52, 0x56, 0x45, 0x4C, 0x54, 0xFE, 0xFF, 0xFF, 0xFF},
         -2,
         Problem::kNone},
        {"magic in another case",
         {0x51, 0x55, 0x4F, 0x52, 0x56, 0x45, 0x4C, 0x74, 0x01, 0x00, 0x00, 0x00},
         1,
         Problem::kNotAPatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HeaderBytes bytes = Header(c.fields);
        const PatchHeader h = ParsePatchHeader(bytes);
        EXPECT_EQ(h.version, c.version);
        EXPECT_EQ(CheckPatchHeader(h), c.problem);
        EXPECT_EQ(h.reserved[0], 0xE0);
        EXPECT_EQ(h.reserved[19], 0xF3);
        EXPECT_EQ(EncodePatchHeader(h), bytes);
    }
}

TEST(PatchFormat, ChunkHeaderNumbersAreLittleEndian) {
    struct Case {
        const char* what;
        std::array<uint8_t, 12> fields;
        int32_t offset, length;
        Problem problem;
    };
    const Case cases[] = {
        {"four distinct bytes each",
         {0x42, 0x49, 0x4E, 0x5F, 0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A},
         0x01020304,
         0x0A0B0C0D,
         Problem::kNone},
        {"offset 258, length 2049",
         {0x42, 0x49, 0x4E, 0x5F, 0x02, 0x01, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00},
         258,
         2049,
         Problem::kNone},
        {"top bits set",
         {0x42, 0x49, 0x4E, 0x5F, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80},
         -1,
         INT32_MIN,
         Problem::kOffsetOutOfRange},
        {"tag in lower case",
         {0x62, 0x69, 0x6E, 0x5F, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00},
         0,
         1,
         Problem::kUnknownChunk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HeaderBytes bytes = Header(c.fields);
        const ChunkHeader chunk = ParseChunkHeader(bytes);
        EXPECT_EQ(chunk.offset, c.offset);
        EXPECT_EQ(chunk.length, c.length);
        EXPECT_EQ(DataBytes(chunk), c.length > 0 ? c.length : 0);
        EXPECT_EQ(CheckChunkHeader(chunk), c.problem);
        EXPECT_EQ(chunk.reserved[0], 0xE0);
        EXPECT_EQ(EncodeChunkHeader(chunk), bytes);
    }
    // A chunk header as mtool makes it: the reserved bytes zero.
    const HeaderBytes made = {0x42, 0x49, 0x4E, 0x5F, 0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A};
    EXPECT_EQ(EncodeChunkHeader(MakeChunkHeader(0x01020304, 0x0A0B0C0D)), made);
}

TEST(PatchFormat, SumsStandInTheReservedBytesLittleEndian) {
    const HeaderBytes bytes = {
        0x51, 0x55, 0x4F, 0x52, 0x56, 0x45, 0x4C, 0x54,  // "QUORVELT"
        0x01, 0x00, 0x00, 0x00,                          // version 1
        0x53, 0x55, 0x4D, 0x53,                          // "SUMS"
        0x44, 0x33, 0x22, 0x11,                          // original size
        0x88, 0x77, 0x66, 0x55,                          // original CRC-32
        0xCC, 0xBB, 0xAA, 0x99,                          // modified size
        0x00, 0xFF, 0xEE, 0xDD,                          // modified CRC-32
    };
    const Sums sums{{0x11223344, 0x55667788}, {0x99AABBCC, 0xDDEEFF00}};
    EXPECT_EQ(EncodePatchHeader(MakePatchHeader(sums)), bytes);
    const std::optional<Sums> read = ReadSums(ParsePatchHeader(bytes));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->original, sums.original);
    EXPECT_EQ(read->modified, sums.modified);
}

}  // namespace
}  // namespace patchfile
