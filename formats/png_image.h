// Indexed-colour PNG pictures in memory, through libpng: every program and
// test of the tool set reads and writes its PNG files here.
//
// A picture is one palette index a pixel, row by row. Writing stores the
// indexes at the smallest bit depth that the palette needs (1, 2, 4 or 8
// bits), without a time stamp, so the same picture always gives the same
// bytes. Reading accepts any indexed-colour PNG (every bit depth, interlaced
// or not) and gives the file's own indexes back, one byte each, whatever the
// palette's colours; it refuses everything else with a reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace png {

// The widest and the tallest picture that libpng writes and reads.
constexpr uint64_t kLargestSide = 1000000;

// The largest picture DecodeIndexed reads unless told otherwise.
constexpr uint64_t kMaxPixels = uint64_t{1} << 24;

// The PNG file of a width x height picture, each pixel drawn as a
// scale x scale square. `rgb` is the palette, three bytes (red, green, blue)
// an entry, 1 to 256 entries; every pixel must be an index into it.
// Throws std::invalid_argument when the arguments break these rules or the
// picture would be larger than PNG allows, std::bad_alloc when memory runs
// out.
std::vector<uint8_t> EncodeIndexed(std::span<const uint8_t> pixels, uint32_t width, uint32_t height,
                                   std::span<const uint8_t> rgb, uint32_t scale = 1);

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
};

struct ReadResult {
    ReadStatus status = ReadStatus::kDamaged;
    // What is wrong, for a message ("not a PNG file", "greyscale, not
    // indexed colour", libpng's own reason for a damaged file); empty on
    // success.
    std::string problem;
    IndexedImage image;
};

// True when the bytes begin with the PNG signature.
bool HasSignature(std::span<const uint8_t> bytes);

// Reads an indexed-colour PNG file held in memory. Never throws for bad
// input; std::bad_alloc only when memory runs out.
ReadResult DecodeIndexed(std::span<const uint8_t> file, uint64_t maxPixels = kMaxPixels);

}  // namespace png
