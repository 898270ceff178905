// Translation of a platform's keyboard input into the codes of the PC
// keyboard service: a printable character as its code page 850 code, other
// keys as 0 followed by the PC scan code, modified keys as the BIOS gives
// them (Alt+letter, Shift/Ctrl/Alt+F1..F10, Ctrl+cursor keys and so on).
//
// Every platform layer goes through this one table. A layer names the key
// that was pressed (PressedKey: the key's own character, or one of the named
// keys below) and hands over the text that the press typed, if any: the
// character comes from the text (so the user's layout and Shift apply), the
// rest from the key. The SDL window names its keys from SDL's key codes
// (display/sdl/sdl_keyboard.cpp), the browser from KeyboardEvent.key
// (display/web/web_keys.cpp).
//
// Pure functions of their input; no window is needed.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace display {

// The keys without a character of their own. Their values lie above every
// Unicode code point, so that a key is one number either way.
enum NamedKey : uint32_t {
    kKeyNone = 0x110000,  // a key that gives no code (Shift alone, Caps Lock)
    kKeyEscape,
    kKeyEnter,
    kKeyBackspace,
    kKeyTab,
    kKeyHome,
    kKeyUp,
    kKeyPageUp,
    kKeyLeft,
    kKeyRight,
    kKeyEnd,
    kKeyDown,
    kKeyPageDown,
    kKeyInsert,
    kKeyDelete,
    kKeyF1,  // kKeyF1 + n - 1 is Fn, up to F12
    kKeyF12 = kKeyF1 + 11,
    kKeyPause,
};

// The modifier bits of a press.
enum KeyModifier : uint16_t {
    kModShift = 1,
    kModCtrl = 2,
    kModLeftAlt = 4,
    kModRightAlt = 8,  // AltGr on many layouts
    kModNumLock = 16,
};

// The key part of a press: the key's own character (the code point its
// unshifted legend types on the user's layout, letters in lower case: 'a',
// '1', '-', ' ') or a NamedKey; whether it is a key of the numeric keypad
// (whose keys are the named cursor keys without Num Lock); the modifiers
// held (KeyModifier bits).
struct PressedKey {
    uint32_t key;
    bool keypad;
    uint16_t mods;
};

// One code for the keyboard buffer: a character, or the pair 0, scan code.
struct PcKey {
    uint8_t code;
    bool scan;  // true: arrives as 0 and then `code`
};

// The most characters one press or one piece of text gives.
constexpr int kMaxTextKeys = 32;

struct KeyTranslation {
    std::array<PcKey, kMaxTextKeys> keys;
    uint8_t count;
    bool breakKey;          // Ctrl+Break (Ctrl+Pause): noted, not buffered
    bool toggleFullscreen;  // Alt+Enter
};

// A press with the text that came with it (UTF-8; empty when none did).
KeyTranslation TranslateKey(const PressedKey& press, std::string_view text);
// Text that arrived without a key press (an input method, a compose key).
KeyTranslation TranslateText(std::string_view text);

// A translation into the keyboard buffer: Ctrl+Break noted, the codes put
// in turn (a code that finds the buffer full is dropped, as the PC's buffer
// drops keys). Alt+Enter is the platform layer's to act on.
void DeliverKeys(const KeyTranslation& translation);

}  // namespace display
