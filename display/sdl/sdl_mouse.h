// The mouse driver on SDL2 (implements display/mouse.h): the pointer's
// window position mapped through the letterbox to canvas pixels. Fed by the
// window's event pump.
#pragma once

#include <SDL.h>

namespace display::sdl {

// Takes motion and button events; ignores all others.
void MouseEvent(const SDL_Event& event);
// The window lost the input focus: no button stays held.
void MouseFocusLost();

}  // namespace display::sdl
