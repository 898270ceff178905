// Fixed-width upper-case hexadecimal text of 8-, 16- and 32-bit values, and
// the value of a hexadecimal digit read back.
//
// Each result holds exactly 2, 4 or 8 digits, most significant first, with
// leading zeros and no prefix or sign. Callers that want "0x" or "$" write
// it themselves. All of it is constexpr, so tables of hexadecimal text are
// made by the compiler.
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
    constexpr std::string_view view() const { return {chars.data(), N}; }
};

constexpr HexText<2> HexByte(uint8_t value) { return {{HexDigits[value >> 4], HexDigits[value & 15]}}; }

constexpr HexText<4> HexWord(uint16_t value) {
    HexText<2> high = HexByte(static_cast<uint8_t>(value >> 8));
    HexText<2> low = HexByte(static_cast<uint8_t>(value & 255));
    return {{high.chars[0], high.chars[1], low.chars[0], low.chars[1]}};
}

// Takes the 32-bit pattern: a negative value shows as its two's complement.
constexpr HexText<8> HexLong(uint32_t value) {
    HexText<4> high = HexWord(static_cast<uint16_t>(value >> 16));
    HexText<4> low = HexWord(static_cast<uint16_t>(value & 65535));
    HexText<8> out{};
    for (size_t i = 0; i < 4; ++i) {
        out.chars[i] = high.chars[i];
        out.chars[4 + i] = low.chars[i];
    }
    return out;
}
constexpr HexText<8> HexLong(int32_t value) { return HexLong(static_cast<uint32_t>(value)); }

// The value 0..15 of a hexadecimal digit, upper or lower case; -1 for any
// other character.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace hex
