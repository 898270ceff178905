#include "display/keyboard.h"

#include <array>

#include "display/console.h"
#include "runtime/run_error.h"

namespace display {

namespace {

// A ring of waiting codes, oldest first.
struct KeyBuffer {
    std::array<uint8_t, kKeyBufferSize> codes{};
    int head = 0;   // place of the oldest code
    int count = 0;  // codes waiting
    bool breakNoted = false;
};

KeyBuffer g_keys;

void Put(uint8_t code) {
    g_keys.codes[(g_keys.head + g_keys.count) % kKeyBufferSize] = code;
    ++g_keys.count;
}

}  // namespace

bool KeyPressed() { return g_keys.count > 0 || g_keys.breakNoted; }

uint8_t ReadKey() {
    if (g_keys.breakNoted) {
        g_keys.count = 0;
        g_keys.breakNoted = false;
        ConsoleWrite("^C\r\n");
        rt::BreakExit();
    }
    if (g_keys.count == 0) return 0;
    const uint8_t code = g_keys.codes[g_keys.head];
    g_keys.head = (g_keys.head + 1) % kKeyBufferSize;
    --g_keys.count;
    return code;
}

bool PushCharKey(uint8_t code) {
    if (g_keys.count + 1 > kKeyBufferSize) return false;
    Put(code);
    return true;
}

bool PushScanKey(uint8_t scanCode) {
    if (g_keys.count + 2 > kKeyBufferSize) return false;
    Put(0);
    Put(scanCode);
    return true;
}

void NoteBreak() { g_keys.breakNoted = true; }

void ResetKeyboard() { g_keys = KeyBuffer{}; }

}  // namespace display
