#include "display/sdl/sdl_mouse.h"

#include "display/mouse.h"
#include "display/pointer.h"
#include "display/sdl/sdl_window.h"

namespace display::sdl {

namespace {

constinit PointerState g_pointer = ResetPointer();

// Follows the pointer while it is over the window; outside it the last
// position stays (while a button is held the window keeps getting motion
// from outside its area).
void Follow(int wx, int wy) {
    SDL_Window* window = TheWindow();
    if (window == nullptr) return;
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (wx < 0 || wy < 0 || wx >= w || wy >= h) return;
    const CanvasPoint p = WindowToCanvas(PictureInWindow(), wx, wy);
    MovePointer(g_pointer, p.x, p.y);
}

}  // namespace

void MouseEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_MOUSEMOTION:
            Follow(event.motion.x, event.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
            Follow(event.button.x, event.button.y);
            PressButton(g_pointer, ButtonBitOf(event.button.button));
            break;
        case SDL_MOUSEBUTTONUP:
            ReleaseButton(g_pointer, ButtonBitOf(event.button.button));
            break;
        default:
            break;
    }
}

void MouseFocusLost() { ReleaseAllButtons(g_pointer); }

}  // namespace display::sdl

namespace display {

MouseDriverInfo MouseReset() {
    sdl::g_pointer = ResetPointer();
    if (!sdl::WindowOpen()) return MouseDriverInfo{0};
    // A pointer already resting on the window shows where it is.
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    if (SDL_GetMouseFocus() == sdl::TheWindow()) sdl::Follow(x, y);
    return MouseDriverInfo{1};
}

MouseState MouseRead() { return ReadPointer(sdl::g_pointer); }

void MouseSetXRange(int16_t a, int16_t b) { SetXRange(sdl::g_pointer, a, b); }

void MouseSetYRange(int16_t a, int16_t b) { SetYRange(sdl::g_pointer, a, b); }

}  // namespace display
