#include "formats/patch_read.h"

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "formats/crc32.h"

namespace patchfile {

PatchReport ReadPatch(ByteReader& patch) {
    PatchReport r;
    HeaderBytes raw{};
    int64_t at = 0;
    if (patch.ReadFull(raw) < raw.size()) {
        r.problem = Problem::kTruncated;
        return r;
    }
    r.headerRead = true;
    r.header = ParsePatchHeader(raw);
    r.sums = ReadSums(r.header);
    r.problem = CheckPatchHeader(r.header);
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
        ChunkHeader chunk = ParseChunkHeader(raw);
        r.problem = CheckChunkHeader(chunk);
        if (!r.valid()) return r;
        at += static_cast<int64_t>(raw.size());
        int64_t data = DataBytes(chunk);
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

std::string ProblemText(const PatchReport& r) {
    std::string chunk = "chunk " + std::to_string(r.problemChunk) + " (at byte " + std::to_string(r.problemAt) + ")";
    switch (r.problem) {
        case Problem::kNone:
            return "";
        case Problem::kNotAPatch:
            return "not a QUORVELT patch: it does not begin with \"QUORVELT\"";
        case Problem::kNewerVersion:
            return "version " + std::to_string(r.header.version) + " is newer than QUORVELT accepts (256)";
        case Problem::kUnknownChunk:
            return chunk + " is not a \"BIN_\" chunk";
        case Problem::kOffsetOutOfRange:
            return chunk + " has a negative offset";
        case Problem::kTruncated:
            return r.problemChunk == 0 ? "ends inside its 32-byte header" : "ends inside " + chunk;
    }
    return "";
}

namespace {

constexpr size_t kBlock = 1 << 17;

int64_t EndOf(const ChunkEntry& c) { return int64_t{c.offset} + (c.length > 0 ? c.length : 0); }

FileSum SumOf(int64_t size, uint32_t crc) { return {static_cast<uint32_t>(size), crc}; }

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

LayOverResult LayOver(ByteReader& binary, ByteReader& patch, const PatchReport& report,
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

bool Matches(int64_t size, uint32_t crc, const FileSum& s) { return size == s.size && crc == s.crc32; }

State StateOf(const std::optional<Sums>& sums, const LayOverResult& lay) {
    if (!sums) return State::kUnknown;
    if (Matches(lay.inputSize, lay.input.crc32, sums->original)) return State::kOriginal;
    if (Matches(lay.inputSize, lay.input.crc32, sums->modified)) return State::kPatched;
    if (Matches(lay.resultSize, lay.result.crc32, sums->modified)) return State::kCompletes;
    return State::kMismatch;
}

bool Fits(State state) { return state == State::kOriginal || state == State::kCompletes || state == State::kUnknown; }

}  // namespace patchfile
