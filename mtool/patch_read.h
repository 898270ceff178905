// Reading a patch as QUORVELT would, without applying it, and laying its
// chunks over a binary file to see what QUORVELT would make of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "formats/patch_format.h"
#include "mtool/io.h"

namespace mtool {

struct ChunkEntry {
    int32_t offset;
    int32_t length;
    int64_t dataAt;  // byte of the patch file where its data begins
};

struct PatchReport {
    bool headerRead = false;  // all 32 header bytes were there
    patchfile::PatchHeader header{};
    std::optional<patchfile::Sums> sums;
    std::vector<ChunkEntry> chunks;  // the chunks before any problem
    int64_t dataBytes = 0;
    patchfile::Problem problem = patchfile::Problem::kNone;
    size_t problemChunk = 0;  // the chunk concerned, counting from 1; 0 for the header
    int64_t problemAt = 0;    // byte of the patch file where it lies
    bool valid() const { return problem == patchfile::Problem::kNone; }
};

// Reads the whole patch front to back, stopping at the first problem where
// QUORVELT would stop.
PatchReport ReadPatch(InputFile& patch);

struct LayOverResult {
    patchfile::FileSum input;  // the binary file as it is (size cut to 32 bits)
    int64_t inputSize = 0;
    patchfile::FileSum result;  // what QUORVELT would make of it
    int64_t resultSize = 0;
};

// Lays the chunks of a valid patch over `binary` as QUORVELT applies them
// (later chunks win, zeros where the file grows): the sums of the file and
// of the result, and the result itself handed to `sink` block by block when
// one is given. Without a sink a regular file is read by place on several
// threads (SumPieces); with one, or for a stream, it is read in turn.
LayOverResult LayOver(InputFile& binary, InputFile& patch, const PatchReport& report,
                      const std::function<void(std::span<const uint8_t>)>& sink = {});

// One stretch of the result, taken from one place: bytes of the binary file
// (which stay where they are), a chunk's data in the patch file, or the
// zeros of a file grown.
struct Piece {
    enum class From : uint8_t { kBinary, kPatch, kZeros };
    From from;
    int64_t at;      // its first byte in the result
    int64_t length;  // more than 0
    int64_t source;  // its first byte in the binary file or the patch file
};

// The result of a valid patch laid over a binary file of `binarySize`
// bytes, as the pieces it is made of, front to back; two pieces in a row
// never continue one another.
std::vector<Piece> LayOut(const PatchReport& report, int64_t binarySize);

// The sums of `binary` (a regular file of `binarySize` bytes) and of the
// result `pieces` make of it. The binary file is read once, by place, on
// several threads; the result's CRC-32 is joined from those of its pieces,
// without another pass over the binary file's bytes.
LayOverResult SumPieces(InputFile& binary, InputFile& patch, const std::vector<Piece>& pieces, int64_t binarySize);

// Writes the result of a valid patch laid over `binary` to `out` and returns
// the sums, as LayOver does. For a regular binary file and an output that
// is no device, FIFO or stream, the result is written piece by piece, the
// binary file's stretches copied by the kernel (OutputFile::CopyFrom), while
// another thread sums the binary file (SumPieces); otherwise it is streamed
// through LayOver.
LayOverResult LayOverInto(InputFile& binary, InputFile& patch, const PatchReport& report, OutputFile& out);

}  // namespace mtool
