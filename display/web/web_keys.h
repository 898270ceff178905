// The browser's keys as the shared key table (display/key_map.h) names
// them: a keydown event's KeyboardEvent.key (the user's layout, Shift
// applied) and modifier flags become a PressedKey and the text it typed.
// Pure functions, so that the native tests check them too.
#pragma once

#include <cstdint>
#include <string_view>

#include "display/key_map.h"

namespace display::web {

// What a keydown event says.
struct WebKeyEvent {
    std::string_view key;  // KeyboardEvent.key, UTF-8: "a", "A", "Escape", "ArrowUp", "F1"
    bool ctrl;
    bool shift;
    bool alt;
    bool meta;
    bool altGraph;  // the AltGr key is held (getModifierState("AltGraph"))
};

// The press and its text for the shared table; `text` is the key itself
// when it is one character, else empty (it points into event.key).
struct WebPress {
    PressedKey press;
    std::string_view text;
};

WebPress PressFromWeb(const WebKeyEvent& event);

// The codes the editor gets for the event (none with the Meta key, which
// belongs to the system and the browser).
KeyTranslation TranslateWebKey(const WebKeyEvent& event);

// Whether the page keeps the browser from acting on the key as well
// (preventDefault): every key the editor takes a code from, but the
// browser keeps plain F5, F11 and F12 (reload, full screen, its tools) and every
// Ctrl or Alt combination except the editor's own (Ctrl+S, Ctrl+Z, Ctrl+Y,
// Alt+P, Ctrl+Pause). Some it never lets a page have at all (Ctrl+W,
// Ctrl+T, Ctrl+N); the page lists them.
bool TakeFromBrowser(const WebKeyEvent& event, const KeyTranslation& translation);

}  // namespace display::web
