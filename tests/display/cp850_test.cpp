// Text as the keyboard service's code page 850 codes, for every platform layer.
#include "display/cp850.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp850, CodesOfUnicodeCharacters) {
    EXPECT_EQ(display::Cp850FromUnicode(0x1F), 0);
    EXPECT_EQ(display::Cp850FromUnicode(0x7E), 0x7E);
    EXPECT_EQ(display::Cp850FromUnicode(0x00F8), 0x9B);  // slashed o
    EXPECT_EQ(display::Cp850FromUnicode(0x00AE), 0xA9);  // registered sign
    EXPECT_EQ(display::Cp850FromUnicode(0x2591), 0xB0);  // light shade
    EXPECT_EQ(display::Cp850FromUnicode(0x0100), 0);
}

TEST(Cp850, Utf8DecodingTakesMalformedBytesAlone) {
    struct Case {
        std::string_view text;
        uint32_t codePoint;
        size_t length;
        bool valid;
    };
    const Case cases[] = {
        {"A", 0x41, 1, true},
        {"\xC3\x87", 0xC7, 2, true},
        {"\xE2\x96\x88", 0x2588, 3, true},
        {"\xF0\x9F\x98\x80", 0x1F600, 4, true},
        {"\xC3", 0, 1, false},  // cut short
        {"\xC3"
         "A",
         0, 1, false},          // no continuation byte
        {"\xFF", 0, 1, false},  // no lead byte
    };
    for (const Case& c : cases) {
        const display::Utf8Step step = display::DecodeUtf8(c.text, 0);
        EXPECT_EQ(step.valid, c.valid) << c.text;
        EXPECT_EQ(step.length, c.length) << c.text;
        if (c.valid) {
            EXPECT_EQ(step.codePoint, c.codePoint) << c.text;
        }
    }
}

}  // namespace
