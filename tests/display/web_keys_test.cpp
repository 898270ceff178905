// The browser's keys (KeyboardEvent.key and the modifier flags) as the codes
// the editor reads, and which of them the page keeps from the browser.
#include <gtest/gtest.h>

#include <string>

#include "display/web/web_keys.h"

namespace {

using display::web::WebKeyEvent;

struct WebKeyCase {
    const char* key;
    bool ctrl, shift, alt, altGraph;
    const char* codes;  // "97", "0 60" (a scan code), "break" or "" (none)
    bool taken;         // the page keeps the browser from acting on it
};

constexpr WebKeyCase kCases[] = {
    {"a", false, false, false, false, "97", true},
    {"A", false, true, false, false, "65", true},
    {"\xc3\xa9", false, false, false, false, "130", true},  // é in CP850
    {"@", true, false, true, true, "64", true},             // AltGr, as Ctrl+Alt on some systems
    {"Escape", false, false, false, false, "27", true},
    {"F2", false, false, false, false, "0 60", true},  // the previous mission
    {"F7", false, false, false, false, "0 65", true},  // as "A"
    {"F10", false, false, false, false, "0 68", true},
    {"F7", false, true, false, false, "0 90", true},
    {"F5", false, false, false, false, "0 63", false},    // the browser's reload
    {"F11", false, false, false, false, "0 133", false},  // its full screen
    {"F12", false, false, false, false, "0 134", false},  // its tools
    {"s", true, false, false, false, "19", true},
    {"z", true, false, false, false, "26", true},
    {"y", true, false, false, false, "25", true},
    {"p", false, false, true, false, "0 25", true},
    {"w", true, false, false, false, "23", false},  // the browser's own: close the tab
    {"t", true, false, false, false, "20", false},
    {"ArrowLeft", true, false, false, false, "0 115", false},
    {"Pause", true, false, false, false, "break", true},
    {"Shift", false, true, false, false, "", false},
};

std::string Codes(const display::KeyTranslation& t) {
    if (t.breakKey) return "break";
    std::string out;
    for (uint8_t i = 0; i < t.count; ++i) {
        if (!out.empty()) out += ' ';
        if (t.keys[i].scan) out += "0 ";
        out += std::to_string(t.keys[i].code);
    }
    return out;
}

TEST(WebKeys, CodesAndWhatThePageKeeps) {
    for (const WebKeyCase& c : kCases) {
        const WebKeyEvent event{c.key, c.ctrl, c.shift, c.alt, false, c.altGraph};
        const display::KeyTranslation t = display::web::TranslateWebKey(event);
        SCOPED_TRACE(std::string(c.key) + (c.ctrl ? " ctrl" : "") + (c.shift ? " shift" : "") + (c.alt ? " alt" : ""));
        EXPECT_EQ(Codes(t), c.codes);
        EXPECT_EQ(display::web::TakeFromBrowser(event, t), c.taken);
    }
}

TEST(WebKeys, MetaBelongsToTheSystem) {
    const WebKeyEvent event{"a", false, false, false, true, false};
    const display::KeyTranslation t = display::web::TranslateWebKey(event);
    EXPECT_EQ(Codes(t), "");
    EXPECT_FALSE(display::web::TakeFromBrowser(event, t));
}

}  // namespace
