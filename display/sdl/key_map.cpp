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

// F1..F10 as 0..9, F11 as 10, F12 as 11; -1 for other keys.
int FunctionKeyIndex(SDL_Keycode sym) {
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return static_cast<int>(sym - SDLK_F1);
    return -1;
}

// The scan code of a cursor or editing key (the grey keys, and the keypad
// when it does not type digits); 0 for other keys.
uint8_t NavigationScan(SDL_Keycode sym, bool keypadTypesDigits) {
    switch (sym) {
        case SDLK_HOME:
            return 71;
        case SDLK_UP:
            return 72;
        case SDLK_PAGEUP:
            return 73;
        case SDLK_LEFT:
            return 75;
        case SDLK_RIGHT:
            return 77;
        case SDLK_END:
            return 79;
        case SDLK_DOWN:
            return 80;
        case SDLK_PAGEDOWN:
            return 81;
        case SDLK_INSERT:
            return 82;
        case SDLK_DELETE:
            return 83;
        default:
            break;
    }
    if (keypadTypesDigits) return 0;
    switch (sym) {
        case SDLK_KP_7:
            return 71;
        case SDLK_KP_8:
            return 72;
        case SDLK_KP_9:
            return 73;
        case SDLK_KP_4:
            return 75;
        case SDLK_KP_6:
            return 77;
        case SDLK_KP_1:
            return 79;
        case SDLK_KP_2:
            return 80;
        case SDLK_KP_3:
            return 81;
        case SDLK_KP_0:
            return 82;
        case SDLK_KP_PERIOD:
            return 83;
        default:
            return 0;
    }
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
    } else if (sym >= SDLK_1 && sym <= SDLK_9) {
        AddScan(out, static_cast<uint8_t>(120 + (sym - SDLK_1)));
    } else if (sym == SDLK_0) {
        AddScan(out, 129);
    } else if (sym == SDLK_MINUS) {
        AddScan(out, 130);
    } else if (sym == SDLK_EQUALS) {
        AddScan(out, 131);
    } else if (sym == SDLK_SPACE) {
        AddChar(out, 32);  // the space bar keeps its character with Alt
    } else if (const int f = FunctionKeyIndex(sym); f >= 0) {
        AddScan(out, static_cast<uint8_t>(f < 10 ? 104 + f : 139 + (f - 10)));
    }
}

void TranslateCtrl(const KeyPress& press, bool keypadTypesDigits, KeyTranslation& out) {
    const SDL_Keycode sym = press.sym;
    if (IsLetter(sym)) {
        AddChar(out, static_cast<uint8_t>(1 + (sym - SDLK_a)));
        return;
    }
    if (const int f = FunctionKeyIndex(sym); f >= 0) {
        AddScan(out, static_cast<uint8_t>(f < 10 ? 94 + f : 137 + (f - 10)));
        return;
    }
    switch (sym) {
        case SDLK_ESCAPE:
            AddChar(out, 27);
            return;
        case SDLK_LEFTBRACKET:
            AddChar(out, 27);
            return;
        case SDLK_BACKSLASH:
            AddChar(out, 28);
            return;
        case SDLK_RIGHTBRACKET:
            AddChar(out, 29);
            return;
        case SDLK_6:
            AddChar(out, 30);
            return;
        case SDLK_MINUS:
            AddChar(out, 31);
            return;
        case SDLK_2:
            AddScan(out, 3);
            return;  // the NUL character
        case SDLK_BACKSPACE:
            AddChar(out, 127);
            return;
        case SDLK_SPACE:
            AddChar(out, 32);
            return;  // and with Ctrl
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            AddChar(out, 10);
            return;
        default:
            break;
    }
    switch (NavigationScan(sym, keypadTypesDigits)) {
        case 75:
            AddScan(out, 115);
            return;  // Left
        case 77:
            AddScan(out, 116);
            return;  // Right
        case 79:
            AddScan(out, 117);
            return;  // End
        case 81:
            AddScan(out, 118);
            return;  // Page Down
        case 71:
            AddScan(out, 119);
            return;  // Home
        case 73:
            AddScan(out, 132);
            return;  // Page Up
        default:
            return;  // no code with Ctrl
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
    } else if (const int f = FunctionKeyIndex(sym); f >= 0) {
        if (f < 10) {
            AddScan(out, static_cast<uint8_t>((shift ? 84 : 59) + f));
        } else {
            AddScan(out, static_cast<uint8_t>((shift ? 135 : 133) + (f - 10)));
        }
    } else if (const uint8_t nav = NavigationScan(sym, keypadTypesDigits); nav != 0) {
        AddScan(out, nav);
    } else {
        AddText(out, text);  // a key that types nothing gives nothing
    }
    return out;
}

}  // namespace display::sdl
