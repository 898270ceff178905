#include "display/key_map.h"

#include "display/cp850.h"
#include "display/keyboard.h"

namespace display {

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

bool IsLetter(uint32_t key) { return key >= 'a' && key <= 'z'; }

// A cursor or editing key (also on the keypad, when the keypad does not
// type digits): its scan code, and the scan code with Ctrl (0: the BIOS
// gives none).
struct NavigationKey {
    uint32_t key;
    uint8_t scan;
    uint8_t ctrlScan;
};

constexpr std::array<NavigationKey, 10> kNavigationKeys = {{
    {kKeyHome, 71, 119},
    {kKeyUp, 72, 0},
    {kKeyPageUp, 73, 132},
    {kKeyLeft, 75, 115},
    {kKeyRight, 77, 116},
    {kKeyEnd, 79, 117},
    {kKeyDown, 80, 0},
    {kKeyPageDown, 81, 118},
    {kKeyInsert, 82, 0},
    {kKeyDelete, 83, 0},
}};

const NavigationKey* FindNavigationKey(const PressedKey& press, bool keypadTypesDigits) {
    if (press.keypad && keypadTypesDigits) return nullptr;
    for (const NavigationKey& key : kNavigationKeys) {
        if (key.key == press.key) return &key;
    }
    return nullptr;
}

// The scan codes of F1..F12, plain and with Shift, Ctrl and Alt.
struct FunctionKey {
    uint8_t plain;
    uint8_t shift;
    uint8_t ctrl;
    uint8_t alt;
};

constexpr std::array<FunctionKey, 12> kFunctionKeys = {{
    {59, 84, 94, 104},
    {60, 85, 95, 105},
    {61, 86, 96, 106},
    {62, 87, 97, 107},
    {63, 88, 98, 108},
    {64, 89, 99, 109},
    {65, 90, 100, 110},
    {66, 91, 101, 111},
    {67, 92, 102, 112},
    {68, 93, 103, 113},
    {133, 135, 137, 139},
    {134, 136, 138, 140},
}};

const FunctionKey* FindFunctionKey(uint32_t key) {
    if (key < kKeyF1 || key > kKeyF12) return nullptr;
    return &kFunctionKeys[key - kKeyF1];
}

// A key that gives one code with a modifier (Ctrl or Alt).
struct ModifiedKey {
    uint32_t key;
    PcKey code;
};

constexpr std::array<ModifiedKey, 10> kCtrlKeys = {{
    {kKeyEscape, {27, false}},
    {'[', {27, false}},
    {'\\', {28, false}},
    {']', {29, false}},
    {'6', {30, false}},
    {'-', {31, false}},
    {'2', {3, true}},  // the NUL character
    {kKeyBackspace, {127, false}},
    {' ', {32, false}},  // the space bar keeps its character
    {kKeyEnter, {10, false}},
}};

constexpr std::array<ModifiedKey, 13> kAltKeys = {{
    {'1', {120, true}},
    {'2', {121, true}},
    {'3', {122, true}},
    {'4', {123, true}},
    {'5', {124, true}},
    {'6', {125, true}},
    {'7', {126, true}},
    {'8', {127, true}},
    {'9', {128, true}},
    {'0', {129, true}},
    {'-', {130, true}},
    {'=', {131, true}},
    {' ', {32, false}},  // the space bar keeps its character
}};

template <size_t N>
const PcKey* FindModifiedKey(const std::array<ModifiedKey, N>& table, uint32_t key) {
    for (const ModifiedKey& entry : table) {
        if (entry.key == key) return &entry.code;
    }
    return nullptr;
}

// Right Alt is AltGr on many layouts: when the text it brought is not the
// key's own character, the user typed a third-level character.
bool IsThirdLevelText(const PressedKey& press, std::string_view text) {
    if (text.empty()) return false;
    const Utf8Step step = DecodeUtf8(text, 0);
    if (!step.valid) return false;
    const uint32_t own = press.key;
    uint32_t typed = step.codePoint;
    if (typed >= 'A' && typed <= 'Z') typed += 'a' - 'A';
    return typed != own;
}

void TranslateAlt(const PressedKey& press, KeyTranslation& out) {
    const uint32_t key = press.key;
    if (IsLetter(key)) {
        AddScan(out, kLetterScan[key - 'a']);
    } else if (const PcKey* code = FindModifiedKey(kAltKeys, key); code != nullptr) {
        Add(out, *code);
    } else if (const FunctionKey* f = FindFunctionKey(key); f != nullptr) {
        AddScan(out, f->alt);
    }
}

// Ctrl+Shift+Z is redo on the desktop: the code of Ctrl+Y, which the editor
// redoes on (the PC gives Ctrl+Z's code for it).
constexpr uint8_t kRedoCode = 25;

void TranslateCtrl(const PressedKey& press, bool keypadTypesDigits, KeyTranslation& out) {
    const uint32_t key = press.key;
    if (key == 'z' && (press.mods & kModShift) != 0) {
        AddChar(out, kRedoCode);
    } else if (IsLetter(key)) {
        AddChar(out, static_cast<uint8_t>(1 + (key - 'a')));
    } else if (const FunctionKey* f = FindFunctionKey(key); f != nullptr) {
        AddScan(out, f->ctrl);
    } else if (const PcKey* code = FindModifiedKey(kCtrlKeys, key); code != nullptr) {
        Add(out, *code);
    } else if (const NavigationKey* nav = FindNavigationKey(press, keypadTypesDigits);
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

KeyTranslation TranslateKey(const PressedKey& press, std::string_view text) {
    KeyTranslation out{};
    const bool ctrl = (press.mods & kModCtrl) != 0;
    const bool leftAlt = (press.mods & kModLeftAlt) != 0;
    const bool rightAlt = (press.mods & kModRightAlt) != 0;
    const bool alt = leftAlt || rightAlt;
    const bool shift = (press.mods & kModShift) != 0;
    // Shift turns the keypad's digits into cursor keys and back.
    const bool keypadTypesDigits = ((press.mods & kModNumLock) != 0) != shift;

    if (ctrl && press.key == kKeyPause) {
        out.breakKey = true;
        return out;
    }
    if (alt && !ctrl && press.key == kKeyEnter) {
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

    const uint32_t key = press.key;
    if (key == kKeyEscape) {
        AddChar(out, 27);
    } else if (key == kKeyEnter) {
        AddChar(out, 13);
    } else if (key == kKeyBackspace) {
        AddChar(out, 8);
    } else if (key == kKeyTab) {
        if (shift) {
            AddScan(out, 15);
        } else {
            AddChar(out, 9);
        }
    } else if (const FunctionKey* f = FindFunctionKey(key); f != nullptr) {
        AddScan(out, shift ? f->shift : f->plain);
    } else if (const NavigationKey* nav = FindNavigationKey(press, keypadTypesDigits); nav != nullptr) {
        AddScan(out, nav->scan);
    } else {
        AddText(out, text);  // a key that types nothing gives nothing
    }
    return out;
}

void DeliverKeys(const KeyTranslation& translation) {
    if (translation.breakKey) NoteBreak();
    for (uint8_t i = 0; i < translation.count; ++i) {
        const PcKey key = translation.keys[i];
        if (key.scan) {
            PushScanKey(key.code);
        } else {
            PushCharKey(key.code);
        }
    }
}

}  // namespace display
