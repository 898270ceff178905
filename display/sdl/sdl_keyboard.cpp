#include "display/sdl/sdl_keyboard.h"

#include <termios.h>
#include <unistd.h>
#include <csignal>

#include "display/keyboard.h"
#include "display/sdl/key_map.h"
#include "display/sdl/sdl_window.h"

namespace display::sdl {

namespace {

struct KeyboardPump {
    bool keyWaiting;  // a key event whose text event may still follow
    KeyPress key;
};

KeyboardPump g_pump{};

volatile std::sig_atomic_t g_sigintSeen = 0;

struct BreakSignal {
    bool installed;
    struct sigaction previous;
};

BreakSignal g_breakSignal{};

void OnSigint(int) { g_sigintSeen = 1; }

// A Ctrl+C typed in a terminal with ECHOCTL on has already shown "^C" there.
bool TerminalEchoesControlKeys() {
    for (int fd : {STDERR_FILENO, STDIN_FILENO, STDOUT_FILENO}) {
        termios modes{};
        if (::isatty(fd) && ::tcgetattr(fd, &modes) == 0) return (modes.c_lflag & ECHOCTL) != 0;
    }
    return false;
}

// Puts the codes in the buffer; a code that finds it full is dropped, as
// the PC's buffer drops keys.
void Deliver(const KeyTranslation& translation) {
    if (translation.breakKey) NoteBreak();
    if (translation.toggleFullscreen) ToggleFullscreen();
    for (uint8_t i = 0; i < translation.count; ++i) {
        const PcKey key = translation.keys[i];
        if (key.scan) {
            PushScanKey(key.code);
        } else {
            PushCharKey(key.code);
        }
    }
}

void DeliverWaitingKey() {
    if (!g_pump.keyWaiting) return;
    g_pump.keyWaiting = false;
    Deliver(TranslateKey(g_pump.key, {}));
}

}  // namespace

void KeyboardEvent(const SDL_Event& event) {
    if (event.type == SDL_KEYDOWN) {
        DeliverWaitingKey();
        const SDL_Keysym& sym = event.key.keysym;
        g_pump.key = KeyPress{sym.sym, sym.scancode, sym.mod};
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
    if (g_sigintSeen) {
        g_sigintSeen = 0;
        NoteBreak(TerminalEchoesControlKeys());
    }
}

void StartBreakSignal() {
    if (g_breakSignal.installed) return;
    g_sigintSeen = 0;
    struct sigaction action {};
    action.sa_handler = OnSigint;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a sleep ends early, which is harmless
    if (sigaction(SIGINT, &action, &g_breakSignal.previous) == 0) g_breakSignal.installed = true;
}

void StopBreakSignal() {
    if (!g_breakSignal.installed) return;
    sigaction(SIGINT, &g_breakSignal.previous, nullptr);
    g_breakSignal.installed = false;
}

void ResetKeyboardPump() { g_pump = KeyboardPump{}; }

}  // namespace display::sdl
