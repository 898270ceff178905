#include "mtool/patch_read.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <vector>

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

patchfile::FileSum SumOf(int64_t size, uLong crc) { return {static_cast<uint32_t>(size), static_cast<uint32_t>(crc)}; }

}  // namespace

LayOverResult LayOver(InputFile& binary, InputFile& patch, const PatchReport& report,
                      const std::function<void(std::span<const uint8_t>)>& sink) {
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
    uLong inputCrc = crc32(0L, Z_NULL, 0);
    uLong resultCrc = inputCrc;
    int64_t inputSize = 0;
    bool inputEnded = false;
    int64_t pos = 0;
    for (;;) {
        size_t n = 0;
        if (!inputEnded) {
            n = binary.ReadFull(block);
            inputCrc = crc32(inputCrc, block.data(), static_cast<uInt>(n));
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

        resultCrc = crc32(resultCrc, block.data(), static_cast<uInt>(n));
        if (sink) sink(std::span(block).first(n));
        pos = end;
    }
    return {SumOf(inputSize, inputCrc), inputSize, SumOf(pos, resultCrc), pos};
}

}  // namespace mtool
