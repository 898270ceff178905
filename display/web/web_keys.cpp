#include "display/web/web_keys.h"

#include <array>

#include "display/cp850.h"

namespace display::web {

namespace {

// KeyboardEvent.key's names of the keys the shared table names.
struct WebNamedKey {
    std::string_view name;
    uint32_t key;
};

constexpr std::array<WebNamedKey, 28> kWebNamedKeys = {{
    {"Escape", kKeyEscape}, {"Enter", kKeyEnter},    {"Backspace", kKeyBackspace},
    {"Tab", kKeyTab},       {"Home", kKeyHome},      {"ArrowUp", kKeyUp},
    {"PageUp", kKeyPageUp}, {"ArrowLeft", kKeyLeft}, {"ArrowRight", kKeyRight},
    {"End", kKeyEnd},       {"ArrowDown", kKeyDown}, {"PageDown", kKeyPageDown},
    {"Insert", kKeyInsert}, {"Delete", kKeyDelete},  {"F1", kKeyF1},
    {"F2", kKeyF1 + 1},     {"F3", kKeyF1 + 2},      {"F4", kKeyF1 + 3},
    {"F5", kKeyF1 + 4},     {"F6", kKeyF1 + 5},      {"F7", kKeyF1 + 6},
    {"F8", kKeyF1 + 7},     {"F9", kKeyF1 + 8},      {"F10", kKeyF1 + 9},
    {"F11", kKeyF1 + 10},   {"F12", kKeyF12},        {"Pause", kKeyPause},
    {"Cancel", kKeyPause},  // Ctrl+Pause, on some systems
}};

// The Ctrl and Alt combinations that the editor uses and the browser would
// otherwise act on: save, undo, redo, and Alt+P, which redoes too.
struct OwnCombination {
    uint32_t key;
    bool ctrl;  // false: with Alt
};

constexpr std::array<OwnCombination, 4> kOwnCombinations = {{
    {'s', true},
    {'z', true},
    {'y', true},
    {'p', false},
}};

// The plain function keys that stay the browser's: F5 (reload, which asks
// first when changes are unsaved), F11 (full screen) and F12 (its tools).
// The editor acts on F2, F4 and F7 to F10, and on none of these.
bool BrowserFunctionKey(uint32_t key) { return key == kKeyF1 + 4 || key == kKeyF1 + 10 || key == kKeyF12; }

// Some systems report AltGr as Ctrl+Alt (Windows: with the AltGr key held
// as well): the character it typed counts, as long as it is not the letter
// or digit of a real Ctrl+Alt press.
bool AltGrCharacter(const WebKeyEvent& event, const WebPress& web) {
    if (!event.ctrl || !event.alt || web.text.empty()) return false;
    const uint32_t c = web.press.key;
    return !((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
}

// The one character of `text`, or 0 when it holds more or none.
uint32_t SingleCharacter(std::string_view text) {
    if (text.empty()) return 0;
    const Utf8Step step = DecodeUtf8(text, 0);
    if (!step.valid || step.length != text.size() || step.codePoint < 32 || step.codePoint == 127) return 0;
    return step.codePoint;
}

}  // namespace

WebPress PressFromWeb(const WebKeyEvent& event) {
    WebPress out{{kKeyNone, false, 0}, {}};
    if (event.shift) out.press.mods |= kModShift;
    if (event.ctrl) out.press.mods |= kModCtrl;
    if (event.altGraph) {
        out.press.mods |= kModRightAlt;
    } else if (event.alt) {
        out.press.mods |= kModLeftAlt;
    }
    for (const WebNamedKey& named : kWebNamedKeys) {
        if (named.name == event.key) {
            out.press.key = named.key;
            return out;
        }
    }
    uint32_t character = SingleCharacter(event.key);
    if (character == 0) return out;  // Shift, Dead, Process and the like
    out.text = event.key;
    if (character >= 'A' && character <= 'Z') character += 'a' - 'A';
    out.press.key = character;
    return out;
}

KeyTranslation TranslateWebKey(const WebKeyEvent& event) {
    if (event.meta) return KeyTranslation{};
    const WebPress web = PressFromWeb(event);
    if (AltGrCharacter(event, web)) return TranslateText(web.text);
    return TranslateKey(web.press, web.text);
}

bool TakeFromBrowser(const WebKeyEvent& event, const KeyTranslation& translation) {
    if (event.meta) return false;
    if (translation.count == 0 && !translation.breakKey) return false;
    const WebPress web = PressFromWeb(event);
    if (AltGrCharacter(event, web)) return true;
    if (event.ctrl || (event.alt && !event.altGraph)) {
        if (translation.breakKey) return true;
        for (const OwnCombination& own : kOwnCombinations) {
            if (own.key == web.press.key && own.ctrl == event.ctrl && own.ctrl != event.alt) return true;
        }
        return false;
    }
    return !BrowserFunctionKey(web.press.key);
}

}  // namespace display::web
