#include "display/sdl/key_map.h"

#include "display/cp850.h"

namespace display::sdl {

namespace {

// PC scan codes of the letter keys a..z, which Alt+letter gives.
constexpr std::array<uint8_t, 26> kLetterScan = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // a..m
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // n..z
};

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
