// Translation of the window's keyboard input into the codes of the PC
// keyboard service: a printable character as its code page 850 code, other
// keys as 0 followed by the PC scan code, modified keys as the BIOS gives
// them (Alt+letter, Shift/Ctrl/Alt+F1..F10, Ctrl+cursor keys and so on).
//
// A key press reaches us as a key event and, for a key that types a
// character, a text event as well. The two are paired before translation
// (sdl_keyboard.cpp), so that each press yields its codes exactly once: the
// character comes from the text (so the user's layout and Shift apply), the
// rest from the key.
//
// Pure functions of their input; no window is needed.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace display::sdl {

// One code for the keyboard buffer: a character, or the pair 0, scan code.
struct PcKey {
    uint8_t code;
    bool scan;  // true: arrives as 0 and then `code`
};

// The key part of a press: SDL's key code (layout-mapped), the physical
// scan code and the modifier state at the press.
struct KeyPress {
    SDL_Keycode sym;
    SDL_Scancode scancode;
    uint16_t mod;
};

// A text event carries at most this many bytes, so at most this many
// characters.
constexpr int kMaxTextKeys = SDL_TEXTINPUTEVENT_TEXT_SIZE;

struct KeyTranslation {
    std::array<PcKey, kMaxTextKeys> keys;
    uint8_t count;
    bool breakKey;          // Ctrl+Break (Ctrl+Pause): noted, not buffered
    bool toggleFullscreen;  // Alt+Enter
};

// A press with the text that came with it (empty when none did).
KeyTranslation TranslateKey(const KeyPress& press, std::string_view text);
// Text that arrived without a key press (an input method, a compose key).
KeyTranslation TranslateText(std::string_view text);

}  // namespace display::sdl
