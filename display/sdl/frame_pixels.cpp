#include "display/sdl/frame_pixels.h"

namespace display::sdl {

void ConvertFrame(const Canvas& frame, const PixelColours& colours, uint8_t* pixels, ptrdiff_t pitch) {
    for (int y = 0; y < kScreenHeight; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(pixels + y * pitch);
        const uint8_t* source = frame.data() + y * kScreenWidth;
        for (int x = 0; x < kScreenWidth; ++x) row[x] = colours[source[x]];
    }
}

}  // namespace display::sdl
