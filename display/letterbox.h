// Where the 320x200 picture lies in the window, and back: the picture is
// shown as a VGA monitor shows mode 13h, stretched to 4:3 (each pixel 1.2
// times taller than wide), as large as the window allows and centred, with
// black bars beside or above and below it.
#pragma once

namespace display {

// A rectangle of window pixels.
struct ViewRect {
    int x;
    int y;
    int w;
    int h;
};

// The 4:3 picture inside an output of outW x outH pixels.
ViewRect FitPicture(int outW, int outH);

// The whole-number multiple of 320x240 for a new window on a desktop whose
// usable area is desktopW x desktopH: the largest that fits with room left
// for the window's title bar, at least 1.
int InitialScale(int desktopW, int desktopH);

struct CanvasPoint {
    int x;
    int y;
};

// The canvas pixel shown at window pixel (wx, wy), each pixel taken at its
// centre as nearest-neighbour scaling does; a point on a bar gives the
// nearest pixel at the picture's edge.
CanvasPoint WindowToCanvas(const ViewRect& view, int wx, int wy);

}  // namespace display
