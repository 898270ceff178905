#include "formats/patch_create.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "formats/crc32.h"
#include "formats/patch_format.h"

namespace patchfile {

namespace {

constexpr size_t kMaxGap = kHeaderSize - 1;  // free bytes a chunk may take in

// Where `a` and `b` first differ within n bytes (n when nowhere): whole
// pages by memcmp first, then lines, then bytes.
size_t FirstDifference(const uint8_t* a, const uint8_t* b, size_t n) {
    size_t i = 0;
    for (size_t step : {size_t{4096}, size_t{64}}) {
        while (i + step <= n && std::memcmp(a + i, b + i, step) == 0) i += step;
    }
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// Where `a` and `b` are next equal within n bytes (n when nowhere).
size_t FirstEqual(const uint8_t* a, const uint8_t* b, size_t n) {
    size_t i = 0;
    while (i < n && a[i] != b[i]) ++i;
    return i;
}

// A page of zeros to compare with.
constexpr std::array<uint8_t, 4096> kZeroPage{};

// Where the first byte that is not zero lies within n bytes (n when
// nowhere): whole pages by memcmp first, as FirstDifference does.
size_t FirstNonZero(const uint8_t* p, size_t n) {
    size_t i = 0;
    while (i + kZeroPage.size() <= n && std::memcmp(p + i, kZeroPage.data(), kZeroPage.size()) == 0) {
        i += kZeroPage.size();
    }
    while (i + 8 <= n) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w != 0) break;
        i += 8;
    }
    while (i < n && p[i] == 0) ++i;
    return i;
}

size_t FirstZero(const uint8_t* p, size_t n) {
    size_t i = 0;
    while (i < n && p[i] != 0) ++i;
    return i;
}

}  // namespace

OutOfReach::OutOfReach(int64_t pos)
    : std::runtime_error("needs a chunk at byte " + std::to_string(pos) +
                         ", beyond the patch format's reach (offsets up to 2147483647)") {}

void FindRuns(std::span<const uint8_t> original, std::span<const uint8_t> modified, std::vector<Run>& runs) {
    const uint8_t* a = original.data();
    const uint8_t* b = modified.data();
    const size_t na = original.size(), nb = modified.size();
    runs.clear();
    // Inside ORIGINAL: the bytes that differ.
    size_t i = 0;
    while (i < na) {
        i += FirstDifference(a + i, b + i, na - i);
        if (i == na) break;
        size_t k = i + FirstEqual(a + i, b + i, na - i);
        runs.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(k)});
        i = k;
    }
    // Past its end: the bytes that are not zero.
    i = na;
    while (i < nb) {
        i += FirstNonZero(b + i, nb - i);
        if (i == nb) break;
        size_t k = i + FirstZero(b + i, nb - i);
        runs.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(k)});
        i = k;
    }
}

uint32_t BlockCrc(std::span<const uint8_t> block) {
    static const uint32_t kZeroBlockCrc = ZerosCrc32(kCreateBlock);
    if (block.size() == kCreateBlock && FirstNonZero(block.data(), block.size()) == block.size()) return kZeroBlockCrc;
    return Crc32(block);
}

void ScanBlock(std::span<const uint8_t> original, std::span<const uint8_t> modified, bool sums, std::vector<Run>& runs,
               uint32_t crc[2]) {
    FindRuns(original, modified, runs);
    crc[0] = crc[1] = 0;
    if (sums) {
        // Most blocks are the same in both files: one sum serves both.
        crc[0] = BlockCrc(original);
        crc[1] = runs.empty() && original.size() == modified.size() ? crc[0] : BlockCrc(modified);
    }
}

PatchMaker::PatchMaker(PatchSink& out, bool sums) : out_(out), sums_(sums) {
    out_.Write(EncodePatchHeader(MakePatchHeader(std::nullopt)));
}

void PatchMaker::Add(int64_t pos, std::span<const uint8_t> modified, std::span<const Run> runs, size_t originalLength,
                     uint32_t originalCrc, uint32_t modifiedCrc) {
    const uint8_t* b = modified.data();
    uint32_t at = 0;
    for (const Run& r : runs) {
        Free(b + at, r.start - at);
        Must(pos + r.start, b + r.start, r.end - r.start);
        at = r.end;
    }
    Free(b + at, modified.size() - at);
    const size_t lengths[2] = {originalLength, modified.size()};
    const uint32_t crcs[2] = {originalCrc, modifiedCrc};
    for (int side = 0; side < 2; ++side) {
        if (sums_) crc_[side] = Crc32Combine(crc_[side], crcs[side], static_cast<int64_t>(lengths[side]));
        size_[side] += static_cast<int64_t>(lengths[side]);
    }
}

PatchStats PatchMaker::Finish() {
    const int64_t end = size_[1];
    const bool grow = size_[1] > size_[0];
    if (open_ && grow && chunkEnd_ < end) {
        // Fewer than 32 bytes are missing: the last chunk takes them.
        Data(chunkEnd_, gap_.data(), gap_.size());
        gap_.clear();
    }
    if (open_) Close();
    if (grow && lastEnd_ < end) {
        Open(end);
        Close();
    }
    if (sums_) {
        Sums sums{};
        FileSum* sum[2] = {&sums.original, &sums.modified};
        for (int side = 0; side < 2; ++side) *sum[side] = {static_cast<uint32_t>(size_[side]), crc_[side]};
        out_.WriteAt(0, EncodePatchHeader(MakePatchHeader(sums)));
    }
    return {chunks_, dataBytes_, static_cast<int64_t>(out_.size())};
}

// Bytes [pos, pos + n) of MODIFIED need not be written (equal to
// ORIGINAL's, or zeros past its end).
void PatchMaker::Free(const uint8_t* data, size_t n) {
    if (!open_) return;
    if (gap_.size() + n > kMaxGap) {
        Close();
        return;
    }
    gap_.insert(gap_.end(), data, data + n);
}

// Bytes [pos, pos + n) must be written; pos is where the last call ended.
void PatchMaker::Must(int64_t pos, const uint8_t* data, size_t n) {
    if (open_) {
        if (!gap_.empty()) {
            Data(pos - static_cast<int64_t>(gap_.size()), gap_.data(), gap_.size());
            gap_.clear();
        }
    } else {
        Open(pos);
    }
    Data(pos, data, n);
}

void PatchMaker::Open(int64_t pos) {
    if (pos > kHighestOffset) throw OutOfReach(pos);
    open_ = true;
    chunkStart_ = pos;
    chunkEnd_ = pos;
    headerAt_ = out_.size();
    HeaderBytes placeholder{};
    out_.Write(placeholder);
}

void PatchMaker::Data(int64_t pos, const uint8_t* data, size_t n) {
    while (n > 0) {
        // A chunk holds at most 2147483647 bytes; a longer run goes on in a
        // new chunk.
        int64_t room = kHighestOffset - (chunkEnd_ - chunkStart_);
        if (room == 0) {
            Close();
            Open(pos);
            continue;
        }
        size_t take = static_cast<size_t>(std::min<int64_t>(room, static_cast<int64_t>(n)));
        out_.Write({data, take});
        chunkEnd_ += static_cast<int64_t>(take);
        pos += static_cast<int64_t>(take);
        data += take;
        n -= take;
    }
}

void PatchMaker::Close() {
    int32_t length = static_cast<int32_t>(chunkEnd_ - chunkStart_);
    out_.WriteAt(headerAt_, EncodeChunkHeader(MakeChunkHeader(static_cast<int32_t>(chunkStart_), length)));
    ++chunks_;
    dataBytes_ += length;
    lastEnd_ = chunkEnd_;
    open_ = false;
    gap_.clear();
}

}  // namespace patchfile
