// A small program on the fake platform, shaped like the editor's loop: it
// marks the pointer's pixel in each frame and ends on Escape. Tests run it
// as a process to check the fake's configuration from the environment.
#include "display/canvas.h"
#include "display/console.h"
#include "display/keyboard.h"
#include "display/mouse.h"
#include "display/vga.h"

int main() {
    using namespace display;
    InitCanvas();
    SetGraphicsMode();
    if (MouseReset().present == 0) {
        SetTextMode();
        ConsoleWrite("no mouse\r\n");
        return 1;
    }
    MouseSetXRange(319, 0);
    MouseSetYRange(0, 199);
    MouseState mouse = MouseRead();
    for (uint8_t key = 0; key != 27;) {
        DrawHLine(mouse.x, mouse.y, 1, static_cast<uint8_t>(mouse.buttons + 1));
        WaitRetrace();
        PresentCanvas(TheCanvas());
        ClearCanvas(TheCanvas());
        mouse = MouseRead();
        if (KeyPressed()) key = ReadKey();
    }
    SetTextMode();
    return 0;
}
