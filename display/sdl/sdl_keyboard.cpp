#include "display/sdl/sdl_keyboard.h"

#include <termios.h>
#include <unistd.h>

#include "display/break_signal.h"
#include "display/keyboard.h"
#include "display/sdl/sdl_window.h"

namespace display::sdl {

namespace {

// SDL's keys that the shared table names (the others type their own
// character, which is their SDL key code, or give nothing).
struct SdlNamedKey {
    SDL_Keycode sym;
    uint32_t key;
    bool keypad;
};

constexpr SdlNamedKey kSdlNamedKeys[] = {
    {SDLK_ESCAPE, kKeyEscape, false},
    {SDLK_RETURN, kKeyEnter, false},
    {SDLK_KP_ENTER, kKeyEnter, true},
    {SDLK_BACKSPACE, kKeyBackspace, false},
    {SDLK_TAB, kKeyTab, false},
    {SDLK_HOME, kKeyHome, false},
    {SDLK_UP, kKeyUp, false},
    {SDLK_PAGEUP, kKeyPageUp, false},
    {SDLK_LEFT, kKeyLeft, false},
    {SDLK_RIGHT, kKeyRight, false},
    {SDLK_END, kKeyEnd, false},
    {SDLK_DOWN, kKeyDown, false},
    {SDLK_PAGEDOWN, kKeyPageDown, false},
    {SDLK_INSERT, kKeyInsert, false},
    {SDLK_DELETE, kKeyDelete, false},
    {SDLK_KP_7, kKeyHome, true},
    {SDLK_KP_8, kKeyUp, true},
    {SDLK_KP_9, kKeyPageUp, true},
    {SDLK_KP_4, kKeyLeft, true},
    {SDLK_KP_5, '5', true},
    {SDLK_KP_6, kKeyRight, true},
    {SDLK_KP_1, kKeyEnd, true},
    {SDLK_KP_2, kKeyDown, true},
    {SDLK_KP_3, kKeyPageDown, true},
    {SDLK_KP_0, kKeyInsert, true},
    {SDLK_KP_PERIOD, kKeyDelete, true},
    {SDLK_F1, kKeyF1, false},
    {SDLK_F2, kKeyF1 + 1, false},
    {SDLK_F3, kKeyF1 + 2, false},
    {SDLK_F4, kKeyF1 + 3, false},
    {SDLK_F5, kKeyF1 + 4, false},
    {SDLK_F6, kKeyF1 + 5, false},
    {SDLK_F7, kKeyF1 + 6, false},
    {SDLK_F8, kKeyF1 + 7, false},
    {SDLK_F9, kKeyF1 + 8, false},
    {SDLK_F10, kKeyF1 + 9, false},
    {SDLK_F11, kKeyF1 + 10, false},
    {SDLK_F12, kKeyF12, false},
    {SDLK_PAUSE, kKeyPause, false},
};

struct SdlModifier {
    uint16_t sdl;
    uint16_t mod;
};

constexpr SdlModifier kSdlModifiers[] = {
    {KMOD_SHIFT, kModShift},   {KMOD_CTRL, kModCtrl},   {KMOD_LALT, kModLeftAlt},
    {KMOD_RALT, kModRightAlt}, {KMOD_NUM, kModNumLock},
};

struct KeyboardPump {
    bool keyWaiting;  // a key event whose text event may still follow
    PressedKey key;
};

KeyboardPump g_pump{};

// A Ctrl+C typed in a terminal with ECHOCTL on has already shown "^C" there.
bool TerminalEchoesControlKeys() {
    for (int fd : {STDERR_FILENO, STDIN_FILENO, STDOUT_FILENO}) {
        termios modes{};
        if (::isatty(fd) && ::tcgetattr(fd, &modes) == 0) return (modes.c_lflag & ECHOCTL) != 0;
    }
    return false;
}

// Alt+Enter acted on here, the rest into the keyboard buffer.
void Deliver(const KeyTranslation& translation) {
    if (translation.toggleFullscreen) ToggleFullscreen();
    DeliverKeys(translation);
}

void DeliverWaitingKey() {
    if (!g_pump.keyWaiting) return;
    g_pump.keyWaiting = false;
    Deliver(TranslateKey(g_pump.key, {}));
}

}  // namespace

PressedKey PressedKeyFromSdl(SDL_Keycode sym, SDL_Scancode scancode, uint16_t mod) {
    PressedKey press{kKeyNone, false, 0};
    for (const SdlModifier& m : kSdlModifiers) {
        if ((mod & m.sdl) != 0) press.mods |= m.mod;
    }
    // Ctrl+Pause arrives with another key code on some systems.
    if (scancode == SDL_SCANCODE_PAUSE) sym = SDLK_PAUSE;
    for (const SdlNamedKey& named : kSdlNamedKeys) {
        if (named.sym == sym) {
            press.key = named.key;
            press.keypad = named.keypad;
            return press;
        }
    }
    if (sym > 0 && (sym & SDLK_SCANCODE_MASK) == 0 && static_cast<uint32_t>(sym) < kKeyNone) {
        press.key = static_cast<uint32_t>(sym);
    }
    return press;
}

void KeyboardEvent(const SDL_Event& event) {
    if (event.type == SDL_KEYDOWN) {
        DeliverWaitingKey();
        const SDL_Keysym& sym = event.key.keysym;
        g_pump.key = PressedKeyFromSdl(sym.sym, sym.scancode, sym.mod);
        g_pump.keyWaiting = true;
    } else if (event.type == SDL_TEXTINPUT) {
        if (g_pump.keyWaiting) {
            g_pump.keyWaiting = false;
            Deliver(TranslateKey(g_pump.key, event.text.text));
        } else {
            Deliver(TranslateText(event.text.text));
        }
    }
}

void KeyboardEndOfPump() {
    DeliverWaitingKey();
    if (TakeBreakSignal()) NoteBreak(TerminalEchoesControlKeys());
}

void ResetKeyboardPump() { g_pump = KeyboardPump{}; }

}  // namespace display::sdl
