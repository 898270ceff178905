#include "patcher/quorvelt.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "formats/patch_format.h"
#include "runtime/files.h"
#include "runtime/hex_text.h"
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
    bool changed = false;  // a block has been written to the binary file
    PatchInput patch;
};

// Zero bytes for growing the binary file.
constexpr std::array<uint8_t, kBlockSize> kZeroBlock{};

// Ends the run with its exit code; the console lines gathered are written
// out first.
int Finish(int code) {
    rt::FlushConsole();
    return code;
}
int Finish(Outcome outcome) { return Finish(static_cast<int>(outcome)); }

// What QUORVELT says when it refuses a patch (the patch format's problems
// with their exit codes); the patch file's name stands where the text is
// cut.
struct RefusalText {
    patchfile::Problem problem;
    std::string_view before;  // the line, or its part before the name
    std::string_view after;   // after the name; empty: no name in the line
};
constexpr RefusalText kRefusals[] = {
    {patchfile::Problem::kNotAPatch, "", " is not a QUORVELT patch file."},
    {patchfile::Problem::kNewerVersion, "Patch file is from a newer version.", ""},
    {patchfile::Problem::kUnknownChunk, "Unknown data format. Patch file may be corrupted.", ""},
    {patchfile::Problem::kOffsetOutOfRange, "Chunk offset out of range. Patch file may be corrupted.", ""},
};

int Refuse(patchfile::Problem problem, const char* patchName) {
    for (const RefusalText& text : kRefusals) {
        if (text.problem != problem) continue;
        if (text.after.empty()) {
            rt::ConsoleLine(text.before);
        } else {
            rt::ConsoleLine({text.before, rt::AsName(patchName), text.after});
        }
    }
    return Finish(patchfile::QuorveltExit(problem));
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
    if (in.filled - in.next < size) rt::StopShortRead(in.file, inside);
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

// Writes one block into the binary file. Before the first one, the console
// lines gathered so far go out: when standard output cannot take them (closed,
// a full disk), the run stops while the binary file is still as it was.
void WriteBinary(Patcher& p, std::span<const uint8_t> block, int64_t at) {
    if (!p.changed) {
        rt::FlushConsole();
        p.changed = true;
    }
    rt::WriteBlockAt(p.binary, block, at);
}

// Grows the binary file with zero bytes up to `offset` when it is shorter.
void PadToOffset(Patcher& p, int32_t offset) {
    if (p.binarySize >= offset) return;
    int32_t count = static_cast<int32_t>(offset - p.binarySize);
    rt::ConsoleLine({"Padding ", rt::Decimal(count).view(), "bytes"});
    if (count > kLongWork) rt::FlushConsole();
    while (count > 0) {
        int32_t n = count < kBlockSize ? count : kBlockSize;
        WriteBinary(p, std::span(kZeroBlock).first(static_cast<size_t>(n)), p.binarySize);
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
        WriteBinary(p, TakePatchBytes(p.patch, n, place), at);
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
    // lock makes the second wait for the first, and a reader of the console
    // learns why nothing happens. A program that puts a new file in the
    // binary file's place (mtool patch apply) holds the lock on the old one
    // until the new one has the name: the wait then ends on a file that no
    // name leads to any more, and the name is opened again.
    while (rt::TryLockFile(p.binary) == rt::Lock::kBusy) {
        rt::ConsoleLine({rt::kWaitingBefore, rt::AsName(binaryName), rt::kWaitingAfter});
        rt::FlushConsole();
        rt::WaitLockFile(p.binary);
        if (rt::SameFile(p.binary, binaryName)) break;
        rt::Close(p.binary);
        if (rt::TryOpen(p.binary, binaryName, rt::Use::kWrite) != 0) {
            rt::ConsoleLine({"Error opening ", rt::AsName(binaryName)});
            return Finish(Outcome::kOpenFailed);
        }
    }

    patchfile::HeaderBytes raw{};
    ReadHeader(p.patch, raw, rt::Inside{"the patch header"});
    const patchfile::Problem headerProblem = patchfile::CheckPatchHeader(patchfile::ParsePatchHeader(raw));
    if (headerProblem != patchfile::Problem::kNone) return Refuse(headerProblem, patchName);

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
        const patchfile::ChunkHeader chunk = patchfile::ParseChunkHeader(raw);
        // Nothing of a refused chunk is written.
        const patchfile::Problem chunkProblem = patchfile::CheckChunkHeader(chunk);
        if (chunkProblem != patchfile::Problem::kNone) return Refuse(chunkProblem, patchName);
        ApplyChunk(p, chunk, rt::Inside{"the data of chunk", number, p.patch.taken});
    }

    rt::Close(p.patch.file);
    rt::Close(p.binary);
    return Finish(Outcome::kDone);
}

}  // namespace patcher
