// Fuzz target: the BPS reader and applier on any bytes, and both writers
// on any pair of files.
//
// Input: byte 0 chooses.
//   Bit 0 clear (reading): byte 1 gives the source's size (below 256; a
//   fixed sequence of bytes), the rest is the patch, whose last four bytes
//   are first set to its true CRC-32 when bit 1 is set (so that mutations
//   get past the checksum). A small model of the format written here must
//   agree on validity and the target; for a valid patch, the change written
//   again as IPS and read by the IPS reader gives the same target.
//   Bit 0 set (writing): byte 1 splits the rest into source and target
//   (at rest.size() * byte / 256); the BPS patch written for them must read
//   back valid, with both CRC-32s, and give the target; so must the IPS one.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/bps_format.h"
#include "formats/ips_format.h"

namespace {

[[noreturn]] void Mismatch(const char* what) {
    std::fprintf(stderr, "oracle mismatch: %s\n", what);
    std::abort();
}

uint32_t Crc(const uint8_t* p, size_t n) { return static_cast<uint32_t>(crc32(0L, p, static_cast<uInt>(n))); }

// The format as its description reads; false for any patch it refuses.
bool Model(const std::vector<uint8_t>& p, const std::vector<uint8_t>& source, std::vector<uint8_t>& target) {
    if (p.size() < 19 || std::memcmp(p.data(), "BPS1", 4) != 0) return false;
    auto le = [&](size_t at) {
        return uint32_t{p[at]} | uint32_t{p[at + 1]} << 8 | uint32_t{p[at + 2]} << 16 | uint32_t{p[at + 3]} << 24;
    };
    if (Crc(p.data(), p.size() - 4) != le(p.size() - 4)) return false;
    const size_t end = p.size() - 12;
    size_t at = 4;
    bool ok = true;
    auto number = [&]() -> unsigned __int128 {
        unsigned __int128 data = 0, shift = 1;
        for (int bytes = 0;; ++bytes) {
            if (at >= end || bytes > 8) {  // nine bytes at most: 64 bits
                ok = false;
                return 0;
            }
            const uint8_t x = p[at++];
            data += (x & 0x7F) * shift;
            if (x & 0x80) return data;
            shift <<= 7;
            data += shift;
        }
    };
    const unsigned __int128 sourceSize = number(), targetSize = number(), metadata = number();
    if (!ok || metadata > end - at || targetSize > (1u << 20) || sourceSize > (uint64_t{1} << 60)) return false;
    at += static_cast<size_t>(metadata);
    target.clear();
    __int128 sourcePointer = 0, targetPointer = 0;
    while (at < end) {
        const unsigned __int128 data = number();
        if (!ok) return false;
        const unsigned __int128 length = (data >> 2) + 1;
        if (target.size() + length > targetSize) return false;
        const int action = static_cast<int>(data & 3);
        if (action == 0) {
            if (target.size() + length > sourceSize) return false;
            for (size_t k = 0, out = target.size(); k < length; ++k) {
                target.push_back(out + k < source.size() ? source[out + k] : 0);
            }
        } else if (action == 1) {
            if (length > end - at) return false;
            target.insert(target.end(), p.begin() + static_cast<long>(at), p.begin() + static_cast<long>(at + length));
            at += static_cast<size_t>(length);
        } else {
            const unsigned __int128 move = number();
            if (!ok) return false;
            const __int128 d = (move & 1) ? -static_cast<__int128>(move >> 1) : static_cast<__int128>(move >> 1);
            __int128& pointer = action == 2 ? sourcePointer : targetPointer;
            pointer += d;
            if (pointer < 0) return false;
            if (action == 2 && static_cast<unsigned __int128>(pointer) + length > sourceSize) return false;
            if (action == 3 && static_cast<size_t>(pointer) >= target.size()) return false;
            for (size_t k = 0; k < length; ++k) {
                const size_t from = static_cast<size_t>(pointer);
                target.push_back(action == 2 ? (from < source.size() ? source[from] : 0) : target[from]);
                ++pointer;
            }
        }
    }
    return target.size() == targetSize;
}

void CheckWriters(const std::vector<uint8_t>& source, const std::vector<uint8_t>& target) {
    const std::vector<uint8_t> patch = bps::Write(source, target);
    const bps::Patch read = bps::Read(patch);
    if (!read.valid()) Mismatch("the BPS written does not read back");
    if (read.sourceCrc != Crc(source.data(), source.size()) || read.targetCrc != Crc(target.data(), target.size())) {
        Mismatch("the BPS written holds other CRC-32s");
    }
    if (bps::Apply(read, patch, source) != target) Mismatch("the BPS written gives another target");
    std::vector<uint8_t> model;
    if (!Model(patch, source, model) || model != target) Mismatch("the model disagrees with the BPS written");
    const ips::Written ips = ips::Write(source, target);
    if (!ips.refusal.empty()) Mismatch("IPS refused a small change");
    const ips::Patch ipsRead = ips::Read(ips.bytes);
    if (!ipsRead.valid() || ips::Apply(ipsRead, ips.bytes, source) != target) Mismatch("the IPS written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t mode = data[0];
    std::vector<uint8_t> rest(data + 2, data + size);
    if (mode & 1) {
        const size_t split = rest.size() * data[1] / 256;
        CheckWriters({rest.begin(), rest.begin() + static_cast<long>(split)},
                     {rest.begin() + static_cast<long>(split), rest.end()});
        return 0;
    }
    std::vector<uint8_t> source(data[1]);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 5 + 1);
    if ((mode & 2) && rest.size() >= 4) {
        const uint32_t crc = Crc(rest.data(), rest.size() - 4);
        for (int i = 0; i < 4; ++i)
            rest[rest.size() - 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
    }
    const bps::Patch read = bps::Read(rest);
    std::vector<uint8_t> model;
    const bool modelValid = Model(rest, source, model);
    // The model builds targets up to 1 MiB only.
    if (read.valid() && read.targetSize > (1u << 20)) return 0;
    if (read.valid() != modelValid) Mismatch("validity");
    if (!read.valid()) return 0;
    const std::vector<uint8_t> target = bps::Apply(read, rest, source);
    if (target != model) Mismatch("target");
    const ips::Written ips = ips::Write(source, target);
    if (ips.refusal.empty()) {
        const ips::Patch ipsRead = ips::Read(ips.bytes);
        if (!ipsRead.valid() || ips::Apply(ipsRead, ips.bytes, source) != target) Mismatch("IPS of the same change");
    }
    return 0;
}
