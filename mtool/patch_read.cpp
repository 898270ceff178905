#include "mtool/patch_read.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "mtool/checksum.h"

namespace mtool {

PatchReport ReadPatch(InputFile& patch) {
    FileReader reader(patch);
    return patchfile::ReadPatch(reader);
}

namespace {

patchfile::FileSum SumOf(int64_t size, uint32_t crc) { return {static_cast<uint32_t>(size), crc}; }

// The binary file is summed in stretches of at most this many bytes, each
// on one thread; a stretch never crosses the edge of a piece.
constexpr int64_t kStretch = 1 << 18;
// Threads that sum the binary file, the calling one included.
constexpr unsigned kMostSummers = 8;

struct Stretch {
    int64_t from;
    int64_t length;
};

// The CRC-32 of each stretch of the binary file, read on several threads.
std::vector<uint32_t> SumStretches(InputFile& binary, const std::vector<Stretch>& stretches) {
    std::vector<uint32_t> crcs(stretches.size());
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    std::exception_ptr error;
    auto work = [&] {
        std::vector<uint8_t> buffer(static_cast<size_t>(kStretch));
        for (size_t i = next++; i < stretches.size() && !failed; i = next++) {
            try {
                std::span<uint8_t> bytes = std::span(buffer).first(static_cast<size_t>(stretches[i].length));
                binary.ReadAt(stretches[i].from, bytes);
                crcs[i] = Crc32(bytes);
            } catch (...) {
                std::lock_guard lock(errorMutex);
                if (!error) error = std::current_exception();
                failed = true;
            }
        }
    };
    const int64_t enough = static_cast<int64_t>(stretches.size() / 4);  // a thread takes at least 4 stretches
    const unsigned helpers =
        static_cast<unsigned>(std::clamp<int64_t>(int64_t{SumThreads(kMostSummers)} - 1, 0, enough));
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (unsigned t = 0; t < helpers; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // no more threads to be had: fewer, or the calling one alone
        }
    }
    work();
    for (std::thread& t : threads) t.join();
    if (error) std::rethrow_exception(error);
    return crcs;
}

// The CRC-32 of `length` bytes of the patch from byte `from`.
uint32_t PatchCrc(InputFile& patch, int64_t from, int64_t length) {
    std::array<uint8_t, 1 << 16> block;
    uint32_t crc = 0;
    while (length > 0) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(length, static_cast<int64_t>(block.size())));
        patch.ReadAt(from, std::span(block).first(n));
        crc = Crc32(std::span(block).first(n), crc);
        from += static_cast<int64_t>(n);
        length -= static_cast<int64_t>(n);
    }
    return crc;
}

}  // namespace

LayOverResult SumPieces(InputFile& binary, InputFile& patch, const std::vector<Piece>& pieces, int64_t binarySize) {
    // The binary file in stretches that end at every edge of a piece.
    std::vector<Stretch> stretches;
    auto cut = [&](int64_t from, int64_t to) {
        for (; from < to; from += kStretch) stretches.push_back({from, std::min(kStretch, to - from)});
    };
    int64_t pos = 0;
    for (const Piece& p : pieces) {
        const int64_t end = std::min(p.at + p.length, binarySize);
        if (p.at >= binarySize) break;
        cut(pos, end);
        pos = end;
    }
    cut(pos, binarySize);
    const std::vector<uint32_t> crcs = SumStretches(binary, stretches);

    uint32_t binaryCrc = 0;
    for (size_t i = 0; i < stretches.size(); ++i) binaryCrc = Crc32Combine(binaryCrc, crcs[i], stretches[i].length);

    uint32_t resultCrc = 0;
    int64_t resultSize = 0;
    size_t s = 0;  // the first stretch at or behind the current piece
    for (const Piece& p : pieces) {
        uint32_t crc = 0;
        switch (p.from) {
            case Piece::From::kBinary:
                while (s < stretches.size() && stretches[s].from < p.at) ++s;
                for (int64_t end = p.at + p.length; s < stretches.size() && stretches[s].from < end; ++s) {
                    crc = Crc32Combine(crc, crcs[s], stretches[s].length);
                }
                break;
            case Piece::From::kPatch:
                crc = PatchCrc(patch, p.source, p.length);
                break;
            case Piece::From::kZeros:
                crc = ZerosCrc32(p.length);
                break;
        }
        resultCrc = Crc32Combine(resultCrc, crc, p.length);
        resultSize = p.at + p.length;
    }
    return {SumOf(binarySize, binaryCrc), binarySize, SumOf(resultSize, resultCrc), resultSize};
}

LayOverResult LayOver(InputFile& binary, InputFile& patch, const PatchReport& report,
                      const std::function<void(std::span<const uint8_t>)>& sink) {
    if (!sink && binary.RegularSize() >= 0) {
        const int64_t size = binary.RegularSize();
        return SumPieces(binary, patch, LayOut(report, size), size);
    }
    FileReader binaryReader(binary);
    FileReader patchReader(patch);
    return patchfile::LayOver(binaryReader, patchReader, report, sink);
}

namespace {

// The pieces in order into `out`.
void WritePieces(InputFile& binary, InputFile& patch, const std::vector<Piece>& pieces, OutputFile& out) {
    static constexpr std::array<uint8_t, 1 << 16> kZeros{};
    std::vector<uint8_t> block(kZeros.size());
    for (const Piece& p : pieces) {
        if (p.from == Piece::From::kBinary) {
            out.CopyFrom(binary, p.source, p.length);
            continue;
        }
        for (int64_t done = 0; done < p.length;) {
            const size_t n =
                static_cast<size_t>(std::min<int64_t>(p.length - done, static_cast<int64_t>(kZeros.size())));
            if (p.from == Piece::From::kZeros) {
                out.Write(std::span(kZeros).first(n));
            } else {
                patch.ReadAt(p.source + done, std::span(block).first(n));
                out.Write(std::span(block).first(n));
            }
            done += static_cast<int64_t>(n);
        }
    }
}

}  // namespace

LayOverResult LayOverInto(InputFile& binary, InputFile& patch, const PatchReport& report, OutputFile& out) {
    const int64_t size = binary.RegularSize();
    if (size < 0 || out.WrittenInPlace()) {
        return LayOver(binary, patch, report, [&](std::span<const uint8_t> block) { out.Write(block); });
    }
    const std::vector<Piece> pieces = LayOut(report, size);
    LayOverResult sums;
    std::exception_ptr sumError;
    auto sum = [&] {
        try {
            sums = SumPieces(binary, patch, pieces, size);
        } catch (...) {
            sumError = std::current_exception();
        }
    };
    std::optional<std::thread> summer;
    try {
        summer.emplace(sum);
    } catch (const std::system_error&) {
        // No thread to be had: the sums follow the copy.
    }
    try {
        WritePieces(binary, patch, pieces, out);
    } catch (...) {
        if (summer) summer->join();
        throw;
    }
    if (summer) {
        summer->join();
    } else {
        sum();
    }
    if (sumError) std::rethrow_exception(sumError);
    return sums;
}

}  // namespace mtool
