// BPS patches: reading, applying and writing them.
//
// A BPS file builds the target front to back from the source, from its own
// bytes and from what it has built so far:
//   "BPS1", number source-size, number target-size, number metadata-size,
//   metadata bytes, then actions up to the last 12 bytes, then three
//   little-endian CRC-32s: of the source, of the target, and of the patch's
//   bytes before this last one.
// A number is 7 bits a byte, low bits first, the top bit set on its last
// byte, and one taken off for every byte after the first, so that each
// number has one spelling. An action is one number, kind | (length - 1) << 2:
//   0 SourceRead   the source's bytes at the output's own position
//   1 TargetRead   `length` bytes that follow in the patch
//   2 SourceCopy   a number, |d| << 1 | (d < 0): the source pointer moves by
//                  d, then `length` bytes are copied from it (it moves on)
//   3 TargetCopy   the same over the target pointer and the bytes already
//                  built, byte by byte (a copy may overlap its own output)
// Both pointers start at 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bps {

inline constexpr std::string_view kMagic = "BPS1";
inline constexpr size_t kFooterSize = 12;
// The largest source or target a patch may describe.
inline constexpr uint64_t kLargestFile = uint64_t{1} << 60;

enum class Action : uint8_t { kSourceRead, kTargetRead, kSourceCopy, kTargetCopy };

struct Step {
    Action action = Action::kSourceRead;
    uint64_t length = 0;
    uint64_t from = 0;  // the copies: where in the source or target they read
    size_t dataAt = 0;  // TargetRead: where its bytes begin in the patch
};

enum class Problem : uint8_t {
    kNone,
    kNotAPatch,      // no "BPS1" at the start
    kTruncated,      // shorter than a header and the checksums, or a number or bytes run into them
    kPatchChecksum,  // the patch's own CRC-32 is not that of its bytes
    kBadNumber,      // a number too long for 64 bits
    kOutOfRange,     // an action that reads outside the source or the bytes built, or writes past the target's size
    kSizeMismatch,   // the actions end before the target's size
};

struct Patch {
    uint64_t sourceSize = 0;
    uint64_t targetSize = 0;
    std::string metadata;
    uint32_t sourceCrc = 0;
    uint32_t targetCrc = 0;
    uint32_t patchCrc = 0;
    std::vector<Step> steps;
    uint64_t counts[4] = {0, 0, 0, 0};  // actions of each kind
    Problem problem = Problem::kNone;
    size_t problemAt = 0;
    bool valid() const { return problem == Problem::kNone; }
};

std::string_view ProblemName(Problem problem);

// Reads the whole patch, stopping at the first problem: the magic, the
// length, the patch's checksum, then the header and every action.
Patch Read(std::span<const uint8_t> bytes);

// Builds the target of a valid patch. Source bytes the patch reads past the
// end of `source` (a shorter file than the patch was made for) count as zeros.
// The caller keeps targetSize within what it can hold in memory (below 4 GiB
// where size_t has 32 bits).
std::vector<uint8_t> Apply(const Patch& patch, std::span<const uint8_t> bytes, std::span<const uint8_t> source);

// The number's bytes, appended.
void PutNumber(std::vector<uint8_t>& out, uint64_t value);

// The patch from `source` to `target`: copies from both found through hash
// chains of 4-byte groups, and chosen by a parse that prices every action in
// bytes. Memory: the two files' 4 bytes a byte of chains, a table of at most
// 16 MiB, and the parse's window of about 4 MiB, besides the files and the
// patch themselves.
std::vector<uint8_t> Write(std::span<const uint8_t> source, std::span<const uint8_t> target,
                           std::string_view metadata = {});

}  // namespace bps
