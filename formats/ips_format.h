// IPS patches: reading, applying and writing them.
//
// An IPS file is "PATCH", then records, then "EOF" (all numbers big-endian):
//   a data record:  3-byte offset, 2-byte length (1..65535), that many bytes
//   an RLE record:  3-byte offset, 2-byte zero, 2-byte count, 1 byte to repeat
// A record whose offset would be 0x454F46 cannot be written: those three
// bytes read as the end marker "EOF". Behind "EOF" the truncation extension
// may give a 3-byte size: the patched file is cut to that size.
//
// Applying: the records are written in order over the file, which grows
// with zero bytes where a record lies beyond its end (an RLE record of
// count 0 writes nothing and grows nothing); then the file is cut to the
// truncation size when it is longer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ips {

inline constexpr std::string_view kMagic = "PATCH";
inline constexpr std::string_view kEnd = "EOF";
inline constexpr uint32_t kEndOffset = 0x454F46;  // the offset that reads as "EOF"
inline constexpr uint64_t kReach = 1u << 24;      // offsets and the truncation size stay below 16 MiB
inline constexpr uint32_t kMostPerRecord = 0xFFFF;

struct Record {
    uint32_t offset = 0;
    uint32_t length = 0;  // bytes written
    bool rle = false;
    uint8_t value = 0;  // the repeated byte of an RLE record
    size_t dataAt = 0;  // where a data record's bytes begin in the patch
};

enum class Problem : uint8_t {
    kNone,
    kNotAPatch,      // no "PATCH" at the start
    kTruncated,      // the file ends inside a record or before "EOF"
    kTrailingBytes,  // bytes behind "EOF" other than a 3-byte truncation size
};

struct Patch {
    std::vector<Record> records;
    std::optional<uint32_t> truncateTo;
    uint64_t dataBytes = 0;  // bytes written by all records
    Problem problem = Problem::kNone;
    size_t problemAt = 0;  // byte of the patch where the problem lies
    bool valid() const { return problem == Problem::kNone; }
};

// The name scripts see ("truncated", ...), empty for kNone.
std::string_view ProblemName(Problem problem);

// Reads the whole patch, stopping at the first problem.
Patch Read(std::span<const uint8_t> bytes);

// Applies a valid patch read from `bytes` to `source`.
std::vector<uint8_t> Apply(const Patch& patch, std::span<const uint8_t> bytes, std::span<const uint8_t> source);

// The patch that turns `original` into `modified`, or why IPS cannot hold
// the change (in words, empty on success).
struct Written {
    std::vector<uint8_t> bytes;
    std::string refusal;
};
Written Write(std::span<const uint8_t> original, std::span<const uint8_t> modified);

// The records that write bytes[from, end) at offset base + index, added to
// `out`: data records, and RLE records for runs of one byte. None begins at
// 0x454F46: such a record begins a byte earlier, so base + from must not be
// 0x454F46 unless index from - 1 exists. The caller keeps the offsets below
// 16 MiB.
void AddRecords(std::vector<uint8_t>& out, std::span<const uint8_t> bytes, size_t base, size_t from = 0);

}  // namespace ips
