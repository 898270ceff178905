#include "display/letterbox.h"

#include <algorithm>

#include "display/canvas.h"

namespace display {

namespace {

// Height kept free for the window manager's title bar and frame.
constexpr int kDecorationHeight = 48;

// floor(a / b) for b > 0, also for negative a.
int FloorDiv(long long a, long long b) {
    long long q = a / b;
    if (a % b != 0 && a < 0) --q;
    return static_cast<int>(q);
}

}  // namespace

ViewRect FitPicture(int outW, int outH) {
    outW = std::max(outW, 1);
    outH = std::max(outH, 1);
    ViewRect view{};
    if (static_cast<long long>(outW) * 3 >= static_cast<long long>(outH) * 4) {
        view.h = outH;
        view.w = std::max(1, static_cast<int>((static_cast<long long>(outH) * 4 + 1) / 3));
        view.w = std::min(view.w, outW);
    } else {
        view.w = outW;
        view.h = std::max(1, static_cast<int>((static_cast<long long>(outW) * 3 + 2) / 4));
        view.h = std::min(view.h, outH);
    }
    view.x = (outW - view.w) / 2;
    view.y = (outH - view.h) / 2;
    return view;
}

int InitialScale(int desktopW, int desktopH) {
    const int byWidth = desktopW / 320;
    const int byHeight = (desktopH - kDecorationHeight) / 240;
    return std::max(1, std::min(byWidth, byHeight));
}

CanvasPoint WindowToCanvas(const ViewRect& view, int wx, int wy) {
    // The centre of window pixel wx lies at wx + 1/2; in canvas pixels that
    // is (wx - view.x + 1/2) * 320 / view.w.
    const int cx = FloorDiv((2LL * (wx - view.x) + 1) * kScreenWidth, 2LL * view.w);
    const int cy = FloorDiv((2LL * (wy - view.y) + 1) * kScreenHeight, 2LL * view.h);
    return CanvasPoint{std::clamp(cx, 0, kScreenWidth - 1), std::clamp(cy, 0, kScreenHeight - 1)};
}

}  // namespace display
