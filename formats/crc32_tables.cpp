#include <array>

#include "formats/crc32.h"

namespace patchfile {

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;

// Table k gives the CRC of a byte followed by k zero bytes.
using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
    Tables t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? kPolynomial ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n) {
        for (size_t k = 1; k < t.size(); ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    }
    return t;
}

constexpr Tables kTables = MakeTables();

// GF(2) matrix times vector and matrix squared, for the combination.
uint32_t Times(const std::array<uint32_t, 32>& m, uint32_t v) {
    uint32_t sum = 0;
    for (size_t i = 0; v != 0; ++i, v >>= 1) {
        if ((v & 1) != 0) sum ^= m[i];
    }
    return sum;
}

std::array<uint32_t, 32> Square(const std::array<uint32_t, 32>& m) {
    std::array<uint32_t, 32> s{};
    for (size_t i = 0; i < 32; ++i) s[i] = Times(m, m[i]);
    return s;
}

}  // namespace

uint32_t Crc32Tables(std::span<const uint8_t> bytes, uint32_t crc) {
    uint32_t c = ~crc;
    const uint8_t* p = bytes.data();
    size_t n = bytes.size();
    while (n >= 8) {
        const uint32_t lo = c ^ (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
        c = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^
            kTables[4][lo >> 24] ^ kTables[3][p[4]] ^ kTables[2][p[5]] ^ kTables[1][p[6]] ^ kTables[0][p[7]];
        p += 8;
        n -= 8;
    }
    while (n-- > 0) c = (c >> 8) ^ kTables[0][(c ^ *p++) & 0xFF];
    return ~c;
}

uint32_t Crc32CombineTables(uint32_t first, uint32_t second, int64_t secondLength) {
    if (secondLength <= 0) return first ^ second;
    // The operator that appends one zero bit, then squared to two, four, ...
    std::array<uint32_t, 32> odd{};
    odd[0] = kPolynomial;
    for (size_t i = 1; i < 32; ++i) odd[i] = uint32_t{1} << (i - 1);
    std::array<uint32_t, 32> even = Square(odd);  // two zero bits
    odd = Square(even);                           // four
    do {
        even = Square(odd);
        if ((secondLength & 1) != 0) first = Times(even, first);
        secondLength >>= 1;
        if (secondLength == 0) break;
        odd = Square(even);
        if ((secondLength & 1) != 0) first = Times(odd, first);
        secondLength >>= 1;
    } while (secondLength != 0);
    return first ^ second;
}

uint32_t ZerosCrc32(int64_t n) {
    // By halves: the zeros of 2k bytes are those of k twice.
    uint32_t result = 0;
    int64_t done = 0;
    const uint8_t zero = 0;
    uint32_t power = Crc32({&zero, 1});  // the CRC-32 of `step` zeros
    for (int64_t step = 1; done < n; step *= 2) {
        if (n & step) {
            result = Crc32Combine(result, power, step);
            done += step;
        }
        power = Crc32Combine(power, power, step);
    }
    return result;
}

}  // namespace patchfile
