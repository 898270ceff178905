// QUORVELT, the patch applier: writes the data chunks of a patch file into a
// binary file at the offsets the chunks name, growing the binary file with
// zero bytes where a chunk starts beyond its end.
//
// Patch file (all integers little-endian, no alignment, no end marker):
//   PatchHeader, 32 bytes: "QUORVELT", int32 version (accepted up to 256),
//                          20 reserved bytes
//   chunks back to back:   ChunkHeader, 32 bytes: tag "BIN_", int32 offset,
//                          int32 length, 20 reserved bytes; then `length`
//                          data bytes
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace patcher {

struct PatchHeader {
    std::array<uint8_t, 8> magic;
    int32_t version;
};

struct ChunkHeader {
    std::array<uint8_t, 4> tag;
    int32_t offset;
    int32_t length;
};

inline constexpr size_t kHeaderSize = 32;

// Exit codes besides 0 and the run-time error numbers.
enum class Outcome : int {
    kDone = 0,
    kUsage = 1,
    kOpenFailed = 2,
    kNotAPatch = 3,
    kNewerVersion = 4,
    kUnknownChunk = 5,
    kOffsetOutOfRange = 6,
};

// The fields of the 32 header bytes as they stand in the file.
PatchHeader ParsePatchHeader(const std::array<uint8_t, kHeaderSize>& bytes);
ChunkHeader ParseChunkHeader(const std::array<uint8_t, kHeaderSize>& bytes);

// The whole program; returns the exit code. A failed file operation ends
// the process through the run-time error report instead.
int RunQuorvelt(int argc, char** argv);

}  // namespace patcher
