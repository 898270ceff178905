// The patch itself is made by the formats library (patchfile::PatchMaker,
// formats/patch_create.h); here ORIGINAL and MODIFIED are read.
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

#include "formats/patch_create.h"
#include "formats/patch_format.h"
#include "mtool/checksum.h"
#include "mtool/io.h"
#include "mtool/report.h"

namespace mtool {

namespace {

constexpr size_t kBlock = patchfile::kCreateBlock;  // bytes of each file per block
constexpr size_t kSlots = 16;                       // blocks in flight: 16 * 2 * 64 KiB = 2 MiB

// One block of both files: the bytes, their CRC-32s, and the runs of MODIFIED
// that must be written. Filled by Scan, taken by the PatchMaker.
struct Block {
    std::vector<uint8_t> bytes[2];  // ORIGINAL, MODIFIED
    size_t length[2] = {0, 0};
    uint32_t crc[2] = {0, 0};
    std::vector<patchfile::Run> runs;
    int64_t index = -1;
    bool ready = false;
    std::exception_ptr error;

    Block() : bytes{std::vector<uint8_t>(kBlock), std::vector<uint8_t>(kBlock)} {}
};

void Scan(Block& blk, bool sums) {
    patchfile::ScanBlock(std::span(blk.bytes[0]).first(blk.length[0]), std::span(blk.bytes[1]).first(blk.length[1]),
                         sums, blk.runs, blk.crc);
}

// The patch goes to the output file.
class Sink final : public patchfile::PatchSink {
  public:
    explicit Sink(OutputFile& out) : out_(out) {}
    void Write(std::span<const uint8_t> data) override { out_.Write(data); }
    void WriteAt(uint64_t pos, std::span<const uint8_t> data) override { out_.WriteAt(pos, data); }
    uint64_t size() const override { return out_.size(); }

  private:
    OutputFile& out_;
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
void RefuseBeyondSums(const patchfile::PatchMaker& maker, const CreateRequest& request) {
    const std::string* names[2] = {&request.original, &request.modified};
    for (int side = 0; side < 2; ++side) {
        if (maker.size(side) > kMostSummed) TooLargeForSums(*names[side], maker.size(side), true);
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
    Sink sink(out);
    patchfile::PatchMaker maker(sink, request.sums);
    patchfile::PatchStats stats;
    try {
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
            maker.Add(pos, std::span(blk->bytes[1]).first(blk->length[1]), blk->runs, blk->length[0], blk->crc[0],
                      blk->crc[1]);
            if (request.sums) RefuseBeyondSums(maker, request);
            pool.Release(k);
        }
        stats = maker.Finish();
    } catch (const patchfile::OutOfReach& e) {
        throw Trouble(request.modified, e.what());
    }
    out.Commit();
    return stats;
}

}  // namespace mtool
