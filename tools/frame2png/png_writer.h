// A small PNG writer for looking at frames: an indexed picture of 8-bit
// pixels through a DAC palette, stored without compression.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace png {

// CRC-32 (the PNG and zip polynomial), continued from `crc` (0 to start).
uint32_t Crc32(std::span<const uint8_t> data, uint32_t crc = 0);
// Adler-32, continued from `adler` (1 to start).
uint32_t Adler32(std::span<const uint8_t> data, uint32_t adler = 1);

// The PNG file of a width x height picture of palette indexes, each pixel
// drawn as a scale x scale square. `dac` holds 256 entries of red, green and
// blue levels 0..63 (768 bytes); each level v becomes (v << 2) | (v >> 4).
// Requires pixels.size() == width * height and scale >= 1.
std::vector<uint8_t> EncodeIndexedPng(std::span<const uint8_t> pixels, int width, int height,
                                      std::span<const uint8_t, 768> dac, int scale = 1);

// Encodes and writes the file; false (with the reason in `error`) when the
// file cannot be written completely.
bool WriteIndexedPng(const std::string& path, std::span<const uint8_t> pixels, int width, int height,
                     std::span<const uint8_t, 768> dac, int scale, std::string& error);

// A 320x200 frame as the editor presents it.
bool WriteFramePng(const std::string& path, std::span<const uint8_t, 64000> frame, std::span<const uint8_t, 768> dac,
                   int scale, std::string& error);

}  // namespace png
