// Characters as the PC keyboard service gives them: code page 850, the
// code page of the editor's font. Any platform layer turns the text its
// window system delivers (UTF-8) into these codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace display {

// One character of UTF-8 text.
struct Utf8Step {
    uint32_t codePoint;
    size_t length;  // bytes taken; a malformed byte is taken alone
    bool valid;
};

// The character that starts at byte `at` of `text` (at < text.size()).
Utf8Step DecodeUtf8(std::string_view text, size_t at);

// The code page 850 code of a Unicode character; 0 when it has none. The
// control characters below 32 have none here.
uint8_t Cp850FromUnicode(uint32_t codePoint);

}  // namespace display
