// The CRC-32 of the patch header's sums is the formats library's
// (formats/crc32.h: libdeflate's, joined by zlib's crc32_combine); here,
// how many threads mtool spreads the summing over.
#pragma once

#include "formats/crc32.h"

namespace mtool {

using patchfile::Crc32;
using patchfile::Crc32Combine;
using patchfile::ZerosCrc32;

// How many threads reading and summing should spread over: the cores this
// process may run on (its CPU affinity, as taskset sets it), at most
// `most`, at least 1.
unsigned SumThreads(unsigned most);

}  // namespace mtool
