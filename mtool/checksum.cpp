#include "mtool/checksum.h"

#include <libdeflate.h>
#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <thread>

namespace mtool {

uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc) {
    return bytes.empty() ? crc : libdeflate_crc32(crc, bytes.data(), bytes.size());
}

uint32_t Crc32Combine(uint32_t first, uint32_t second, int64_t secondLength) {
    return static_cast<uint32_t>(crc32_combine(first, second, static_cast<z_off_t>(secondLength)));
}

uint32_t ZerosCrc32(int64_t n) {
    // By halves: the zeros of 2k bytes are those of k twice.
    uint32_t result = 0;
    int64_t done = 0;
    uint32_t power = 0;  // the CRC-32 of `step` zeros
    const uint8_t zero = 0;
    power = Crc32({&zero, 1});
    for (int64_t step = 1; done < n; step *= 2) {
        if (n & step) {
            result = Crc32Combine(result, power, step);
            done += step;
        }
        power = Crc32Combine(power, power, step);
    }
    return result;
}

unsigned SumThreads(unsigned most) {
    cpu_set_t set;
    CPU_ZERO(&set);
    unsigned cores = 0;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) cores = static_cast<unsigned>(CPU_COUNT(&set));
    if (cores == 0) cores = std::thread::hardware_concurrency();
    return std::clamp(cores, 1u, std::max(most, 1u));
}

}  // namespace mtool
