// Reading a patch as QUORVELT would, without applying it, laying its chunks
// over a binary file to see what QUORVELT would make of it, and what the
// binary file is to the patch. mtool's patch commands and the web patch page
// both stand on these; the files come through ByteReader, so that either
// reads them its own way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/patch_format.h"

namespace patchfile {

// A file to read: in turn (ReadFull, Skip) and, for a patch whose chunks
// are laid over a file, by place (ReadAt). A failure is the reader's to
// throw.
class ByteReader {
  public:
    // Exactly buf.size() bytes unless the file ends first; the count.
    virtual size_t ReadFull(std::span<uint8_t> buf) = 0;
    // Moves n bytes on (fewer at the end of the file); the count.
    virtual int64_t Skip(int64_t n) = 0;
    // Exactly buf.size() bytes from byte `pos`.
    virtual void ReadAt(int64_t pos, std::span<uint8_t> buf) = 0;

  protected:
    ~ByteReader() = default;
};

struct ChunkEntry {
    int32_t offset;
    int32_t length;
    int64_t dataAt;  // byte of the patch file where its data begins
};

struct PatchReport {
    bool headerRead = false;  // all 32 header bytes were there
    PatchHeader header{};
    std::optional<Sums> sums;
    std::vector<ChunkEntry> chunks;  // the chunks before any problem
    int64_t dataBytes = 0;
    Problem problem = Problem::kNone;
    size_t problemChunk = 0;  // the chunk concerned, counting from 1; 0 for the header
    int64_t problemAt = 0;    // byte of the patch file where it lies
    bool valid() const { return problem == Problem::kNone; }
};

// Reads the whole patch front to back, stopping at the first problem where
// QUORVELT would stop.
PatchReport ReadPatch(ByteReader& patch);

// Why QUORVELT would refuse the patch, in words ("" when it would not).
std::string ProblemText(const PatchReport& r);

struct LayOverResult {
    FileSum input;  // the binary file as it is (size cut to 32 bits)
    int64_t inputSize = 0;
    FileSum result;  // what QUORVELT would make of it
    int64_t resultSize = 0;
};

// Reads `binary` in turn with the chunks of a valid patch laid over it, as
// QUORVELT applies them (later chunks win, zeros where the file grows): the
// sums of the file and of the result, and the result itself handed to
// `sink` block by block when one is given.
LayOverResult LayOver(ByteReader& binary, ByteReader& patch, const PatchReport& report,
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

// What a binary file is to a patch with sums: the original it was made for,
// the modified file it makes (already patched), a file the patch turns into
// the modified file all the same (one left half-patched, or one that
// differs only in bytes the patch writes), or none of these; unknown for a
// patch without sums.
enum class State { kOriginal, kPatched, kCompletes, kMismatch, kUnknown };

// The states' names, as check prints them.
inline constexpr const char* kStateNames[] = {"original", "patched", "completes", "mismatch", "unknown"};

bool Matches(int64_t size, uint32_t crc, const FileSum& s);
// The state from a patch's sums (none for a QUORVELT patch made without
// them, or an IPS patch) and what laying it over the file gave.
State StateOf(const std::optional<Sums>& sums, const LayOverResult& lay);
// The states in which the result is written without being forced.
bool Fits(State state);

}  // namespace patchfile
