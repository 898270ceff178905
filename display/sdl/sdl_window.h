// The SDL2 window that stands in for the VGA display in mode 13h; it
// implements display/vga.h. Besides the display it owns the event pump,
// which runs in WaitRetrace and hands the input events to the mouse and
// keyboard modules.
#pragma once

#include <SDL.h>

#include "display/letterbox.h"

namespace display::sdl {

// True between SetGraphicsMode and SetTextMode.
bool WindowOpen();
// The window, or nullptr while none is open.
SDL_Window* TheWindow();
// Where the picture lies in window coordinates (as mouse events give them).
ViewRect PictureInWindow();
// Switches between a window and the desktop-sized full screen.
void ToggleFullscreen();

}  // namespace display::sdl
