// A platform backend that does nothing, so that the editor's drawing code
// can be measured on its own: no window, no retrace wait, no mouse movement.
#include "display/console.h"
#include "display/mouse.h"
#include "display/vga.h"

namespace display {

void SetGraphicsMode() {}
void SetTextMode() {}
void UploadPalette(const PaletteEntry*, uint16_t, uint8_t, uint16_t) {}
void WaitRetrace() {}
void ShowFrame(const Canvas&) {}

MouseDriverInfo MouseReset() { return {1}; }
MouseState MouseRead() { return {0, 0, 0}; }
void MouseSetXRange(int16_t, int16_t) {}
void MouseSetYRange(int16_t, int16_t) {}

void ConsoleWrite(std::string_view) {}

}  // namespace display
