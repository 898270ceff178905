#include "patcher/quorvelt.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "common/hex_text.h"
#include "patcher/patch_format.h"
#include "runtime/files.h"
#include "runtime/run_error.h"
#include "runtime/text_out.h"

namespace patcher {

namespace {

constexpr std::string_view kBanner = "QUORVELT v1.0 - binary file patcher";
constexpr std::string_view kUsage = "Usage: QUORVELT <binfile> <patchfile>";
constexpr int32_t kBlockSize = 2048;

// Work longer than this (data or padding of one chunk) has the console
// lines gathered so far written out first, so that a reader of a pipe sees
// how far the run is.
constexpr int64_t kLongWork = 1 << 20;

// The patch file, read front to back through a buffer. Pieces (headers and
// data blocks) are handed out of the buffer, which is filled anew only when
// a piece needs more than it holds, so that a patch that ends too early
// stops at the same piece as when each piece is read by itself.
constexpr size_t kPatchBufferSize = 64 * 1024;
struct PatchInput {
    rt::File file;
    int64_t taken = 0;   // bytes handed out: the position in the file
    size_t next = 0;     // first byte in `data` not handed out
    size_t filled = 0;   // bytes in `data`
    bool ended = false;  // a read found the end of the file
    std::array<uint8_t, kPatchBufferSize> data;
};

// The run's state: both files, and the binary file's size, which only this
// program changes while it runs (every block is written at a position, so
// the file's own position plays no part).
struct Patcher {
    rt::File binary;
    int64_t binarySize = 0;
    PatchInput patch;
};

// Zero bytes for growing the binary file.
constexpr std::array<uint8_t, kBlockSize> kZeroBlock{};

// Ends the run with its exit code; the console lines gathered are written
// out first.
int Finish(Outcome outcome) {
    rt::FlushConsole();
    return static_cast<int>(outcome);
}

// Moves what is left to the front of the buffer and adds what the file has
// ready (a pipe may deliver little at a time).
void FillPatchInput(PatchInput& in) {
    size_t left = in.filled - in.next;
    std::memmove(in.data.data(), in.data.data() + in.next, left);
    size_t got = rt::ReadSome(in.file, std::span(in.data).subspan(left));
    if (got == 0) in.ended = true;
    in.next = 0;
    in.filled = left + got;
}

// The next `size` bytes of the patch file (at most kBlockSize); a patch
// file that ends before them stops the program with run-time error 100,
// saying that it ends inside the piece `inside`.
std::span<const uint8_t> TakePatchBytes(PatchInput& in, size_t size, const rt::Inside& inside) {
    while (in.filled - in.next < size && !in.ended) FillPatchInput(in);
    if (in.filled - in.next < size) rt::RunError(rt::kShortRead, rt::Failure{rt::NameOf(in.file), 0, inside});
    std::span<const uint8_t> piece(in.data.data() + in.next, size);
    in.next += size;
    in.taken += static_cast<int64_t>(size);
    return piece;
}

// True while bytes of the patch file are left to read.
bool PatchBytesLeft(PatchInput& in) {
    if (in.next == in.filled && !in.ended) FillPatchInput(in);
    return in.next < in.filled;
}

void ReadHeader(PatchInput& in, patchfile::HeaderBytes& raw, const rt::Inside& inside) {
    std::span<const uint8_t> bytes = TakePatchBytes(in, patchfile::kHeaderSize, inside);
    std::copy(bytes.begin(), bytes.end(), raw.begin());
}

// Grows the binary file with zero bytes up to `offset` when it is shorter.
void PadToOffset(Patcher& p, int32_t offset) {
    if (p.binarySize >= offset) return;
    int32_t count = static_cast<int32_t>(offset - p.binarySize);
    rt::ConsoleLine({"Padding ", rt::Decimal(count).view(), "bytes"});
    if (count > kLongWork) rt::FlushConsole();
    while (count > 0) {
        int32_t n = count < kBlockSize ? count : kBlockSize;
        rt::WriteBlockAt(p.binary, std::span(kZeroBlock).first(static_cast<size_t>(n)), p.binarySize);
        p.binarySize += n;
        count -= kBlockSize;
    }
}

// Copies the chunk's data from the patch file into the binary file at the
// chunk's offset, block by block. `place` names the chunk for the words of
// a patch file that ends inside its data.
void ApplyChunk(Patcher& p, const patchfile::ChunkHeader& chunk, rt::Inside place) {
    PadToOffset(p, chunk.offset);
    uint32_t last = static_cast<uint32_t>(chunk.offset) + static_cast<uint32_t>(chunk.length) - 1u;
    rt::ConsoleLine({"Patching from 0x", hex::HexLong(chunk.offset).view(), " to 0x", hex::HexLong(last).view(), " (",
                     rt::Decimal(chunk.length).view(), "bytes)"});
    if (chunk.length > kLongWork) rt::FlushConsole();
    int64_t at = chunk.offset;
    int32_t remaining = chunk.length;
    while (remaining > 0) {
        size_t n = static_cast<size_t>(remaining > kBlockSize ? kBlockSize : remaining);
        rt::WriteBlockAt(p.binary, TakePatchBytes(p.patch, n, place), at);
        at += static_cast<int64_t>(n);
        if (at > p.binarySize) p.binarySize = at;
        remaining -= kBlockSize;
    }
}

}  // namespace

int RunQuorvelt(int argc, char** argv) {
    rt::GatherConsoleLines();

    if (argc < 3) {
        rt::ConsoleLine(kBanner);
        rt::ConsoleLine(kUsage);
        return Finish(Outcome::kUsage);
    }
    const char* binaryName = argv[1];
    const char* patchName = argv[2];

    Patcher p;
    if (rt::TryOpen(p.binary, binaryName, rt::Use::kWrite) != 0) {
        rt::ConsoleLine({"Error opening ", rt::AsName(binaryName)});
        return Finish(Outcome::kOpenFailed);
    }
    if (rt::TryOpen(p.patch.file, patchName, rt::Use::kRead) != 0) {
        rt::ConsoleLine({"Error opening ", rt::AsName(patchName)});
        return Finish(Outcome::kOpenFailed);
    }
    // Writing the patch into itself while reading it gives no defined result.
    if (rt::SameFile(p.binary, p.patch.file)) {
        rt::ConsoleLine({"Error: ", rt::AsName(binaryName), " and ", rt::AsName(patchName), " are the same file."});
        return Finish(Outcome::kOpenFailed);
    }
    // Two runs on one binary file would write over each other's bytes; the
    // lock makes the second wait for the first.
    if (rt::TryLockFile(p.binary) == rt::Lock::kBusy) {
        rt::ConsoleLine({"Waiting for ", rt::AsName(binaryName), ", which another program is patching."});
        rt::WaitLockFile(p.binary);
    }

    patchfile::HeaderBytes raw{};
    ReadHeader(p.patch, raw, rt::Inside{"the patch header"});
    patchfile::PatchHeader header = patchfile::ParsePatchHeader(raw);
    if (!patchfile::HasMagic(header)) {
        rt::ConsoleLine({rt::AsName(patchName), " is not a QUORVELT patch file."});
        return Finish(Outcome::kNotAPatch);
    }
    if (!patchfile::VersionAccepted(header)) {
        rt::ConsoleLine("Patch file is from a newer version.");
        return Finish(Outcome::kNewerVersion);
    }

    p.binarySize = rt::FileSize(p.binary);

    rt::ConsoleLine("");
    rt::ConsoleLine(kBanner);
    rt::ConsoleLine("");
    rt::ConsoleLine({"Patching ", rt::AsName(binaryName)});

    // Chunks count from 1, as mtool counts them; the words of a patch file
    // cut short name the byte where the piece it ends inside starts.
    for (int64_t number = 1; PatchBytesLeft(p.patch); ++number) {
        const int64_t start = p.patch.taken;
        ReadHeader(p.patch, raw, rt::Inside{"the header of chunk", number, start});
        patchfile::ChunkHeader chunk = patchfile::ParseChunkHeader(raw);
        if (!patchfile::IsDataChunk(chunk)) {
            rt::ConsoleLine("Unknown data format. Patch file may be corrupted.");
            return Finish(Outcome::kUnknownChunk);
        }
        // A negative offset names no position in a file; nothing of such a
        // chunk is written.
        if (!patchfile::OffsetInRange(chunk)) {
            rt::ConsoleLine("Chunk offset out of range. Patch file may be corrupted.");
            return Finish(Outcome::kOffsetOutOfRange);
        }
        ApplyChunk(p, chunk, rt::Inside{"the data of chunk", number, p.patch.taken});
    }

    rt::Close(p.patch.file);
    rt::Close(p.binary);
    return Finish(Outcome::kDone);
}

}  // namespace patcher
