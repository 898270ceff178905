#include <libdeflate.h>
#include <zlib.h>

#include "formats/crc32.h"

namespace patchfile {

uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc) {
    return bytes.empty() ? crc : libdeflate_crc32(crc, bytes.data(), bytes.size());
}

uint32_t Crc32Combine(uint32_t first, uint32_t second, int64_t secondLength) {
    return static_cast<uint32_t>(crc32_combine(first, second, static_cast<z_off_t>(secondLength)));
}

}  // namespace patchfile
