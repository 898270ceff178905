// Apart from the drawing primitives, so that a program that draws without
// a display links the canvas alone, with no platform backend.
#include "display/canvas.h"
#include "display/vga.h"

namespace display {

void PresentCanvas(const Canvas& frame) { ShowFrame(frame); }

}  // namespace display
