// PNG pictures in memory, through libpng: every program and test of the
// tool set reads and writes its PNG files here.
//
// Writing takes one palette index a pixel, row by row, and stores the
// indexes at the smallest bit depth that the palette needs (1, 2, 4 or 8
// bits), with the text chunks given and without a time stamp, so the same
// picture always gives the same bytes. Reading comes in two kinds:
// DecodeIndexed accepts any indexed-colour PNG (every bit depth, interlaced
// or not) and gives the file's own indexes back, one byte each, with its
// palette and transparency, and refuses every other colour type;
// DecodeColours accepts every PNG and gives each pixel's colour as red,
// green, blue and alpha at 8 bits a channel. Both give the file's text
// chunks and refuse damaged files with a reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace png {

// The widest and the tallest picture that libpng writes and reads.
constexpr uint64_t kLargestSide = 1000000;

// The largest picture the decoders read unless told otherwise.
constexpr uint64_t kMaxPixels = uint64_t{1} << 24;

// One text chunk: a keyword of 1 to 79 printable Latin-1 characters and
// its text.
struct TextChunk {
    std::string keyword;
    std::string text;

    bool operator==(const TextChunk&) const = default;
};

// The PNG file of a width x height picture, each pixel drawn as a
// scale x scale square. `rgb` is the palette, three bytes (red, green, blue)
// an entry, 1 to 256 entries; every pixel must be an index into it. Each of
// `text` is stored as an uncompressed text chunk before the picture data.
// Throws std::invalid_argument when the arguments break these rules or the
// picture would be larger than PNG allows, std::bad_alloc when memory runs
// out.
std::vector<uint8_t> EncodeIndexed(std::span<const uint8_t> pixels, uint32_t width, uint32_t height,
                                   std::span<const uint8_t> rgb, uint32_t scale = 1,
                                   std::span<const TextChunk> text = {});

enum class ReadStatus {
    kOk,
    kNotPng,      // no PNG signature
    kNotIndexed,  // a PNG, but not indexed colour
    kTooLarge,    // more than the pixels the caller allows
    kDamaged,     // a PNG that libpng cannot read to its end
};

struct IndexedImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bitDepth = 0;         // as stored: 1, 2, 4 or 8
    std::vector<uint8_t> pixels;  // width * height indexes
    std::vector<uint8_t> rgb;     // the palette, three bytes an entry
    // The transparency chunk: the alpha of the first palette entries, 0
    // fully transparent to 255 opaque; the entries after them are opaque.
    std::vector<uint8_t> alpha;
    std::vector<TextChunk> text;  // in the order of the file
};

// A picture of any colour type as colours: greyscale made red, green and
// blue alike, fewer bits and 16 bits a channel brought to 8 (16 bits
// rounded to the nearest), the transparency chunk's colour made alpha 0,
// alpha 255 where the file has none.
struct ColourImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;  // width * height pixels of red, green, blue, alpha
    std::vector<TextChunk> text;  // in the order of the file
};

template <typename Image>
struct Decoded {
    ReadStatus status = ReadStatus::kDamaged;
    // What is wrong, for a message ("not a PNG file", "greyscale, not
    // indexed colour", libpng's own reason for a damaged file); empty on
    // success.
    std::string problem;
    Image image;
};

using ReadResult = Decoded<IndexedImage>;
using ColourResult = Decoded<ColourImage>;

// True when the bytes begin with the PNG signature.
bool HasSignature(std::span<const uint8_t> bytes);

// Reads an indexed-colour PNG file held in memory; any other colour type is
// kNotIndexed. Never throws for bad input; std::bad_alloc only when memory
// runs out.
ReadResult DecodeIndexed(std::span<const uint8_t> file, uint64_t maxPixels = kMaxPixels);

// Reads a PNG file of any colour type held in memory as colours. Throws as
// DecodeIndexed does.
ColourResult DecodeColours(std::span<const uint8_t> file, uint64_t maxPixels = kMaxPixels);

}  // namespace png
