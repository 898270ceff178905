// How the patch is made smallest: every chunk costs its 32-byte header, so
// two runs of bytes that must be written go into one chunk when fewer than 32
// bytes lie between them, and into two otherwise. A byte must be written
// when it differs from ORIGINAL's, or, past ORIGINAL's end, when it is not
// zero: QUORVELT grows the file with zeros up to a chunk that starts beyond
// its end. When MODIFIED ends in such zeros, the file still has to reach
// MODIFIED's size: the last chunk is extended to the end when fewer than 32
// bytes are missing, else a chunk of length 0 at the end grows the file.
// Each of these choices is the cheaper of two that do not affect each
// other, so the patch is the smallest the format allows.
//
// Both files are read once, block by block; their CRC-32s are computed by
// two threads, one per file, while the main thread compares the blocks and
// writes the chunks. A chunk's header is written with its length left open
// and filled in when the chunk ends.
#include "mtool/patch_create.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <semaphore>
#include <span>
#include <thread>
#include <vector>

#include "mtool/io.h"
#include "mtool/report.h"
#include "patcher/patch_format.h"

namespace mtool {

namespace {

constexpr size_t kBlock = 1 << 18;  // bytes of each file per slot
constexpr size_t kSlots = 8;        // blocks in flight: 2 * 8 * 256 KiB = 4 MiB
constexpr int64_t kChunkCost = static_cast<int64_t>(patchfile::kHeaderSize);

// The chunks of the patch as they are found, written straight to the output.
class ChunkWriter {
  public:
    ChunkWriter(OutputFile& out, const std::string& modifiedName) : out_(out), modifiedName_(modifiedName) {}

    // Bytes [pos, pos + n) of MODIFIED need not be written (equal to
    // ORIGINAL's, or zeros past its end).
    void Free(const uint8_t* data, size_t n) {
        if (!open_) return;
        if (gap_.size() + n > kMaxGap) {
            Close();
            return;
        }
        gap_.insert(gap_.end(), data, data + n);
    }

    // Bytes [pos, pos + n) must be written; pos is where the last call ended.
    void Must(int64_t pos, const uint8_t* data, size_t n) {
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

    // MODIFIED ended at `end`; `grow` when it is longer than ORIGINAL.
    void Finish(int64_t end, bool grow) {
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
    }

    int64_t chunks() const { return chunks_; }
    int64_t dataBytes() const { return dataBytes_; }

  private:
    static constexpr size_t kMaxGap = patchfile::kHeaderSize - 1;  // free bytes a chunk may take in

    void Open(int64_t pos) {
        if (pos > patchfile::kHighestOffset) {
            throw Trouble(modifiedName_, "needs a chunk at byte " + std::to_string(pos) +
                                             ", beyond the patch format's reach (offsets up to 2147483647)");
        }
        open_ = true;
        chunkStart_ = pos;
        chunkEnd_ = pos;
        headerAt_ = out_.size();
        patchfile::HeaderBytes placeholder{};
        out_.Write(placeholder);
    }

    void Data(int64_t pos, const uint8_t* data, size_t n) {
        while (n > 0) {
            // A chunk holds at most 2147483647 bytes; a longer run goes on
            // in a new chunk.
            int64_t room = patchfile::kHighestOffset - (chunkEnd_ - chunkStart_);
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

    void Close() {
        int32_t length = static_cast<int32_t>(chunkEnd_ - chunkStart_);
        out_.WriteAt(headerAt_, patchfile::EncodeChunkHeader(
                                    patchfile::MakeChunkHeader(static_cast<int32_t>(chunkStart_), length)));
        ++chunks_;
        dataBytes_ += length;
        lastEnd_ = chunkEnd_;
        open_ = false;
        gap_.clear();
    }

    OutputFile& out_;
    const std::string& modifiedName_;
    bool open_ = false;
    int64_t chunkStart_ = 0;
    int64_t chunkEnd_ = 0;
    int64_t lastEnd_ = 0;  // where the last closed chunk ended
    uint64_t headerAt_ = 0;
    std::vector<uint8_t> gap_;  // free bytes behind the open chunk, fewer than 32
    int64_t chunks_ = 0;
    int64_t dataBytes_ = 0;
};

// Where `a` and `b` first differ within n bytes (n when nowhere).
size_t FirstDifference(const uint8_t* a, const uint8_t* b, size_t n) {
    constexpr size_t kStep = 64;
    size_t i = 0;
    while (i + kStep <= n && std::memcmp(a + i, b + i, kStep) == 0) i += kStep;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// Where `a` and `b` are next equal within n bytes (n when nowhere).
size_t FirstEqual(const uint8_t* a, const uint8_t* b, size_t n) {
    size_t i = 0;
    while (i < n && a[i] != b[i]) ++i;
    return i;
}

size_t FirstNonZero(const uint8_t* p, size_t n) {
    size_t i = 0;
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

// One block of each file.
struct Slot {
    std::array<uint8_t, kBlock> bytes[2];
    size_t length[2] = {0, 0};
};

// The CRC-32 of one file, computed in a thread of its own over the slots in
// the order the main thread fills them. A slot of length 0 ends it.
struct CrcLane {
    std::counting_semaphore<kSlots> filled{0};
    std::counting_semaphore<kSlots> done{kSlots};
    uLong crc = crc32(0L, Z_NULL, 0);
    int64_t size = 0;
};

void RunLane(CrcLane& lane, std::vector<Slot>& slots, int side) {
    for (size_t i = 0;; i = (i + 1) % kSlots) {
        lane.filled.acquire();
        const Slot& s = slots[i];
        size_t n = s.length[side];
        if (n == 0) {
            lane.done.release();
            return;
        }
        lane.crc = crc32(lane.crc, s.bytes[side].data(), static_cast<uInt>(n));
        lane.size += static_cast<int64_t>(n);
        lane.done.release();
    }
}

// Reads both files slot by slot and hands each block pair to `compare`;
// with sums, the lanes compute the CRC-32s alongside.
template <typename Compare>
std::optional<patchfile::Sums> ReadBoth(InputFile& original, InputFile& modified, bool sums, Compare compare) {
    std::vector<Slot> slots(sums ? kSlots : 1);
    if (!sums) {
        for (;;) {
            Slot& s = slots[0];
            s.length[0] = original.ReadFull(s.bytes[0]);
            s.length[1] = modified.ReadFull(s.bytes[1]);
            if (s.length[0] == 0 && s.length[1] == 0) return std::nullopt;
            compare(s);
        }
    }

    CrcLane lanes[2];
    // The lanes always get their end slot, also when compare throws.
    struct Lanes {
        CrcLane* lanes;
        std::vector<Slot>& slots;
        size_t next = 0;
        std::jthread threads[2];
        void Push() {
            for (CrcLane* l : {&lanes[0], &lanes[1]}) l->filled.release();
            next = (next + 1) % kSlots;
        }
        Slot& Take() {
            for (CrcLane* l : {&lanes[0], &lanes[1]}) l->done.acquire();
            return slots[next];
        }
        ~Lanes() {
            Slot& end = Take();
            end.length[0] = end.length[1] = 0;
            Push();
        }
    };
    {
        Lanes run{lanes, slots, 0, {}};
        run.threads[0] = std::jthread([&] { RunLane(lanes[0], slots, 0); });
        run.threads[1] = std::jthread([&] { RunLane(lanes[1], slots, 1); });
        for (;;) {
            Slot& s = run.Take();
            s.length[0] = original.ReadFull(s.bytes[0]);
            s.length[1] = modified.ReadFull(s.bytes[1]);
            if (s.length[0] == 0 && s.length[1] == 0) {
                // Given back unused: the destructor's end slot is this one.
                for (CrcLane* l : {&lanes[0], &lanes[1]}) l->done.release();
                break;
            }
            compare(s);
            run.Push();
        }
    }
    auto sum = [&](const CrcLane& l, const std::string& name) {
        if (l.size > static_cast<int64_t>(UINT32_MAX)) {
            throw Trouble(name, "larger than the checksums can describe (4294967295 bytes); use --no-sums");
        }
        return patchfile::FileSum{static_cast<uint32_t>(l.size), static_cast<uint32_t>(l.crc)};
    };
    return patchfile::Sums{sum(lanes[0], original.name()), sum(lanes[1], modified.name())};
}

[[noreturn]] void Shorter(const CreateRequest& r) {
    throw Trouble(r.modified, "shorter than " + r.original + "; QUORVELT never shortens a file");
}

}  // namespace

CreateResult CreatePatch(const CreateRequest& request) {
    InputFile original(request.original);
    InputFile modified(request.modified);
    if (SameFile(request.patch, original.fd()) || SameFile(request.patch, modified.fd())) {
        throw Trouble(request.patch, "is one of the input files; give the patch a name of its own");
    }
    if (original.RegularSize() >= 0 && modified.RegularSize() >= 0 && modified.RegularSize() < original.RegularSize()) {
        Shorter(request);
    }

    OutputFile out(request.patch);
    patchfile::HeaderBytes header = patchfile::EncodePatchHeader(patchfile::MakePatchHeader(std::nullopt));
    out.Write(header);

    ChunkWriter chunks(out, request.modified);
    int64_t pos = 0;  // of the slot's first byte
    int64_t originalLength = 0;
    bool originalEnded = false;
    auto compare = [&](const Slot& s) {
        const uint8_t* a = s.bytes[0].data();
        const uint8_t* b = s.bytes[1].data();
        size_t na = s.length[0], nb = s.length[1];
        if (nb < na || (originalEnded && na > 0)) Shorter(request);
        // Inside ORIGINAL: the bytes that differ must be written.
        size_t i = 0;
        while (i < na) {
            size_t j = i + FirstDifference(a + i, b + i, na - i);
            chunks.Free(b + i, j - i);
            if (j == na) break;
            size_t k = j + FirstEqual(a + j, b + j, na - j);
            chunks.Must(pos + static_cast<int64_t>(j), b + j, k - j);
            i = k;
        }
        // Past its end: the bytes that are not zero.
        i = na;
        while (i < nb) {
            size_t j = i + FirstNonZero(b + i, nb - i);
            chunks.Free(b + i, j - i);
            if (j == nb) break;
            size_t k = j + FirstZero(b + j, nb - j);
            chunks.Must(pos + static_cast<int64_t>(j), b + j, k - j);
            i = k;
        }
        if (na < kBlock) originalEnded = true;
        originalLength += static_cast<int64_t>(na);
        pos += static_cast<int64_t>(nb);
    };
    std::optional<patchfile::Sums> sums = ReadBoth(original, modified, request.sums, compare);

    chunks.Finish(pos, pos > originalLength);
    if (sums) out.WriteAt(0, patchfile::EncodePatchHeader(patchfile::MakePatchHeader(sums)));
    int64_t patchBytes = static_cast<int64_t>(out.size());
    out.Commit();
    return {chunks.chunks(), chunks.dataBytes(), patchBytes};
}

}  // namespace mtool
