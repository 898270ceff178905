#include "display/sdl/key_map.h"

namespace display::sdl {

namespace {

// Unicode of code page 850's codes 128..255.
constexpr std::array<uint16_t, 128> kCp850High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// PC scan codes of the letter keys a..z, which Alt+letter gives.
constexpr std::array<uint8_t, 26> kLetterScan = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // a..m
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // n..z
};

struct Utf8Step {
    uint32_t codePoint;
    size_t length;  // bytes taken; a malformed byte is taken alone
    bool valid;
};

Utf8Step DecodeUtf8(std::string_view text, size_t at) {
    const auto lead = static_cast<uint8_t>(text[at]);
    if (lead < 0x80) return {lead, 1, true};
    size_t length;
    uint32_t cp;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
    } else {
        return {0, 1, false};
    }
    if (at + length > text.size()) return {0, 1, false};
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<uint8_t>(text[at + i]);
        if ((next & 0xC0) != 0x80) return {0, 1, false};
        cp = (cp << 6) | (next & 0x3F);
    }
    return {cp, length, true};
}

void Add(KeyTranslation& out, PcKey key) {
    if (out.count < out.keys.size()) out.keys[out.count++] = key;
}

void AddChar(KeyTranslation& out, uint8_t code) { Add(out, PcKey{code, false}); }
void AddScan(KeyTranslation& out, uint8_t code) { Add(out, PcKey{code, true}); }

void AddText(KeyTranslation& out, std::string_view text) {
    size_t at = 0;
    while (at < text.size()) {
        const Utf8Step step = DecodeUtf8(text, at);
        at += step.length;
        if (!step.valid) continue;
        const uint8_t code = Cp850FromUnicode(step.codePoint);
        if (code != 0) AddChar(out, code);
    }
}

bool IsLetter(SDL_Keycode sym) { return sym >= SDLK_a && sym <= SDLK_z; }

// A cursor or editing key: the grey key, its keypad twin (when the keypad
// does not type digits), its scan code, and the scan code with Ctrl (0: the
// BIOS gives none).
struct NavigationKey {
    SDL_Keycode sym;
    SDL_Keycode keypadSym;
    uint8_t scan;
    uint8_t ctrlScan;
};

constexpr std::array<NavigationKey, 10> kNavigationKeys = {{
    {SDLK_HOME, SDLK_KP_7, 71, 119},
    {SDLK_UP, SDLK_KP_8, 72, 0},
    {SDLK_PAGEUP, SDLK_KP_9, 73, 132},
    {SDLK_LEFT, SDLK_KP_4, 75, 115},
    {SDLK_RIGHT, SDLK_KP_6, 77, 116},
    {SDLK_END, SDLK_KP_1, 79, 117},
    {SDLK_DOWN, SDLK_KP_2, 80, 0},
    {SDLK_PAGEDOWN, SDLK_KP_3, 81, 118},
    {SDLK_INSERT, SDLK_KP_0, 82, 0},
    {SDLK_DELETE, SDLK_KP_PERIOD, 83, 0},
}};

const NavigationKey* FindNavigationKey(SDL_Keycode sym, bool keypadTypesDigits) {
    for (const NavigationKey& key : kNavigationKeys) {
        if (key.sym == sym || (!keypadTypesDigits && key.keypadSym == sym)) return &key;
    }
    return nullptr;
}

// The scan codes of F1..F12, plain and with Shift, Ctrl and Alt.
struct FunctionKey {
    SDL_Keycode sym;
    uint8_t plain;
    uint8_t shift;
    uint8_t ctrl;
    uint8_t alt;
};

constexpr std::array<FunctionKey, 12> kFunctionKeys = {{
    {SDLK_F1, 59, 84, 94, 104},
    {SDLK_F2, 60, 85, 95, 105},
    {SDLK_F3, 61, 86, 96, 106},
    {SDLK_F4, 62, 87, 97, 107},
    {SDLK_F5, 63, 88, 98, 108},
    {SDLK_F6, 64, 89, 99, 109},
    {SDLK_F7, 65, 90, 100, 110},
    {SDLK_F8, 66, 91, 101, 111},
    {SDLK_F9, 67, 92, 102, 112},
    {SDLK_F10, 68, 93, 103, 113},
    {SDLK_F11, 133, 135, 137, 139},
    {SDLK_F12, 134, 136, 138, 140},
}};

const FunctionKey* FindFunctionKey(SDL_Keycode sym) {
    for (const FunctionKey& key : kFunctionKeys) {
        if (key.sym == sym) return &key;
    }
    return nullptr;
}

// A key that gives one code with a modifier (Ctrl or Alt).
struct ModifiedKey {
    SDL_Keycode sym;
    PcKey key;
};

constexpr std::array<ModifiedKey, 11> kCtrlKeys = {{
    {SDLK_ESCAPE, {27, false}},
    {SDLK_LEFTBRACKET, {27, false}},
    {SDLK_BACKSLASH, {28, false}},
    {SDLK_RIGHTBRACKET, {29, false}},
    {SDLK_6, {30, false}},
    {SDLK_MINUS, {31, false}},
    {SDLK_2, {3, true}},  // the NUL character
    {SDLK_BACKSPACE, {127, false}},
    {SDLK_SPACE, {32, false}},  // the space bar keeps its character
    {SDLK_RETURN, {10, false}},
    {SDLK_KP_ENTER, {10, false}},
}};

constexpr std::array<ModifiedKey, 13> kAltKeys = {{
    {SDLK_1, {120, true}},
    {SDLK_2, {121, true}},
    {SDLK_3, {122, true}},
    {SDLK_4, {123, true}},
    {SDLK_5, {124, true}},
    {SDLK_6, {125, true}},
    {SDLK_7, {126, true}},
    {SDLK_8, {127, true}},
    {SDLK_9, {128, true}},
    {SDLK_0, {129, true}},
    {SDLK_MINUS, {130, true}},
    {SDLK_EQUALS, {131, true}},
    {SDLK_SPACE, {32, false}},  // the space bar keeps its character
}};

template <size_t N>
const PcKey* FindModifiedKey(const std::array<ModifiedKey, N>& table, SDL_Keycode sym) {
    for (const ModifiedKey& entry : table) {
        if (entry.sym == sym) return &entry.key;
    }
    return nullptr;
}

bool IsEnter(SDL_Keycode sym) { return sym == SDLK_RETURN || sym == SDLK_KP_ENTER; }

// Right Alt is AltGr on many layouts: when the text it brought is not the
// key's own character, the user typed a third-level character.
bool IsThirdLevelText(const KeyPress& press, std::string_view text) {
    if (text.empty()) return false;
    const Utf8Step step = DecodeUtf8(text, 0);
    if (!step.valid) return false;
    uint32_t own = static_cast<uint32_t>(press.sym);
    uint32_t typed = step.codePoint;
    if (typed >= 'A' && typed <= 'Z') typed += 'a' - 'A';
    return typed != own;
}

void TranslateAlt(const KeyPress& press, KeyTranslation& out) {
    const SDL_Keycode sym = press.sym;
    if (IsLetter(sym)) {
        AddScan(out, kLetterScan[sym - SDLK_a]);
    } else if (const PcKey* key = FindModifiedKey(kAltKeys, sym); key != nullptr) {
        Add(out, *key);
    } else if (const FunctionKey* f = FindFunctionKey(sym); f != nullptr) {
        AddScan(out, f->alt);
    }
}

void TranslateCtrl(const KeyPress& press, bool keypadTypesDigits, KeyTranslation& out) {
    const SDL_Keycode sym = press.sym;
    if (IsLetter(sym)) {
        AddChar(out, static_cast<uint8_t>(1 + (sym - SDLK_a)));
    } else if (const FunctionKey* f = FindFunctionKey(sym); f != nullptr) {
        AddScan(out, f->ctrl);
    } else if (const PcKey* key = FindModifiedKey(kCtrlKeys, sym); key != nullptr) {
        Add(out, *key);
    } else if (const NavigationKey* nav = FindNavigationKey(sym, keypadTypesDigits);
               nav != nullptr && nav->ctrlScan != 0) {
        AddScan(out, nav->ctrlScan);
    }
}

}  // namespace

uint8_t Cp850FromUnicode(uint32_t codePoint) {
    if (codePoint < 32) return 0;
    if (codePoint < 128) return static_cast<uint8_t>(codePoint);
    for (size_t i = 0; i < kCp850High.size(); ++i) {
        if (kCp850High[i] == codePoint) return static_cast<uint8_t>(128 + i);
    }
    return 0;
}

KeyTranslation TranslateText(std::string_view text) {
    KeyTranslation out{};
    AddText(out, text);
    return out;
}

KeyTranslation TranslateKey(const KeyPress& press, std::string_view text) {
    KeyTranslation out{};
    const bool ctrl = (press.mod & KMOD_CTRL) != 0;
    const bool leftAlt = (press.mod & KMOD_LALT) != 0;
    const bool rightAlt = (press.mod & KMOD_RALT) != 0;
    const bool alt = leftAlt || rightAlt;
    const bool shift = (press.mod & KMOD_SHIFT) != 0;
    // Shift turns the keypad's digits into cursor keys and back.
    const bool keypadTypesDigits = ((press.mod & KMOD_NUM) != 0) != shift;

    if (ctrl && (press.sym == SDLK_PAUSE || press.scancode == SDL_SCANCODE_PAUSE)) {
        out.breakKey = true;
        return out;
    }
    if (alt && !ctrl && IsEnter(press.sym)) {
        out.toggleFullscreen = true;
        AddScan(out, 28);
        return out;
    }
    if (rightAlt && !leftAlt && !ctrl && IsThirdLevelText(press, text)) {
        AddText(out, text);
        return out;
    }
    if (alt && ctrl) return out;  // the BIOS gives no code for these
    if (alt) {
        TranslateAlt(press, out);
        return out;
    }
    if (ctrl) {
        TranslateCtrl(press, keypadTypesDigits, out);
        return out;
    }

    const SDL_Keycode sym = press.sym;
    if (sym == SDLK_ESCAPE) {
        AddChar(out, 27);
    } else if (IsEnter(sym)) {
        AddChar(out, 13);
    } else if (sym == SDLK_BACKSPACE) {
        AddChar(out, 8);
    } else if (sym == SDLK_TAB) {
        if (shift) {
            AddScan(out, 15);
        } else {
            AddChar(out, 9);
        }
    } else if (const FunctionKey* f = FindFunctionKey(sym); f != nullptr) {
        AddScan(out, shift ? f->shift : f->plain);
    } else if (const NavigationKey* nav = FindNavigationKey(sym, keypadTypesDigits); nav != nullptr) {
        AddScan(out, nav->scan);
    } else {
        AddText(out, text);  // a key that types nothing gives nothing
    }
    return out;
}

}  // namespace display::sdl
