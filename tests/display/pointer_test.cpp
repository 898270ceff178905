// The window's geometry (the 4:3 picture in the window, window positions
// back to canvas pixels) and the mouse driver's pointer state.
#include <gtest/gtest.h>

#include "display/letterbox.h"
#include "display/pointer.h"

namespace {

using display::CanvasPoint;
using display::FitPicture;
using display::ViewRect;
using display::WindowToCanvas;

TEST(Letterbox, PictureIsFourByThreeCentredInTheWindow) {
    struct Case {
        int w, h;
        ViewRect view;
    };
    const Case cases[] = {
        {960, 720, {0, 0, 960, 720}},                                         // a whole multiple: no bars
        {320, 240, {0, 0, 320, 240}},       {1000, 600, {100, 0, 800, 600}},  // wider: bars left and right
        {800, 800, {0, 100, 800, 600}},                                       // taller: bars above and below
        {1920, 1080, {240, 0, 1440, 1080}}, {641, 480, {0, 0, 640, 480}},  // an odd pixel left over stays on the right
    };
    for (const Case& c : cases) {
        const ViewRect v = FitPicture(c.w, c.h);
        EXPECT_EQ(v.x, c.view.x) << c.w << "x" << c.h;
        EXPECT_EQ(v.y, c.view.y) << c.w << "x" << c.h;
        EXPECT_EQ(v.w, c.view.w) << c.w << "x" << c.h;
        EXPECT_EQ(v.h, c.view.h) << c.w << "x" << c.h;
    }
}

TEST(Letterbox, FirstWindowIsTheLargestWholeMultipleThatFits) {
    EXPECT_EQ(display::InitialScale(1024, 768), 3);   // 960 x 720
    EXPECT_EQ(display::InitialScale(1920, 1040), 4);  // 1280 x 960
    EXPECT_EQ(display::InitialScale(1280, 800), 3);   // 960 x 720, room for a title bar
    EXPECT_EQ(display::InitialScale(2560, 1400), 5);
    EXPECT_EQ(display::InitialScale(300, 200), 1);  // never smaller than the picture
}

TEST(Letterbox, WindowPixelsMapToTheCanvasPixelsTheyShow) {
    const ViewRect exact{0, 0, 960, 720};  // 3 window pixels a column, 3.6 a row
    struct Case {
        int wx, wy, cx, cy;
    };
    const Case cases[] = {
        {0, 0, 0, 0}, {2, 3, 0, 0},  // row 0 covers window rows 0 .. 3
        {3, 4, 1, 1}, {959, 719, 319, 199}, {480, 360, 160, 100},
    };
    for (const Case& c : cases) {
        const CanvasPoint p = WindowToCanvas(exact, c.wx, c.wy);
        EXPECT_EQ(p.x, c.cx) << c.wx << "," << c.wy;
        EXPECT_EQ(p.y, c.cy) << c.wx << "," << c.wy;
    }
    const ViewRect barred{100, 0, 800, 600};
    EXPECT_EQ(WindowToCanvas(barred, 50, 300).x, 0);     // on the left bar
    EXPECT_EQ(WindowToCanvas(barred, 950, 300).x, 319);  // on the right bar
    EXPECT_EQ(WindowToCanvas(barred, 100, 0).x, 0);
    EXPECT_EQ(WindowToCanvas(barred, 899, 599).x, 319);
    EXPECT_EQ(WindowToCanvas(barred, 899, 599).y, 199);
    EXPECT_EQ(WindowToCanvas(barred, 101, 2).x, 0);  // 2.5 columns a pixel
    EXPECT_EQ(WindowToCanvas(barred, 103, 3).x, 1);
    EXPECT_EQ(WindowToCanvas(barred, 103, 3).y, 1);
}

using display::PointerState;

TEST(Pointer, ButtonBitsFollowTheDriverNotSdl) {
    EXPECT_EQ(display::ButtonBitOf(1), 1);  // SDL left
    EXPECT_EQ(display::ButtonBitOf(3), 2);  // SDL right
    EXPECT_EQ(display::ButtonBitOf(2), 4);  // SDL middle
    EXPECT_EQ(display::ButtonBitOf(4), 0);  // extra buttons: none
}

TEST(Pointer, ResetThenRangesConfineInEitherOrder) {
    PointerState p = display::ResetPointer();
    display::MouseState s = display::ReadPointer(p);
    EXPECT_EQ(s.x, 160);
    EXPECT_EQ(s.y, 100);
    EXPECT_EQ(s.buttons, 0);

    display::SetXRange(p, 200, 10);
    display::SetYRange(p, 50, 50);
    display::MovePointer(p, 319, 0);
    s = display::ReadPointer(p);
    EXPECT_EQ(s.x, 200);
    EXPECT_EQ(s.y, 50);
    display::MovePointer(p, 5, 199);
    s = display::ReadPointer(p);
    EXPECT_EQ(s.x, 10);
    EXPECT_EQ(s.y, 50);
    display::SetXRange(p, 0, 319);
    display::SetYRange(p, 199, 0);
    s = display::ReadPointer(p);
    EXPECT_EQ(s.x, 5);
    EXPECT_EQ(s.y, 199);
}

TEST(Pointer, AClickShorterThanAFrameIsReadOnceWhereItHappened) {
    PointerState p = display::ResetPointer();
    display::MovePointer(p, 20, 30);
    display::PressButton(p, 1);
    display::ReleaseButton(p, 1);
    display::MovePointer(p, 300, 150);
    display::MouseState s = display::ReadPointer(p);
    EXPECT_EQ(s.buttons, 1);
    EXPECT_EQ(s.x, 20);
    EXPECT_EQ(s.y, 30);
    s = display::ReadPointer(p);
    EXPECT_EQ(s.buttons, 0);
    EXPECT_EQ(s.x, 300);
    EXPECT_EQ(s.y, 150);

    // A drag reports where the pointer is now.
    display::PressButton(p, 1);
    display::MovePointer(p, 100, 50);
    s = display::ReadPointer(p);
    EXPECT_EQ(s.buttons, 1);
    EXPECT_EQ(s.x, 100);
    display::ReleaseButton(p, 1);

    // Held buttons stay until let go; both held give 3.
    display::PressButton(p, 1);
    display::PressButton(p, 2);
    EXPECT_EQ(display::ReadPointer(p).buttons, 3);
    EXPECT_EQ(display::ReadPointer(p).buttons, 3);
    display::ReleaseButton(p, 2);
    EXPECT_EQ(display::ReadPointer(p).buttons, 1);
    display::ReleaseAllButtons(p);
    EXPECT_EQ(display::ReadPointer(p).buttons, 0);
}

}  // namespace
