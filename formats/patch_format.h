// The QUORVELT patch file format: its layout, its acceptance rules, and the
// reading and writing of its headers. QUORVELT and mtool both use this one
// definition.
//
// A patch file is a plain byte stream (all integers little-endian, no
// alignment, no end marker):
//   PatchHeader, 32 bytes: magic "QUORVELT", int32 version (accepted up to
//                          256), 20 reserved bytes
//   chunks back to back:   ChunkHeader, 32 bytes: tag "BIN_", int32 offset,
//                          int32 length, 20 reserved bytes; then `length`
//                          data bytes (none when length is 0 or negative)
//
// QUORVELT never looks at the reserved bytes. mtool keeps checksums of the
// file a patch was made for and of the file it makes in the header's
// reserved bytes (see Sums), so every patch stays valid for QUORVELT.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace patchfile {

inline constexpr size_t kHeaderSize = 32;  // both headers
inline constexpr std::string_view kMagic = "QUORVELT";
inline constexpr std::string_view kDataTag = "BIN_";
inline constexpr int32_t kNewestVersion = 256;  // the highest version QUORVELT accepts
inline constexpr int32_t kWrittenVersion = 1;   // what mtool writes
inline constexpr int64_t kHighestOffset = INT32_MAX;

using HeaderBytes = std::array<uint8_t, kHeaderSize>;

struct PatchHeader {
    std::array<uint8_t, 8> magic;
    int32_t version;
    std::array<uint8_t, 20> reserved;  // bytes 12..31
};

struct ChunkHeader {
    std::array<uint8_t, 4> tag;
    int32_t offset;
    int32_t length;
    std::array<uint8_t, 20> reserved;  // bytes 12..31
};

// The checksums mtool puts in the header's reserved bytes: 12..15 "SUMS",
// 16..19 the original's size, 20..23 its CRC-32, 24..27 the modified file's
// size, 28..31 its CRC-32 (zlib's crc32), all little-endian.
inline constexpr std::string_view kSumsTag = "SUMS";
struct FileSum {
    uint32_t size;
    uint32_t crc32;
    bool operator==(const FileSum&) const = default;
};
struct Sums {
    FileSum original;
    FileSum modified;
};

PatchHeader ParsePatchHeader(const HeaderBytes& bytes);
ChunkHeader ParseChunkHeader(const HeaderBytes& bytes);
HeaderBytes EncodePatchHeader(const PatchHeader& header);
HeaderBytes EncodeChunkHeader(const ChunkHeader& chunk);

// The header mtool writes: the magic, version 1, the sums or zeros.
PatchHeader MakePatchHeader(const std::optional<Sums>& sums);
// A data chunk header with zero reserved bytes.
ChunkHeader MakeChunkHeader(int32_t offset, int32_t length);
// The sums in a header's reserved bytes, when they begin with "SUMS".
std::optional<Sums> ReadSums(const PatchHeader& header);

// Why QUORVELT refuses a patch, with the exit code it ends with.
enum class Problem : uint8_t {
    kNone,
    kNotAPatch,         // wrong magic: exit 3
    kNewerVersion,      // version above 256: exit 4
    kUnknownChunk,      // a chunk tag other than "BIN_": exit 5
    kOffsetOutOfRange,  // a negative chunk offset: exit 6
    kTruncated,         // the file ends inside a header or a chunk's data: exit 100
};

// The name scripts see ("not-a-patch", ...), empty for kNone.
std::string_view ProblemName(Problem problem);
// QUORVELT's exit code for the problem (0 for kNone).
int QuorveltExit(Problem problem);
// QUORVELT's acceptance rules, in the order it applies them. A header: the
// magic, case counting (else kNotAPatch), then a version up to 256, negative
// ones too (else kNewerVersion).
Problem CheckPatchHeader(const PatchHeader& header);
// A chunk: the tag "BIN_" (else kUnknownChunk), then an offset that is not
// negative (else kOffsetOutOfRange).
Problem CheckChunkHeader(const ChunkHeader& chunk);

// The number of data bytes that follow a chunk header (0 for a negative
// length).
inline int64_t DataBytes(const ChunkHeader& chunk) { return chunk.length > 0 ? chunk.length : 0; }

}  // namespace patchfile
