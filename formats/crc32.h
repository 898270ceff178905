// The CRC-32 of the patch header's sums (the polynomial of zlib and PNG,
// starting from 0). Natively it is computed by libdeflate, whose code runs
// at several gigabytes a second, and joined by zlib's crc32_combine, which
// libdeflate lacks; on the web, where neither is to be had, by the
// table-driven code below, which gives the same values (the tests compare
// the two). Every patch command and the web patch page take their sums
// from here.
#pragma once

#include <cstdint>
#include <span>

namespace patchfile {

// The CRC-32 of `bytes` following the CRC-32 `crc` of the bytes before them
// (0 for none).
uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);

// The CRC-32 of two stretches one after the other, from the CRC-32 of each
// and the length of the second.
uint32_t Crc32Combine(uint32_t first, uint32_t second, int64_t secondLength);

// The CRC-32 of n zero bytes, without a pass over them.
uint32_t ZerosCrc32(int64_t n);

// The table-driven CRC-32 (slicing by 8 bytes) and its combination, built
// everywhere: the web's, and the native tests' to compare.
uint32_t Crc32Tables(std::span<const uint8_t> bytes, uint32_t crc = 0);
uint32_t Crc32CombineTables(uint32_t first, uint32_t second, int64_t secondLength);

}  // namespace patchfile
