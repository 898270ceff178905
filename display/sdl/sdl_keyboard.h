// The keyboard on SDL2: pairs each key event with the text event that came
// with it, translates the pair into PC codes (key_map.h) and feeds the
// keyboard buffer (display/keyboard.h). Fed by the window's event pump.
//
// Also the other way into the buffer: Ctrl+C (SIGINT) in the terminal,
// which acts as Ctrl+Break.
#pragma once

#include <SDL.h>

namespace display::sdl {

// Takes key and text events; ignores all others.
void KeyboardEvent(const SDL_Event& event);
// Called when the pump has taken every waiting event: delivers a key still
// waiting for its text and a noted SIGINT.
void KeyboardEndOfPump();

// While the window is open, SIGINT is turned into Ctrl+Break; afterwards
// the handler that was there before is back.
void StartBreakSignal();
void StopBreakSignal();
// Forgets a half-paired key (a new window).
void ResetKeyboardPump();

}  // namespace display::sdl
