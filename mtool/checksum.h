// The CRC-32 of the patch header's sums (the polynomial of zlib and PNG,
// starting from 0): computed by libdeflate, whose code runs at several
// gigabytes a second, and joined by zlib's crc32_combine, which libdeflate
// lacks. Every patch command takes its sums from here.
#pragma once

#include <cstdint>
#include <span>

namespace mtool {

// The CRC-32 of `bytes` following the CRC-32 `crc` of the bytes before them
// (0 for none).
uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);

// The CRC-32 of two stretches one after the other, from the CRC-32 of each
// and the length of the second.
uint32_t Crc32Combine(uint32_t first, uint32_t second, int64_t secondLength);

// The CRC-32 of n zero bytes, without a pass over them.
uint32_t ZerosCrc32(int64_t n);

// How many threads reading and summing should spread over: the cores this
// process may run on (its CPU affinity, as taskset sets it), at most
// `most`, at least 1.
unsigned SumThreads(unsigned most);

}  // namespace mtool
