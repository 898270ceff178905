// Fixed-width upper-case hexadecimal text of 8-, 16- and 32-bit values.
//
// Each result holds exactly 2, 4 or 8 digits, most significant first, with
// leading zeros and no prefix or sign. Callers that want "0x" or "$" write
// it themselves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hex {

// The digit of each 4-bit value 0..15.
inline constexpr std::array<char, 16> HexDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                   '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

// The two digits of every byte value, high half first, from HexDigits: the
// text of HexByte, for callers that format many bytes.
inline constexpr std::array<std::array<char, 2>, 256> HexPairs = [] {
    std::array<std::array<char, 2>, 256> pairs{};
    for (size_t b = 0; b < pairs.size(); ++b) pairs[b] = {HexDigits[b >> 4], HexDigits[b & 15]};
    return pairs;
}();

// A short text of exactly N hexadecimal digits.
template <size_t N>
struct HexText {
    std::array<char, N> chars;
    std::string_view view() const { return {chars.data(), N}; }
};

HexText<2> HexByte(uint8_t value);
HexText<4> HexWord(uint16_t value);
// Takes the 32-bit pattern: a negative value shows as its two's complement.
HexText<8> HexLong(uint32_t value);
HexText<8> HexLong(int32_t value);

}  // namespace hex
