// The keyboard service as the editor sees it: a PC-style buffer of key
// codes. A key with a character arrives as its code (code page 850); a key
// without one arrives as two codes, 0 and then the PC scan code.
//
// KeyPressed and ReadKey are portable (keyboard.cpp). Platform backends feed
// the buffer with the Push functions while they pump their input.
#pragma once

#include <cstdint>

namespace display {

constexpr int kKeyBufferSize = 15;

// True when a key (or a noted Ctrl+Break) is waiting; never blocks.
bool KeyPressed();
// Takes the next code. When a Ctrl+Break was noted, discards every waiting
// key, writes "^C" and a line end to the console (only the line end when
// the terminal has already echoed the ^C) and ends the program with exit
// code 255 (rt::BreakExit, which runs the program's end steps first). With
// nothing waiting it returns 0.
uint8_t ReadKey();

// Backend side. Each returns false (and stores nothing) when the buffer
// already holds kKeyBufferSize keys. As in the PC's buffer, a key without a
// character takes one place; its scan code, once its 0 has been read, waits
// outside the buffer and frees the place at once.
bool PushCharKey(uint8_t code);
bool PushScanKey(uint8_t scanCode);
// Notes Ctrl+Break; the next key read acts on it. `echoed`: the terminal
// has already shown "^C" for it (a Ctrl+C typed where ECHOCTL is on).
void NoteBreak(bool echoed = false);
// Empties the buffer and forgets a noted break (for backends and tests).
void ResetKeyboard();

}  // namespace display
