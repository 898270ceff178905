// The editor's built-in 8x8 font, 256 glyphs in code page 850 order.
#pragma once

#include "display/canvas.h"

namespace display {

extern const Font8x8 kFont8x8;

}  // namespace display
