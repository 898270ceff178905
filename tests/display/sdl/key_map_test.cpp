// The window's keyboard: translation of SDL's key and text events into the
// PC keyboard service's codes through the shared table (display/key_map.h),
// and the pairing of the two kinds of event.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "display/break_signal.h"
#include "display/key_map.h"
#include "display/keyboard.h"
#include "display/sdl/sdl_keyboard.h"

namespace {

using display::KeyTranslation;
using display::sdl::PressedKeyFromSdl;

// The codes as the editor reads them: a pair becomes 0 and the scan code.
std::vector<int> Codes(const KeyTranslation& t) {
    std::vector<int> codes;
    for (int i = 0; i < t.count; ++i) {
        if (t.keys[i].scan) codes.push_back(0);
        codes.push_back(t.keys[i].code);
    }
    return codes;
}

struct KeyCase {
    const char* what;
    SDL_Keycode sym;
    SDL_Scancode scancode;
    uint16_t mod;
    const char* text;
    std::vector<int> codes;
};

constexpr uint16_t kNone = KMOD_NONE;
constexpr uint16_t kShift = KMOD_LSHIFT;
constexpr uint16_t kCtrl = KMOD_LCTRL;
constexpr uint16_t kAlt = KMOD_LALT;
constexpr uint16_t kAltGr = KMOD_RALT;
constexpr uint16_t kNum = KMOD_NUM;

TEST(KeyMap, KeysGiveThePcKeyboardServiceCodes) {
    const std::vector<KeyCase> cases = {
        // Characters come from the text, so layout and Shift apply.
        {"a", SDLK_a, SDL_SCANCODE_A, kNone, "a", {97}},
        {"Shift+a", SDLK_a, SDL_SCANCODE_A, kShift, "A", {65}},
        {"a on an AZERTY layout's q key", SDLK_a, SDL_SCANCODE_Q, kNone, "a", {97}},
        {"plus", SDLK_EQUALS, SDL_SCANCODE_EQUALS, kShift, "+", {43}},
        {"space", SDLK_SPACE, SDL_SCANCODE_SPACE, kNone, " ", {32}},
        {"e acute", SDLK_2, SDL_SCANCODE_2, kNone, "\xC3\xA9", {0x82}},
        {"sharp s", SDLK_MINUS, SDL_SCANCODE_MINUS, kNone, "\xC3\x9F", {0xE1}},
        {"euro sign, not in code page 850", SDLK_e, SDL_SCANCODE_E, kNone, "\xE2\x82\xAC", {}},
        {"Shift alone", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, kShift, "", {}},
        // Keys with a control character.
        {"Escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, kNone, "", {27}},
        {"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, kNone, "", {13}},
        {"keypad Enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, kNone, "", {13}},
        {"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, kNone, "", {8}},
        {"Tab", SDLK_TAB, SDL_SCANCODE_TAB, kNone, "", {9}},
        {"Shift+Tab", SDLK_TAB, SDL_SCANCODE_TAB, kShift, "", {0, 15}},
        {"Ctrl+a", SDLK_a, SDL_SCANCODE_A, kCtrl, "", {1}},
        {"Ctrl+c", SDLK_c, SDL_SCANCODE_C, kCtrl, "", {3}},
        {"Ctrl+z", SDLK_z, SDL_SCANCODE_Z, kCtrl, "", {26}},
        {"Ctrl+Shift+z, redo as Ctrl+y", SDLK_z, SDL_SCANCODE_Z, kCtrl | kShift, "", {25}},
        {"Ctrl+Shift+y", SDLK_y, SDL_SCANCODE_Y, kCtrl | KMOD_RSHIFT, "", {25}},
        {"Ctrl+s", SDLK_s, SDL_SCANCODE_S, kCtrl, "", {19}},
        {"Ctrl+Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, kCtrl, "", {10}},
        {"Ctrl+Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, kCtrl, "", {127}},
        {"Ctrl+Space", SDLK_SPACE, SDL_SCANCODE_SPACE, kCtrl, "", {32}},
        {"Alt+Space", SDLK_SPACE, SDL_SCANCODE_SPACE, kAlt, " ", {32}},
        // Keys without a character: 0 and the scan code.
        {"F1", SDLK_F1, SDL_SCANCODE_F1, kNone, "", {0, 59}},
        {"F10", SDLK_F10, SDL_SCANCODE_F10, kNone, "", {0, 68}},
        {"F11", SDLK_F11, SDL_SCANCODE_F11, kNone, "", {0, 133}},
        {"F12", SDLK_F12, SDL_SCANCODE_F12, kNone, "", {0, 134}},
        {"Home", SDLK_HOME, SDL_SCANCODE_HOME, kNone, "", {0, 71}},
        {"Up", SDLK_UP, SDL_SCANCODE_UP, kNone, "", {0, 72}},
        {"Page Up", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, kNone, "", {0, 73}},
        {"Left", SDLK_LEFT, SDL_SCANCODE_LEFT, kNone, "", {0, 75}},
        {"Right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, kNone, "", {0, 77}},
        {"End", SDLK_END, SDL_SCANCODE_END, kNone, "", {0, 79}},
        {"Down", SDLK_DOWN, SDL_SCANCODE_DOWN, kNone, "", {0, 80}},
        {"Page Down", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, kNone, "", {0, 81}},
        {"Insert", SDLK_INSERT, SDL_SCANCODE_INSERT, kNone, "", {0, 82}},
        {"Delete", SDLK_DELETE, SDL_SCANCODE_DELETE, kNone, "", {0, 83}},
        {"Shift+Left", SDLK_LEFT, SDL_SCANCODE_LEFT, kShift, "", {0, 75}},
        {"keypad 8 without Num Lock", SDLK_KP_8, SDL_SCANCODE_KP_8, kNone, "", {0, 72}},
        {"keypad . without Num Lock", SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, kNone, "", {0, 83}},
        {"keypad 8 with Num Lock", SDLK_KP_8, SDL_SCANCODE_KP_8, kNum, "8", {56}},
        {"keypad 5 without Num Lock", SDLK_KP_5, SDL_SCANCODE_KP_5, kNone, "", {}},
        // Modified keys as the BIOS gives them.
        {"Alt+q", SDLK_q, SDL_SCANCODE_Q, kAlt, "q", {0, 16}},
        {"Alt+p", SDLK_p, SDL_SCANCODE_P, kAlt, "p", {0, 25}},
        {"Alt+a", SDLK_a, SDL_SCANCODE_A, kAlt, "a", {0, 30}},
        {"Alt+l", SDLK_l, SDL_SCANCODE_L, kAlt, "l", {0, 38}},
        {"Alt+z", SDLK_z, SDL_SCANCODE_Z, kAlt, "z", {0, 44}},
        {"Alt+m", SDLK_m, SDL_SCANCODE_M, kAlt, "m", {0, 50}},
        {"Shift+Alt+m", SDLK_m, SDL_SCANCODE_M, kAlt | kShift, "M", {0, 50}},
        {"Alt+1", SDLK_1, SDL_SCANCODE_1, kAlt, "1", {0, 120}},
        {"Alt+0", SDLK_0, SDL_SCANCODE_0, kAlt, "0", {0, 129}},
        {"right Alt+q typing q", SDLK_q, SDL_SCANCODE_Q, kAltGr, "q", {0, 16}},
        {"AltGr+q typing @", SDLK_q, SDL_SCANCODE_Q, kAltGr, "@", {64}},
        {"Shift+F1", SDLK_F1, SDL_SCANCODE_F1, kShift, "", {0, 84}},
        {"Shift+F10", SDLK_F10, SDL_SCANCODE_F10, kShift, "", {0, 93}},
        {"Ctrl+F1", SDLK_F1, SDL_SCANCODE_F1, kCtrl, "", {0, 94}},
        {"Ctrl+F10", SDLK_F10, SDL_SCANCODE_F10, kCtrl, "", {0, 103}},
        {"Alt+F1", SDLK_F1, SDL_SCANCODE_F1, kAlt, "", {0, 104}},
        {"Alt+F10", SDLK_F10, SDL_SCANCODE_F10, kAlt, "", {0, 113}},
        {"Ctrl+Left", SDLK_LEFT, SDL_SCANCODE_LEFT, kCtrl, "", {0, 115}},
        {"Ctrl+Right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, kCtrl, "", {0, 116}},
        {"Ctrl+End", SDLK_END, SDL_SCANCODE_END, kCtrl, "", {0, 117}},
        {"Ctrl+Page Down", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, kCtrl, "", {0, 118}},
        {"Ctrl+Home", SDLK_HOME, SDL_SCANCODE_HOME, kCtrl, "", {0, 119}},
        {"Ctrl+Page Up", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, kCtrl, "", {0, 132}},
        {"Ctrl+Up, which the BIOS does not give", SDLK_UP, SDL_SCANCODE_UP, kCtrl, "", {}},
        {"Ctrl+Alt+a", SDLK_a, SDL_SCANCODE_A, kCtrl | kAlt, "", {}},
    };
    for (const KeyCase& c : cases) {
        const KeyTranslation t = display::TranslateKey(PressedKeyFromSdl(c.sym, c.scancode, c.mod), c.text);
        EXPECT_EQ(Codes(t), c.codes) << c.what;
        EXPECT_FALSE(t.breakKey) << c.what;
        EXPECT_FALSE(t.toggleFullscreen) << c.what;
    }
}

TEST(KeyMap, CtrlPauseIsBreakAndAltEnterTogglesFullScreen) {
    KeyTranslation brk = display::TranslateKey(PressedKeyFromSdl(SDLK_PAUSE, SDL_SCANCODE_PAUSE, kCtrl), "");
    EXPECT_TRUE(brk.breakKey);
    EXPECT_EQ(brk.count, 0);
    // Some systems give Ctrl+Pause another key code; the scan code tells.
    EXPECT_TRUE(display::TranslateKey(PressedKeyFromSdl(SDLK_CANCEL, SDL_SCANCODE_PAUSE, kCtrl), "").breakKey);
    KeyTranslation pause = display::TranslateKey(PressedKeyFromSdl(SDLK_PAUSE, SDL_SCANCODE_PAUSE, kNone), "");
    EXPECT_FALSE(pause.breakKey);
    EXPECT_EQ(pause.count, 0);

    KeyTranslation full = display::TranslateKey(PressedKeyFromSdl(SDLK_RETURN, SDL_SCANCODE_RETURN, kAlt), "");
    EXPECT_TRUE(full.toggleFullscreen);
    EXPECT_EQ(Codes(full), (std::vector<int>{0, 28}));
}

TEST(KeyMap, TextAloneAndCodePage850) {
    EXPECT_EQ(Codes(display::TranslateText("Zz<>")), (std::vector<int>{90, 122, 60, 62}));
    // Malformed UTF-8 bytes are skipped, the characters around them kept.
    EXPECT_EQ(Codes(display::TranslateText("a\xC3"
                                           "b\xFF"
                                           "c")),
              (std::vector<int>{97, 98, 99}));
    EXPECT_EQ(Codes(display::TranslateText("\xC3\x87\xC2\xA0\xE2\x96\x88")), (std::vector<int>{0x80, 0xFF, 0xDB}));
}

// --- the pairing of key and text events, feeding the keyboard buffer ---

SDL_Event KeyDown(SDL_Keycode sym, SDL_Scancode scancode, uint16_t mod = kNone) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event Text(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    return e;
}

std::vector<int> Drain() {
    std::vector<int> codes;
    while (display::KeyPressed()) codes.push_back(display::ReadKey());
    return codes;
}

class KeyboardPump : public ::testing::Test {
  protected:
    void SetUp() override {
        display::ResetKeyboard();
        display::sdl::ResetKeyboardPump();
    }
    void TearDown() override {
        display::StopBreakSignal();
        display::ResetKeyboard();
        display::sdl::ResetKeyboardPump();
    }
};

TEST_F(KeyboardPump, EachPressGivesItsCodesOnce) {
    using display::sdl::KeyboardEvent;
    KeyboardEvent(KeyDown(SDLK_w, SDL_SCANCODE_W));
    KeyboardEvent(Text("w"));
    KeyboardEvent(KeyDown(SDLK_q, SDL_SCANCODE_Q, kAlt));
    KeyboardEvent(Text("q"));  // the text of an Alt combination is not a character
    KeyboardEvent(KeyDown(SDLK_F1, SDL_SCANCODE_F1));
    KeyboardEvent(KeyDown(SDLK_a, SDL_SCANCODE_A, kCtrl));  // no text comes for Ctrl
    KeyboardEvent(KeyDown(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, kShift));
    KeyboardEvent(KeyDown(SDLK_PERIOD, SDL_SCANCODE_PERIOD, kShift));
    KeyboardEvent(Text(">"));
    KeyboardEvent(Text("\xC3\xA9"));  // from an input method, with no key
    KeyboardEvent(KeyDown(SDLK_LEFT, SDL_SCANCODE_LEFT));
    display::sdl::KeyboardEndOfPump();  // the last key had no text to wait for
    EXPECT_EQ(Drain(), (std::vector<int>{119, 0, 16, 0, 59, 1, 62, 0x82, 0, 75}));
}

TEST_F(KeyboardPump, FullBufferDropsKeys) {
    // (Closing the window is no key any more: the editor asks about unsaved
    // changes first, through display/desktop.h.)
    using display::sdl::KeyboardEvent;
    for (int i = 0; i < display::kKeyBufferSize + 3; ++i) {
        KeyboardEvent(KeyDown(SDLK_x, SDL_SCANCODE_X));
        KeyboardEvent(Text("x"));
    }
    KeyboardEvent(KeyDown(SDLK_F2, SDL_SCANCODE_F2));  // no room for a pair either
    display::sdl::KeyboardEndOfPump();
    EXPECT_EQ(display::ReadKey(), 'x');  // one place free now
    display::sdl::KeyboardEndOfPump();
    const std::vector<int> rest = Drain();
    ASSERT_EQ(rest.size(), static_cast<size_t>(display::kKeyBufferSize - 1));
    EXPECT_EQ(std::count(rest.begin(), rest.end(), 'x'), display::kKeyBufferSize - 1);
}

TEST_F(KeyboardPump, SigintAndCtrlPauseNoteABreak) {
    struct sigaction before {};
    sigaction(SIGINT, nullptr, &before);
    display::StartBreakSignal();
    std::raise(SIGINT);
    EXPECT_FALSE(display::KeyPressed());  // noted at the next pump, not in the handler
    display::sdl::KeyboardEndOfPump();
    EXPECT_TRUE(display::KeyPressed());
    display::ResetKeyboard();

    display::sdl::KeyboardEvent(KeyDown(SDLK_PAUSE, SDL_SCANCODE_PAUSE, kCtrl));
    display::sdl::KeyboardEndOfPump();
    EXPECT_TRUE(display::KeyPressed());
    display::ResetKeyboard();

    // Once the window is gone, SIGINT has its earlier handler again.
    display::StopBreakSignal();
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, before.sa_handler);
}

}  // namespace
