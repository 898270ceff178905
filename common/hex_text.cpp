#include "common/hex_text.h"

namespace hex {

HexText<2> HexByte(uint8_t value) { return {HexPairs[value]}; }

HexText<4> HexWord(uint16_t value) {
    HexText<2> high = HexByte(static_cast<uint8_t>(value >> 8));
    HexText<2> low = HexByte(static_cast<uint8_t>(value & 255));
    return {{high.chars[0], high.chars[1], low.chars[0], low.chars[1]}};
}

HexText<8> HexLong(uint32_t value) {
    HexText<4> high = HexWord(static_cast<uint16_t>(value >> 16));
    HexText<4> low = HexWord(static_cast<uint16_t>(value & 65535));
    HexText<8> out{};
    for (size_t i = 0; i < 4; ++i) {
        out.chars[i] = high.chars[i];
        out.chars[4 + i] = low.chars[i];
    }
    return out;
}

HexText<8> HexLong(int32_t value) { return HexLong(static_cast<uint32_t>(value)); }

}  // namespace hex
