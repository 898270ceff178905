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

using patchfile::Problem;

PatchReport ReadPatch(InputFile& patch) {
    PatchReport r;
    patchfile::HeaderBytes raw{};
    int64_t at = 0;
    if (patch.ReadFull(raw) < raw.size()) {
        r.problem = Problem::kTruncated;
        return r;
    }
    r.headerRead = true;
    r.header = patchfile::ParsePatchHeader(raw);
    r.sums = patchfile::ReadSums(r.header);
    r.problem = patchfile::CheckPatchHeader(r.header);
    if (!r.valid()) return r;
    at = static_cast<int64_t>(raw.size());

    for (size_t number = 1;; ++number) {
        size_t got = patch.ReadFull(raw);
        if (got == 0) return r;
        r.problemChunk = number;
        r.problemAt = at;
        if (got < raw.size()) {
            r.problem = Problem::kTruncated;
            return r;
        }
        patchfile::ChunkHeader chunk = patchfile::ParseChunkHeader(raw);
        r.problem = patchfile::CheckChunkHeader(chunk);
        if (!r.valid()) return r;
        at += static_cast<int64_t>(raw.size());
        int64_t data = patchfile::DataBytes(chunk);
        if (patch.Skip(data) < data) {
            r.problem = Problem::kTruncated;
            return r;
        }
        r.chunks.push_back({chunk.offset, chunk.length, at});
        r.dataBytes += data;
        at += data;
        r.problemChunk = 0;
        r.problemAt = 0;
    }
}

namespace {

constexpr size_t kBlock = 1 << 17;

int64_t EndOf(const ChunkEntry& c) { return int64_t{c.offset} + (c.length > 0 ? c.length : 0); }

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

std::vector<Piece> LayOut(const PatchReport& report, int64_t binarySize) {
    const std::vector<ChunkEntry>& chunks = report.chunks;
    int64_t resultSize = binarySize;
    for (const ChunkEntry& c : chunks) resultSize = std::max({resultSize, int64_t{c.offset}, EndOf(c)});

    // Where chunks with data begin and end, in order; between two such
    // places the chunk latest in the file of those over them wins.
    struct Edge {
        int64_t at;
        size_t chunk;
        bool begins;
    };
    std::vector<Edge> edges;
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].length <= 0) continue;
        edges.push_back({chunks[i].offset, i, true});
        edges.push_back({EndOf(chunks[i]), i, false});
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.at < b.at; });

    std::vector<Piece> pieces;
    auto add = [&](Piece::From from, int64_t at, int64_t length, int64_t source) {
        if (length <= 0) return;
        if (!pieces.empty()) {
            Piece& last = pieces.back();
            if (last.from == from && (from == Piece::From::kZeros || last.source + last.length == source)) {
                last.length += length;
                return;
            }
        }
        pieces.push_back({from, at, length, source});
    };
    std::set<size_t> over;  // the chunks over the current stretch
    auto fill = [&](int64_t from, int64_t to) {
        if (from >= to) return;
        if (!over.empty()) {
            const ChunkEntry& c = chunks[*over.rbegin()];
            add(Piece::From::kPatch, from, to - from, c.dataAt + (from - c.offset));
            return;
        }
        const int64_t split = std::clamp(binarySize, from, to);
        add(Piece::From::kBinary, from, split - from, from);
        add(Piece::From::kZeros, split, to - split, 0);
    };
    int64_t pos = 0;
    for (size_t e = 0; e < edges.size();) {
        const int64_t at = edges[e].at;
        fill(pos, at);
        pos = at;
        for (; e < edges.size() && edges[e].at == at; ++e) {
            if (edges[e].begins) {
                over.insert(edges[e].chunk);
            } else {
                over.erase(edges[e].chunk);
            }
        }
    }
    fill(pos, resultSize);
    return pieces;
}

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
    const std::vector<ChunkEntry>& chunks = report.chunks;
    // The file grows up to every chunk's offset (padding) and end (data).
    int64_t chunksEnd = 0;
    for (const ChunkEntry& c : chunks) chunksEnd = std::max({chunksEnd, int64_t{c.offset}, EndOf(c)});

    // Chunks with data by offset; the ones over the current block are
    // applied in file order, so that a later chunk wins.
    std::vector<size_t> byOffset;
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].length > 0) byOffset.push_back(i);
    }
    std::stable_sort(byOffset.begin(), byOffset.end(),
                     [&](size_t a, size_t b) { return chunks[a].offset < chunks[b].offset; });
    size_t next = 0;
    std::vector<size_t> active;  // file order

    std::vector<uint8_t> block(kBlock);
    uint32_t inputCrc = 0;
    uint32_t resultCrc = 0;
    int64_t inputSize = 0;
    bool inputEnded = false;
    int64_t pos = 0;
    for (;;) {
        size_t n = 0;
        if (!inputEnded) {
            n = binary.ReadFull(block);
            inputCrc = Crc32(std::span(block).first(n), inputCrc);
            inputSize += static_cast<int64_t>(n);
            if (n < block.size()) inputEnded = true;
        }
        if (inputEnded && pos + static_cast<int64_t>(n) < chunksEnd) {
            size_t zeros = static_cast<size_t>(
                std::min<int64_t>(chunksEnd - pos - static_cast<int64_t>(n), static_cast<int64_t>(block.size() - n)));
            std::fill_n(block.begin() + static_cast<std::ptrdiff_t>(n), zeros, 0);
            n += zeros;
        }
        if (n == 0) break;
        int64_t end = pos + static_cast<int64_t>(n);

        while (next < byOffset.size() && chunks[byOffset[next]].offset < end) {
            active.insert(std::upper_bound(active.begin(), active.end(), byOffset[next]), byOffset[next]);
            ++next;
        }
        std::erase_if(active, [&](size_t i) { return EndOf(chunks[i]) <= pos; });
        for (size_t i : active) {
            const ChunkEntry& c = chunks[i];
            int64_t from = std::max<int64_t>(pos, c.offset);
            int64_t to = std::min(end, EndOf(c));
            if (from >= to) continue;
            patch.ReadAt(c.dataAt + (from - c.offset),
                         std::span(block).subspan(static_cast<size_t>(from - pos), static_cast<size_t>(to - from)));
        }

        resultCrc = Crc32(std::span(block).first(n), resultCrc);
        if (sink) sink(std::span(block).first(n));
        pos = end;
    }
    return {SumOf(inputSize, inputCrc), inputSize, SumOf(pos, resultCrc), pos};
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
