#include "runtime/hex_text.h"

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
    // Every value, so that no entry of a table is wrong: the digits of 0 to
    // 255 in order.
    const std::string_view all =
        "000102030405060708090A0B0C0D0E0F"
        "101112131415161718191A1B1C1D1E1F"
        "202122232425262728292A2B2C2D2E2F"
        "303132333435363738393A3B3C3D3E3F"
        "404142434445464748494A4B4C4D4E4F"
        "505152535455565758595A5B5C5D5E5F"
        "606162636465666768696A6B6C6D6E6F"
        "707172737475767778797A7B7C7D7E7F"
        "808182838485868788898A8B8C8D8E8F"
        "909192939495969798999A9B9C9D9E9F"
        "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF"
        "B0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF"
        "C0C1C2C3C4C5C6C7C8C9CACBCCCDCECF"
        "D0D1D2D3D4D5D6D7D8D9DADBDCDDDEDF"
        "E0E1E2E3E4E5E6E7E8E9EAEBECEDEEEF"
        "F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF";
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(hex::HexByte(static_cast<uint8_t>(v)).view(), all.substr(static_cast<size_t>(2 * v), 2)) << v;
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

TEST(HexText, DigitValueReadsBothCasesAndRefusesEverythingElse) {
    const std::string_view digits = "0123456789ABCDEF";
    const std::string_view lower = "abcdef";
    for (int code = 0; code < 256; ++code) {
        const char c = static_cast<char>(code);
        int want = -1;
        if (digits.find(c) != std::string_view::npos) want = static_cast<int>(digits.find(c));
        if (lower.find(c) != std::string_view::npos) want = 10 + static_cast<int>(lower.find(c));
        EXPECT_EQ(hex::HexDigitValue(c), want) << code;
    }
    // Every digit the formatter writes reads back as its value.
    for (int v = 0; v < 16; ++v) EXPECT_EQ(hex::HexDigitValue(hex::HexDigits[static_cast<size_t>(v)]), v);
}

}  // namespace
