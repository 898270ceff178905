#include "formats/patch_format.h"

#include <algorithm>

namespace patchfile {

namespace {

struct ProblemRow {
    Problem problem;
    std::string_view name;
    int quorveltExit;
};

constexpr ProblemRow kProblems[] = {
    {Problem::kNone, "", 0},
    {Problem::kNotAPatch, "not-a-patch", 3},
    {Problem::kNewerVersion, "newer-version", 4},
    {Problem::kUnknownChunk, "unknown-chunk", 5},
    {Problem::kOffsetOutOfRange, "offset-out-of-range", 6},
    {Problem::kTruncated, "truncated", 100},
};

const ProblemRow& RowOf(Problem problem) { return kProblems[static_cast<size_t>(problem)]; }

uint32_t Get32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

template <size_t N>
bool Equals(const std::array<uint8_t, N>& bytes, std::string_view text) {
    return text.size() == N && std::equal(bytes.begin(), bytes.end(), text.begin(),
                                          [](uint8_t b, char c) { return b == static_cast<uint8_t>(c); });
}

template <size_t N>
std::array<uint8_t, N> FromText(std::string_view text) {
    std::array<uint8_t, N> bytes{};
    for (size_t i = 0; i < N && i < text.size(); ++i) bytes[i] = static_cast<uint8_t>(text[i]);
    return bytes;
}

}  // namespace

PatchHeader ParsePatchHeader(const HeaderBytes& bytes) {
    PatchHeader h{};
    std::copy_n(bytes.begin(), h.magic.size(), h.magic.begin());
    h.version = static_cast<int32_t>(Get32(&bytes[8]));
    std::copy_n(bytes.begin() + 12, h.reserved.size(), h.reserved.begin());
    return h;
}

ChunkHeader ParseChunkHeader(const HeaderBytes& bytes) {
    ChunkHeader c{};
    std::copy_n(bytes.begin(), c.tag.size(), c.tag.begin());
    c.offset = static_cast<int32_t>(Get32(&bytes[4]));
    c.length = static_cast<int32_t>(Get32(&bytes[8]));
    std::copy_n(bytes.begin() + 12, c.reserved.size(), c.reserved.begin());
    return c;
}

HeaderBytes EncodePatchHeader(const PatchHeader& h) {
    HeaderBytes bytes{};
    std::copy(h.magic.begin(), h.magic.end(), bytes.begin());
    Put32(&bytes[8], static_cast<uint32_t>(h.version));
    std::copy(h.reserved.begin(), h.reserved.end(), bytes.begin() + 12);
    return bytes;
}

HeaderBytes EncodeChunkHeader(const ChunkHeader& c) {
    HeaderBytes bytes{};
    std::copy(c.tag.begin(), c.tag.end(), bytes.begin());
    Put32(&bytes[4], static_cast<uint32_t>(c.offset));
    Put32(&bytes[8], static_cast<uint32_t>(c.length));
    std::copy(c.reserved.begin(), c.reserved.end(), bytes.begin() + 12);
    return bytes;
}

PatchHeader MakePatchHeader(const std::optional<Sums>& sums) {
    PatchHeader h{FromText<8>(kMagic), kWrittenVersion, {}};
    if (sums) {
        std::copy(kSumsTag.begin(), kSumsTag.end(), h.reserved.begin());
        Put32(&h.reserved[4], sums->original.size);
        Put32(&h.reserved[8], sums->original.crc32);
        Put32(&h.reserved[12], sums->modified.size);
        Put32(&h.reserved[16], sums->modified.crc32);
    }
    return h;
}

ChunkHeader MakeChunkHeader(int32_t offset, int32_t length) { return {FromText<4>(kDataTag), offset, length, {}}; }

std::optional<Sums> ReadSums(const PatchHeader& h) {
    std::array<uint8_t, 4> tag{};
    std::copy_n(h.reserved.begin(), tag.size(), tag.begin());
    if (!Equals(tag, kSumsTag)) return std::nullopt;
    return Sums{{Get32(&h.reserved[4]), Get32(&h.reserved[8])}, {Get32(&h.reserved[12]), Get32(&h.reserved[16])}};
}

std::string_view ProblemName(Problem problem) { return RowOf(problem).name; }
int QuorveltExit(Problem problem) { return RowOf(problem).quorveltExit; }

Problem CheckPatchHeader(const PatchHeader& header) {
    if (!Equals(header.magic, kMagic)) return Problem::kNotAPatch;
    if (header.version > kNewestVersion) return Problem::kNewerVersion;
    return Problem::kNone;
}

Problem CheckChunkHeader(const ChunkHeader& chunk) {
    if (!Equals(chunk.tag, kDataTag)) return Problem::kUnknownChunk;
    if (chunk.offset < 0) return Problem::kOffsetOutOfRange;
    return Problem::kNone;
}

}  // namespace patchfile
