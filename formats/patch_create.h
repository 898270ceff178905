// Making the smallest QUORVELT patch that turns ORIGINAL into MODIFIED, in
// one pass over both files block by block: what `mtool patch create` and
// the web patch page write, byte for byte.
//
// How the patch is made smallest: every chunk costs its 32-byte header, so
// two runs of bytes that must be written go into one chunk when fewer than
// 32 bytes lie between them, and into two otherwise. A byte must be written
// when it differs from ORIGINAL's, or, past ORIGINAL's end, when it is not
// zero: QUORVELT grows the file with zeros up to a chunk that starts beyond
// its end. When MODIFIED ends in such zeros, the file still has to reach
// MODIFIED's size: the last chunk is extended to the end when fewer than 32
// bytes are missing, else a chunk of length 0 at the end grows the file.
// Each of these choices is the cheaper of two that do not affect each
// other, so the patch is the smallest the format allows.
//
// A chunk's header is written with its length left open and filled in when
// the chunk ends; the header's sums are filled in at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace patchfile {

// The bytes of each file in a block (the last block may be shorter).
inline constexpr size_t kCreateBlock = size_t{1} << 16;

// Where the patch goes: written in order, with headers filled in later.
class PatchSink {
  public:
    virtual void Write(std::span<const uint8_t> data) = 0;
    virtual void WriteAt(uint64_t pos, std::span<const uint8_t> data) = 0;
    virtual uint64_t size() const = 0;

  protected:
    ~PatchSink() = default;
};

// A change the format cannot reach (a chunk past byte 2147483647); its
// words follow MODIFIED's name.
class OutOfReach : public std::runtime_error {
  public:
    explicit OutOfReach(int64_t pos);
};

// A run of bytes of one block that must be written, [start, end).
struct Run {
    uint32_t start;
    uint32_t end;
};

// The runs of a block of MODIFIED that must be written: inside ORIGINAL's
// block the bytes that differ, past its end the bytes that are not zero.
void FindRuns(std::span<const uint8_t> original, std::span<const uint8_t> modified, std::vector<Run>& runs);

// The CRC-32 of a block; a whole block of zeros (an image's padding, a
// sparse file's holes) is known beforehand.
uint32_t BlockCrc(std::span<const uint8_t> block);

// A block of both files scanned: its runs (FindRuns) and, when `sums`,
// both CRC-32s (else 0s); a block equal in both files is summed once.
void ScanBlock(std::span<const uint8_t> original, std::span<const uint8_t> modified, bool sums, std::vector<Run>& runs,
               uint32_t crc[2]);

struct PatchStats {
    int64_t chunks = 0;
    int64_t dataBytes = 0;
    int64_t patchBytes = 0;
};

// The patch, block after block of both files in order.
class PatchMaker {
  public:
    // Writes the header (its sums filled in by Finish when `sums`).
    PatchMaker(PatchSink& out, bool sums);

    // The block of MODIFIED at byte `pos` with its runs (FindRuns), the
    // length of ORIGINAL's block and both blocks' CRC-32s (when `sums`).
    void Add(int64_t pos, std::span<const uint8_t> modified, std::span<const Run> runs, size_t originalLength,
             uint32_t originalCrc, uint32_t modifiedCrc);

    // The bytes of ORIGINAL (side 0) and MODIFIED (side 1) so far.
    int64_t size(int side) const { return size_[side]; }

    // Ends the last chunk, grows the file to MODIFIED's size where needed
    // and writes the sums.
    PatchStats Finish();

  private:
    void Free(const uint8_t* data, size_t n);
    void Must(int64_t pos, const uint8_t* data, size_t n);
    void Open(int64_t pos);
    void Data(int64_t pos, const uint8_t* data, size_t n);
    void Close();

    PatchSink& out_;
    bool sums_;
    bool open_ = false;
    int64_t chunkStart_ = 0;
    int64_t chunkEnd_ = 0;
    int64_t lastEnd_ = 0;  // where the last closed chunk ended
    uint64_t headerAt_ = 0;
    std::vector<uint8_t> gap_;  // free bytes behind the open chunk, fewer than 32
    int64_t chunks_ = 0;
    int64_t dataBytes_ = 0;
    uint32_t crc_[2] = {0, 0};
    int64_t size_[2] = {0, 0};
};

}  // namespace patchfile
