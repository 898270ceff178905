#include "mtool/checksum.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace mtool {

unsigned SumThreads(unsigned most) {
    cpu_set_t set;
    CPU_ZERO(&set);
    unsigned cores = 0;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) cores = static_cast<unsigned>(CPU_COUNT(&set));
    if (cores == 0) cores = std::thread::hardware_concurrency();
    return std::clamp(cores, 1u, std::max(most, 1u));
}

}  // namespace mtool
