#include "patcher/quorvelt.h"

#include <span>
#include <string_view>

#include "common/hex_text.h"
#include "runtime/files.h"
#include "runtime/run_error.h"
#include "runtime/text_out.h"

namespace patcher {

namespace {

constexpr std::string_view kBanner = "QUORVELT v1.0 - binary file patcher";
constexpr std::string_view kUsage = "Usage: QUORVELT <binfile> <patchfile>";
constexpr int32_t kNewestVersion = 256;
constexpr int32_t kBlockSize = 2048;

// The run's state: both files and the block buffer for chunk data.
struct Patcher {
    rt::File binary;
    rt::File patch;
    std::array<uint8_t, kBlockSize> block;
};

// Zero bytes for growing the binary file.
constexpr std::array<uint8_t, kBlockSize> kZeroBlock{};

int32_t LittleEndian32(const uint8_t* p) {
    uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    return static_cast<int32_t>(v);
}

int Finish(Outcome outcome) { return static_cast<int>(outcome); }

// Grows the binary file with zero bytes up to `offset` when it is shorter.
void PadToOffset(Patcher& p, int32_t offset) {
    int64_t size = rt::FileSize(p.binary);
    if (size >= offset) return;
    rt::Seek(p.binary, size);
    int32_t count = static_cast<int32_t>(offset - size);
    rt::ConsoleLine({"Padding ", rt::Decimal(count).view(), "bytes"});
    while (count > 0) {
        int32_t n = count < kBlockSize ? count : kBlockSize;
        rt::WriteBlock(p.binary, std::span(kZeroBlock).first(static_cast<size_t>(n)));
        count -= kBlockSize;
    }
}

// Copies the chunk's data from the patch file into the binary file at the
// chunk's offset, block by block.
void ApplyChunk(Patcher& p, const ChunkHeader& chunk) {
    PadToOffset(p, chunk.offset);
    rt::Seek(p.binary, chunk.offset);
    uint32_t last = static_cast<uint32_t>(chunk.offset) + static_cast<uint32_t>(chunk.length) - 1u;
    rt::ConsoleLine({"Patching from 0x", hex::HexLong(chunk.offset).view(), " to 0x", hex::HexLong(last).view(), " (",
                     rt::Decimal(chunk.length).view(), "bytes)"});
    int32_t remaining = chunk.length;
    while (remaining > 0) {
        size_t n = static_cast<size_t>(remaining > kBlockSize ? kBlockSize : remaining);
        std::span<uint8_t> data = std::span(p.block).first(n);
        rt::ReadBlock(p.patch, data);
        rt::WriteBlock(p.binary, data);
        remaining -= kBlockSize;
    }
}

// True when the first n bytes of a and b are equal, case included.
bool BytesEqual(const uint8_t* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != static_cast<uint8_t>(b[i])) return false;
    }
    return true;
}

}  // namespace

PatchHeader ParsePatchHeader(const std::array<uint8_t, kHeaderSize>& bytes) {
    PatchHeader header{};
    for (size_t i = 0; i < header.magic.size(); ++i) header.magic[i] = bytes[i];
    header.version = LittleEndian32(&bytes[8]);
    return header;
}

ChunkHeader ParseChunkHeader(const std::array<uint8_t, kHeaderSize>& bytes) {
    ChunkHeader chunk{};
    for (size_t i = 0; i < chunk.tag.size(); ++i) chunk.tag[i] = bytes[i];
    chunk.offset = LittleEndian32(&bytes[4]);
    chunk.length = LittleEndian32(&bytes[8]);
    return chunk;
}

int RunQuorvelt(int argc, char** argv) {
    rt::InstallBreakExit();

    if (argc < 3) {
        rt::ConsoleLine(kBanner);
        rt::ConsoleLine(kUsage);
        return Finish(Outcome::kUsage);
    }
    const char* binaryName = argv[1];
    const char* patchName = argv[2];

    Patcher p{};
    if (rt::TryOpen(p.binary, binaryName) != 0) {
        rt::ConsoleLine({"Error opening ", binaryName});
        return Finish(Outcome::kOpenFailed);
    }
    if (rt::TryOpen(p.patch, patchName) != 0) {
        rt::ConsoleLine({"Error opening ", patchName});
        return Finish(Outcome::kOpenFailed);
    }

    std::array<uint8_t, kHeaderSize> raw{};
    rt::ReadBlock(p.patch, raw);
    PatchHeader header = ParsePatchHeader(raw);
    if (!BytesEqual(header.magic.data(), "QUORVELT", 8)) {
        rt::ConsoleLine({patchName, " is not a QUORVELT patch file."});
        return Finish(Outcome::kNotAPatch);
    }
    if (header.version > kNewestVersion) {
        rt::ConsoleLine("Patch file is from a newer version.");
        return Finish(Outcome::kNewerVersion);
    }

    rt::ConsoleLine("");
    rt::ConsoleLine(kBanner);
    rt::ConsoleLine("");
    rt::ConsoleLine({"Patching ", binaryName});

    while (rt::BeforeEnd(p.patch)) {
        rt::ReadBlock(p.patch, raw);
        ChunkHeader chunk = ParseChunkHeader(raw);
        if (!BytesEqual(chunk.tag.data(), "BIN_", 4)) {
            rt::ConsoleLine("Unknown data format. Patch file may be corrupted.");
            return Finish(Outcome::kUnknownChunk);
        }
        // A negative offset names no position in a file; nothing of such a
        // chunk is written.
        if (chunk.offset < 0) {
            rt::ConsoleLine("Chunk offset out of range. Patch file may be corrupted.");
            return Finish(Outcome::kOffsetOutOfRange);
        }
        ApplyChunk(p, chunk);
    }

    rt::Close(p.patch);
    rt::Close(p.binary);
    return Finish(Outcome::kDone);
}

}  // namespace patcher
