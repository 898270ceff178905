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
// Both files are read once, block by block, and worker threads checksum and
// compare blocks ahead while the calling thread writes the chunks in order
// (BlockPool). A chunk's header is written with its length left open and
// filled in when the chunk ends; the header's sums are filled in at the end,
// so that a target that takes the bytes as they come (a FIFO, standard
// output) gets the patch only once it is complete.
#include "mtool/patch_create.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "formats/patch_format.h"
#include "mtool/checksum.h"
#include "mtool/io.h"
#include "mtool/report.h"

namespace mtool {

namespace {

constexpr size_t kBlock = 1 << 16;  // bytes of each file per block
constexpr size_t kSlots = 16;       // blocks in flight: 16 * 2 * 64 KiB = 2 MiB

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

// A run of bytes of one block that must be written, [start, end).
struct Run {
    uint32_t start;
    uint32_t end;
};

// One block of both files: the bytes, their CRC-32s, and the runs of MODIFIED
// that must be written. Filled by Scan, used by Feed.
struct Block {
    std::vector<uint8_t> bytes[2];  // ORIGINAL, MODIFIED
    size_t length[2] = {0, 0};
    uint32_t crc[2] = {0, 0};
    std::vector<Run> runs;
    int64_t index = -1;
    bool ready = false;
    std::exception_ptr error;

    Block() : bytes{std::vector<uint8_t>(kBlock), std::vector<uint8_t>(kBlock)} {}
};

// The CRC-32 of n bytes of a block. A whole block of zeros (an image's
// padding, a sparse file's holes) has one known beforehand, which spares
// the pass over its bytes: comparing them with zeros is quicker.
uint32_t BlockCrc(const uint8_t* p, size_t n) {
    static const uint32_t kZeroBlockCrc = ZerosCrc32(kBlock);
    if (n == kBlock && FirstNonZero(p, n) == n) return kZeroBlockCrc;
    return Crc32({p, n});
}

void Scan(Block& blk, bool sums) {
    const uint8_t* a = blk.bytes[0].data();
    const uint8_t* b = blk.bytes[1].data();
    size_t na = blk.length[0], nb = blk.length[1];
    blk.runs.clear();
    // Inside ORIGINAL: the bytes that differ.
    size_t i = 0;
    while (i < na) {
        i += FirstDifference(a + i, b + i, na - i);
        if (i == na) break;
        size_t k = i + FirstEqual(a + i, b + i, na - i);
        blk.runs.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(k)});
        i = k;
    }
    // Past its end: the bytes that are not zero.
    i = na;
    while (i < nb) {
        i += FirstNonZero(b + i, nb - i);
        if (i == nb) break;
        size_t k = i + FirstZero(b + i, nb - i);
        blk.runs.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(k)});
        i = k;
    }
    if (sums) {
        // Most blocks are the same in both files: one sum serves both.
        blk.crc[0] = BlockCrc(a, na);
        blk.crc[1] = blk.runs.empty() && na == nb ? blk.crc[0] : BlockCrc(b, nb);
    }
}

// Hands the block at byte `pos` of MODIFIED to the chunk writer.
void Feed(const Block& blk, int64_t pos, ChunkWriter& chunks) {
    const uint8_t* b = blk.bytes[1].data();
    uint32_t at = 0;
    for (const Run& r : blk.runs) {
        chunks.Free(b + at, r.start - at);
        chunks.Must(pos + r.start, b + r.start, r.end - r.start);
        at = r.end;
    }
    chunks.Free(b + at, blk.length[1] - at);
}

// The running CRC-32 and size of both files, block after block.
struct Totals {
    uint32_t crc[2] = {0, 0};
    int64_t size[2] = {0, 0};
    void Add(const Block& blk) {
        for (int side = 0; side < 2; ++side) {
            crc[side] = Crc32Combine(crc[side], blk.crc[side], static_cast<int64_t>(blk.length[side]));
            size[side] += static_cast<int64_t>(blk.length[side]);
        }
    }
};

// MODIFIED ends at `modifiedSize`, before ORIGINAL's `originalSize` bytes
// (when `atLeast`, ORIGINAL, a pipe, was read no further).
[[noreturn]] void Shorter(const CreateRequest& r, int64_t modifiedSize, int64_t originalSize, bool atLeast = false) {
    throw Trouble(r.modified, std::to_string(modifiedSize) + " bytes, shorter than " + r.original + " (" +
                                  (atLeast ? "at least " : "") + std::to_string(originalSize) +
                                  " bytes); QUORVELT never shortens a file");
}

// The most bytes the header's sums can describe.
constexpr int64_t kMostSummed = UINT32_MAX;

// `size` bytes, or at least that many of a stream read no further.
[[noreturn]] void TooLargeForSums(const std::string& name, int64_t size, bool atLeast = false) {
    throw Trouble(name, (atLeast ? "at least " : "") + std::to_string(size) +
                            " bytes, more than the checksums can describe (at most " + std::to_string(kMostSummed) +
                            " bytes); --no-sums leaves them out");
}

// A stream is read no further than the sums can count: beyond that it is
// refused at once, from the bytes read so far.
void RefuseBeyondSums(const Totals& totals, const CreateRequest& request) {
    const std::string* names[2] = {&request.original, &request.modified};
    for (int side = 0; side < 2; ++side) {
        if (totals.size[side] > kMostSummed) TooLargeForSums(*names[side], totals.size[side], true);
    }
}

// Both files block by block, taken in order by the calling thread. Two
// regular files are read by place: worker threads read, checksum and scan
// the blocks ahead (at most kSlots of them), and the calling thread scans
// those nobody has taken while it would wait. Anything else (a pipe, a
// device) is read in turn by the calling thread, which scans it too: a
// stream is seldom quicker than one thread's checksums, and handing its
// blocks over would cost more than it saves. Where no worker thread can be
// started, the calling thread does all the work itself.
class BlockPool {
  public:
    BlockPool(InputFile& original, InputFile& modified, bool sums)
        : files_{&original, &modified},
          sums_(sums),
          byPlace_(original.RegularSize() >= 0 && modified.RegularSize() >= 0),
          slots_(byPlace_ ? kSlots : 1) {
        if (!byPlace_) return;
        sizes_[0] = original.RegularSize();
        sizes_[1] = modified.RegularSize();
        blocks_ = (sizes_[1] + static_cast<int64_t>(kBlock) - 1) / static_cast<int64_t>(kBlock);
        const unsigned workers = SumThreads(kSlots / 2) - 1;  // the calling thread works too
        threads_.reserve(workers);
        for (unsigned w = 0; w < workers; ++w) {
            try {
                threads_.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                break;  // no more threads to be had (a limit on memory or processes): fewer, or none
            }
        }
    }
    ~BlockPool() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        work_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // Block k, once scanned; nullptr past MODIFIED's end. Blocks are taken
    // in order, and Release gives each one's slot back.
    const Block* Get(int64_t k) {
        Block& blk = Slot(k);
        if (!byPlace_) {
            if (ended_) return nullptr;
            for (int side = 0; side < 2; ++side) blk.length[side] = files_[side]->ReadFull(blk.bytes[side]);
            ended_ = blk.length[1] < kBlock;
            Process(blk, k);
        } else if (k >= blocks_) {
            return nullptr;
        } else if (threads_.empty()) {
            Process(blk, k);
        } else {
            // Rather than sleep until a worker is done with block k, the
            // calling thread scans the next block nobody has taken yet;
            // it sleeps only when there is none.
            std::unique_lock lock(mutex_);
            while (!(blk.ready && blk.index == k)) {
                if (!Claimable()) {
                    done_.wait(lock);
                    continue;
                }
                const int64_t j = next_++;
                lock.unlock();
                Process(Slot(j), j);
                lock.lock();
                Slot(j).ready = true;
            }
        }
        if (blk.error) std::rethrow_exception(blk.error);
        return &blk;
    }
    void Release(int64_t k) {
        {
            std::lock_guard lock(mutex_);
            Slot(k).ready = false;
            consumed_ = k + 1;
        }
        work_.notify_one();
    }

  private:
    Block& Slot(int64_t k) { return slots_[static_cast<size_t>(k) % slots_.size()]; }
    // A block is left for a thread to take, with a slot free for it (under
    // the mutex).
    bool Claimable() const { return next_ < blocks_ && next_ < consumed_ + static_cast<int64_t>(kSlots); }

    // Scans block k, read by place first when the files are; a failure is
    // kept for the caller to meet.
    void Process(Block& blk, int64_t k) {
        blk.error = nullptr;
        try {
            if (byPlace_) {
                const int64_t at = k * static_cast<int64_t>(kBlock);
                for (int side = 0; side < 2; ++side) {
                    const int64_t n = std::clamp<int64_t>(sizes_[side] - at, 0, static_cast<int64_t>(kBlock));
                    blk.length[side] = static_cast<size_t>(n);
                    files_[side]->ReadAt(at, std::span(blk.bytes[side]).first(blk.length[side]));
                }
            }
            Scan(blk, sums_);
        } catch (...) {
            blk.error = std::current_exception();
        }
        blk.index = k;
    }

    void Work() {
        for (;;) {
            int64_t k;
            {
                std::unique_lock lock(mutex_);
                work_.wait(lock, [&] { return stop_ || Claimable(); });
                if (stop_) return;
                k = next_++;
            }
            Block& blk = Slot(k);
            Process(blk, k);
            {
                std::lock_guard lock(mutex_);
                blk.ready = true;
            }
            done_.notify_one();
        }
    }

    InputFile* files_[2];
    bool sums_;
    bool byPlace_;
    std::vector<Block> slots_;
    int64_t sizes_[2] = {0, 0};
    int64_t blocks_ = 0;  // by place: MODIFIED's blocks
    bool ended_ = false;  // streams: MODIFIED's end is read
    std::mutex mutex_;
    std::condition_variable work_;  // a slot free for a worker, or the stop
    std::condition_variable done_;  // a block scanned, for the caller
    int64_t next_ = 0;              // the next block a worker takes
    int64_t consumed_ = 0;          // blocks the caller is done with
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace

CreateResult CreatePatch(const CreateRequest& request) {
    InputFile original(request.original);
    InputFile modified(request.modified);
    RefuseOutputOverInput(request.patch, {&original, &modified});
    // What the sizes of regular files refuse is refused before a byte is
    // read.
    bool regular = original.RegularSize() >= 0 && modified.RegularSize() >= 0;
    if (regular && modified.RegularSize() < original.RegularSize()) {
        Shorter(request, modified.RegularSize(), original.RegularSize());
    }
    if (request.sums) {
        for (const InputFile* file : {&original, &modified}) {
            if (file->RegularSize() > kMostSummed) TooLargeForSums(file->name(), file->RegularSize());
        }
    }

    // The header's sums and the chunks' lengths are filled in afterwards.
    OutputFile out(request.patch, rt::Writes::kGoingBack);
    out.Write(patchfile::EncodePatchHeader(patchfile::MakePatchHeader(std::nullopt)));
    ChunkWriter chunks(out, request.modified);
    Totals totals;
    {
        BlockPool pool(original, modified, request.sums);
        bool originalEnded = false;
        for (int64_t k = 0;; ++k) {
            const Block* blk = pool.Get(k);
            if (blk == nullptr) break;
            const int64_t pos = k * static_cast<int64_t>(kBlock);
            if (blk->length[1] < blk->length[0] || (originalEnded && blk->length[0] > 0)) {
                // ORIGINAL, a stream, has ended only when its block is not full.
                Shorter(request, pos + static_cast<int64_t>(blk->length[1]), pos + static_cast<int64_t>(blk->length[0]),
                        blk->length[0] == kBlock);
            }
            if (blk->length[0] < kBlock) originalEnded = true;
            Feed(*blk, pos, chunks);
            totals.Add(*blk);
            if (request.sums) RefuseBeyondSums(totals, request);
            pool.Release(k);
        }
    }
    chunks.Finish(totals.size[1], totals.size[1] > totals.size[0]);

    if (request.sums) {
        patchfile::Sums sums{};
        patchfile::FileSum* sum[2] = {&sums.original, &sums.modified};
        for (int side = 0; side < 2; ++side) {
            *sum[side] = {static_cast<uint32_t>(totals.size[side]), totals.crc[side]};
        }
        out.WriteAt(0, patchfile::EncodePatchHeader(patchfile::MakePatchHeader(sums)));
    }
    int64_t patchBytes = static_cast<int64_t>(out.size());
    out.Commit();
    return {chunks.chunks(), chunks.dataBytes(), patchBytes};
}

}  // namespace mtool
