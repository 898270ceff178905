// The keyboard on SDL2: pairs each key event with the text event that came
// with it, translates the pair into PC codes (display/key_map.h, the table
// every platform layer shares) and feeds the keyboard buffer
// (display/keyboard.h). Fed by the window's event pump.
//
// A key press reaches us as a key event and, for a key that types a
// character, a text event as well. The two are paired before translation,
// so that each press yields its codes exactly once.
//
// Also the other way into the buffer: Ctrl+C (SIGINT) in the terminal,
// which acts as Ctrl+Break.
#pragma once

#include <SDL.h>

#include "display/key_map.h"

namespace display::sdl {

// The press of SDL's key code (layout-mapped), physical scan code and
// modifier state, as the shared table names keys.
PressedKey PressedKeyFromSdl(SDL_Keycode sym, SDL_Scancode scancode, uint16_t mod);

// A text event carries at most this many bytes, so at most this many
// characters.
static_assert(kMaxTextKeys >= SDL_TEXTINPUTEVENT_TEXT_SIZE);

// Takes key and text events; ignores all others.
void KeyboardEvent(const SDL_Event& event);
// Called when the pump has taken every waiting event: delivers a key still
// waiting for its text and a noted SIGINT.
void KeyboardEndOfPump();

// Forgets a half-paired key (a new window).
void ResetKeyboardPump();

}  // namespace display::sdl
