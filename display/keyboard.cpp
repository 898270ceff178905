#include "display/keyboard.h"

#include <array>

#include "display/console.h"
#include "runtime/run_error.h"

namespace display {

namespace {

// One waiting key: a character, or a key without one that is read as 0 and
// then its scan code. Like the PC's buffer, a pair takes one place.
struct WaitingKey {
    uint8_t code;
    bool scan;
};

// A ring of waiting keys, oldest first, and the scan code of a pair whose 0
// has been read; that scan code is the next code read.
struct KeyBuffer {
    std::array<WaitingKey, kKeyBufferSize> keys{};
    int head = 0;   // place of the oldest key
    int count = 0;  // keys waiting
    bool scanPending = false;
    uint8_t pendingScan = 0;
    bool breakNoted = false;
    bool breakEchoed = false;
};

KeyBuffer g_keys;

bool Put(WaitingKey key) {
    if (g_keys.count == kKeyBufferSize) return false;
    g_keys.keys[(g_keys.head + g_keys.count) % kKeyBufferSize] = key;
    ++g_keys.count;
    return true;
}

}  // namespace

bool KeyPressed() { return g_keys.count > 0 || g_keys.scanPending || g_keys.breakNoted; }

uint8_t ReadKey() {
    if (g_keys.breakNoted) {
        g_keys.count = 0;
        g_keys.scanPending = false;
        g_keys.breakNoted = false;
        ConsoleWrite(g_keys.breakEchoed ? "\r\n" : "^C\r\n");
        rt::BreakExit();
    }
    if (g_keys.scanPending) {
        g_keys.scanPending = false;
        return g_keys.pendingScan;
    }
    if (g_keys.count == 0) return 0;
    const WaitingKey key = g_keys.keys[g_keys.head];
    g_keys.head = (g_keys.head + 1) % kKeyBufferSize;
    --g_keys.count;
    if (!key.scan) return key.code;
    g_keys.scanPending = true;
    g_keys.pendingScan = key.code;
    return 0;
}

bool PushCharKey(uint8_t code) { return Put(WaitingKey{code, false}); }

bool PushScanKey(uint8_t scanCode) { return Put(WaitingKey{scanCode, true}); }

void NoteBreak(bool echoed) {
    // A break from the window's keys after one from the terminal still
    // shows its own ^C.
    g_keys.breakEchoed = echoed && (!g_keys.breakNoted || g_keys.breakEchoed);
    g_keys.breakNoted = true;
}

void ResetKeyboard() { g_keys = KeyBuffer{}; }

}  // namespace display
