#include "formats/crc32.h"

namespace patchfile {

uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc) { return Crc32Tables(bytes, crc); }

uint32_t Crc32Combine(uint32_t first, uint32_t second, int64_t secondLength) {
    return Crc32CombineTables(first, second, secondLength);
}

}  // namespace patchfile
