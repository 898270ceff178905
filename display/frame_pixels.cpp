#include "display/frame_pixels.h"

#include <algorithm>

namespace display {

void ConvertFrame(const Canvas& frame, const PixelColours& colours, uint8_t* pixels, ptrdiff_t pitch) {
    for (int y = 0; y < kScreenHeight; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(pixels + y * pitch);
        const uint8_t* source = frame.data() + y * kScreenWidth;
        for (int x = 0; x < kScreenWidth; ++x) row[x] = colours[source[x]];
    }
}

namespace {

// The canvas coordinate shown at output coordinate `out` of `size`.
int SourceOf(int out, int size, int canvasSize) {
    return static_cast<int>((2LL * out + 1) * canvasSize / (2LL * size));
}

// The first output coordinate that shows canvas coordinate `c` or a later one.
int FirstOutputOf(int c, int size, int canvasSize) {
    // Smallest out with (2 out + 1) canvasSize >= 2 c size.
    const long long need = 2LL * c * size - canvasSize;
    if (need <= 0) return 0;
    return static_cast<int>((need + 2LL * canvasSize - 1) / (2LL * canvasSize));
}

}  // namespace

RowSpan ScaleFrameRows(const Canvas& frame, const PixelColours& colours, int width, int height, int firstRow,
                       int lastRow, uint8_t* pixels, ptrdiff_t pitch) {
    if (width <= 0 || height <= 0 || firstRow > lastRow) return {0, 0};
    const int firstOut = FirstOutputOf(firstRow, height, kScreenHeight);
    const int endOut = std::min(height, FirstOutputOf(lastRow + 1, height, kScreenHeight));
    int shownRow = -1;
    const uint8_t* shown = nullptr;
    for (int oy = firstOut; oy < endOut; ++oy) {
        uint8_t* out = pixels + oy * pitch;
        const int row = SourceOf(oy, height, kScreenHeight);
        if (row == shownRow) {
            // The same canvas row as the line above: copy that line.
            std::memcpy(out, shown, static_cast<size_t>(width) * 4);
            continue;
        }
        const uint8_t* source = frame.data() + row * kScreenWidth;
        auto* line = reinterpret_cast<uint32_t*>(out);
        for (int ox = 0; ox < width; ++ox) line[ox] = colours[source[SourceOf(ox, width, kScreenWidth)]];
        shownRow = row;
        shown = out;
    }
    return {firstOut, endOut};
}

}  // namespace display
