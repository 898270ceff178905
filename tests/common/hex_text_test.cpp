#include "common/hex_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace {

// The conversions are constexpr, so tables of digits cost no start-up code.
static_assert(hex::HexByte(0xAB).view() == "AB" && hex::HexLong(uint32_t{0xC0FFEE}).view() == "00C0FFEE");

TEST(HexText, Byte) {
    struct Case {
        uint8_t value;
        std::string_view text;
    };
    for (Case c : {Case{0, "00"}, Case{10, "0A"}, Case{0x5C, "5C"}, Case{0xAB, "AB"}, Case{255, "FF"}}) {
        hex::HexText<2> text = hex::HexByte(c.value);
        EXPECT_EQ(text.view(), c.text);
    }
    // Every value against its two digits, so no entry of a table is wrong.
    for (int v = 0; v < 256; ++v) {
        hex::HexText<2> t = hex::HexByte(static_cast<uint8_t>(v));
        EXPECT_EQ(t.chars[0], "0123456789ABCDEF"[v >> 4]);
        EXPECT_EQ(t.chars[1], "0123456789ABCDEF"[v & 15]);
    }
}

TEST(HexText, Word) {
    struct Case {
        uint16_t value;
        std::string_view text;
    };
    for (Case c : {Case{0, "0000"}, Case{255, "00FF"}, Case{4660, "1234"}, Case{0xBEEF, "BEEF"}, Case{65535, "FFFF"}}) {
        hex::HexText<4> text = hex::HexWord(c.value);
        EXPECT_EQ(text.view(), c.text);
    }
}

TEST(HexText, LongTakesTheBitPatternOfSignedValues) {
    struct Case {
        int32_t value;
        std::string_view text;
    };
    for (Case c : {Case{0, "00000000"}, Case{4095, "00000FFF"}, Case{-1, "FFFFFFFF"}, Case{INT32_MIN, "80000000"},
                   Case{INT32_MAX, "7FFFFFFF"}, Case{0x12345678, "12345678"}, Case{-4096, "FFFFF000"}}) {
        hex::HexText<8> fromSigned = hex::HexLong(c.value);
        hex::HexText<8> fromUnsigned = hex::HexLong(static_cast<uint32_t>(c.value));
        EXPECT_EQ(fromSigned.view(), c.text);
        EXPECT_EQ(fromUnsigned.view(), c.text);
    }
}

}  // namespace
