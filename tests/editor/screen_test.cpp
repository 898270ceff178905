#include "editor/screen.h"
#include "editor/mouse_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

#include "display/canvas.h"
#include "display/fake/fake_platform.h"

namespace editor {
namespace {

constexpr uint8_t kBlockColourBase = 100;  // block kind k draws solid colour 100 + k

class ScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::LoadScript("");
        display::InitCanvas();
        missions::ResetMissions(state_->set);
    }

    // Block kind k becomes a solid square of colour 100 + k.
    void UseSolidBlocks() {
        for (int kind = 1; kind <= blockfile::kBlockKinds; ++kind)
            state_->blocks.sprites[kind].pixels.fill(kBlockColourBase + kind);
    }

    void DrawPanel() {
        display::ClearCanvas(display::TheCanvas());
        DrawEditorPanel(*state_, missions::CurrentMission(state_->set));
    }

    static uint8_t Pixel(int x, int y) { return display::TheCanvas()[320 * y + x]; }

    // True when every pixel of the rectangle holds the colour.
    static bool Filled(int x1, int y1, int x2, int y2, uint8_t colour) {
        for (int y = y1; y <= y2; ++y) {
            for (int x = x1; x <= x2; ++x) {
                if (Pixel(x, y) != colour) return false;
            }
        }
        return true;
    }

    static long Count(uint8_t colour) {
        const display::Canvas& canvas = display::TheCanvas();
        return std::count(canvas.begin(), canvas.end(), colour);
    }

    EditorState& state() { return *state_; }
    missions::MissionRecord& mission() { return missions::CurrentMission(state_->set); }

    std::unique_ptr<EditorState> state_ = std::make_unique<EditorState>();
};

// The playfield frame for several sizes, with blank blocks: in the part of
// the screen left of the texts, exactly the frame's pixels are set.
TEST_F(ScreenTest, FrameLinesSitAroundThePlayfield) {
    struct Case {
        uint8_t w, h;
        int lineEndX;  // the top and bottom lines run from x 6 to here
        int bottomY;   // the bottom line's row (off screen from 24 rows on)
        int rightX;    // the right line's column
        int sideEndY;  // the side lines run from y 6 to here (clipped at 199)
    };
    const Case cases[] = {
        {10, 22, 89, 186, 90, 185}, {6, 20, 57, 170, 58, 169},    {14, 23, 121, 194, 122, 193},
        {10, 24, 89, 202, 90, 199}, {14, 30, 121, 250, 122, 199}, {0, 0, 9, 10, 10, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.w) << " x " << int(c.h));
        mission().width = c.w;
        mission().height = c.h;
        DrawPanel();
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 128; ++x) {
                const bool horizontal = (y == 6 || y == c.bottomY) && x >= 6 && x <= c.lineEndX;
                const bool vertical = (x == 6 || x == c.rightX) && y >= 6 && y <= c.sideEndY;
                ASSERT_EQ(Pixel(x, y), horizontal || vertical ? 3 : 0) << "at " << x << "," << y;
            }
        }
    }
}

TEST_F(ScreenTest, CellsShowTheirBlocksInsideTheFrame) {
    UseSolidBlocks();
    mission().cells[0] = 1;             // column 0, row 0
    mission().cells[15 * 21 + 9] = 16;  // column 9, row 21: the last of 10 x 22
    mission().cells[15 * 5 + 3] = 17;   // no block of that kind
    mission().cells[15 * 0 + 10] = 5;   // outside the playfield
    mission().cells[15 * 22 + 0] = 5;
    DrawPanel();

    EXPECT_TRUE(Filled(8, 8, 15, 15, kBlockColourBase + 1));
    EXPECT_TRUE(Filled(80, 176, 87, 183, kBlockColourBase + 16));
    EXPECT_EQ(Count(kBlockColourBase + 1), 64 + 64);  // the cell and its block row sprite
    EXPECT_EQ(Count(kBlockColourBase + 5), 64);       // only the block row
    const display::Sprite unknown = UnknownBlockSprite();
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) ASSERT_EQ(Pixel(32 + x, 48 + y), unknown.pixels[8 * y + x]);
    }
    // Empty cells draw nothing: the space between the frame and the cells
    // and the empty cells stay black.
    EXPECT_TRUE(Filled(7, 7, 89, 7, 0));
    EXPECT_TRUE(Filled(88, 8, 89, 185, 0));
    EXPECT_TRUE(Filled(16, 16, 79, 47, 0));
}

TEST_F(ScreenTest, TallPlayfieldsAreCutAtTheScreenEdge) {
    UseSolidBlocks();
    mission().height = 24;
    mission().cells[15 * 23] = 2;
    DrawPanel();
    EXPECT_TRUE(Filled(8, 192, 15, 199, kBlockColourBase + 2));

    mission().height = 25;
    mission().cells[15 * 23] = 0;
    mission().cells[15 * 24] = 2;
    DrawPanel();
    EXPECT_EQ(Count(kBlockColourBase + 2), 64);  // only the block row
}

// The settings: the panel's text column equals these lines drawn on their own.
TEST_F(ScreenTest, SettingsLinesShowLabelsAndValues) {
    struct Case {
        const char* what;
        void (*setUp)(EditorState&);
        std::vector<std::pair<int, std::string>> lines;
    };
    const std::vector<std::pair<int, std::string>> fixed = {
        {8, "Width(Q,W)  : 10"},   {16, "Height(A,S) : 22"},  {72, "Single(E,R) : 0"},
        {80, "Double(D,F) : 0"},   {88, "Triple(C,V) : 0"},   {96, "Morlix(T,Y) : 0"},
        {112, "Speed(O,P)   : 1"}, {120, "Preview(K,L) : 2"}, {160, "Z = Save"},
    };
    auto with = [&fixed](std::vector<std::pair<int, std::string>> more) {
        more.insert(more.end(), fixed.begin(), fixed.end());
        return more;
    };
    const Case cases[] = {
        {"default", [](EditorState&) {},
         with({{32, "Bombs(B)    : No"},
               {40, "Extended(X) : No"},
               {56, "Countdown(+,-) : 0"},
               {136, "Level(<,>) : 0"},
               {144, "Lev. Cnt.([,]) : 1"}})},
        {"flags, widest values",
         [](EditorState& s) {
             s.set.count = 100;
             s.set.current = 99;
             s.set.missions[99] = missions::DefaultMission();
             s.set.missions[99].bombs = 1;
             s.set.missions[99].extended = 2;
             s.set.missions[99].countdown = 255;
         },
         with({{32, "Bombs(B)    : Yes"},
               {40, "Extended(X) : 2"},
               {56, "Countdown(+,-) : 255"},
               {136, "Level(<,>) : 99"},
               {144, "Lev. Cnt.([,]) : 100"}})},
        {"failed save", [](EditorState& s) { s.saveError = 5; },
         with({{32, "Bombs(B)    : No"},
               {40, "Extended(X) : No"},
               {56, "Countdown(+,-) : 0"},
               {136, "Level(<,>) : 0"},
               {144, "Lev. Cnt.([,]) : 1"},
               {168, "Save failed: error 005"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        missions::ResetMissions(state().set);
        state().saveError = 0;
        c.setUp(state());
        DrawPanel();
        const display::Canvas panel = display::TheCanvas();

        display::ClearCanvas(display::TheCanvas());
        for (const auto& [y, text] : c.lines) display::DrawText(128, static_cast<int16_t>(y), 3, text);
        const display::Canvas& expected = display::TheCanvas();
        for (int y = 0; y < 180; ++y) {
            for (int x = 128; x < 320; ++x) ASSERT_EQ(panel[320 * y + x], expected[320 * y + x]) << x << "," << y;
        }
    }
}

TEST_F(ScreenTest, BlockRowAndMarker) {
    UseSolidBlocks();
    for (uint8_t selected : {1, 10, 16}) {
        SCOPED_TRACE(int(selected));
        state().set.selectedBlock = selected;
        DrawPanel();
        for (int k = 1; k <= 16; ++k)
            EXPECT_TRUE(Filled(120 + 8 * k, 184, 127 + 8 * k, 191, kBlockColourBase + k)) << k;
        EXPECT_TRUE(Filled(128, 183, 255, 183, 0));
        EXPECT_TRUE(Filled(128, 192, 255, 199, 0));
        const int markerX = 128 + 8 * (selected - 1);
        for (int x = 120; x < 264; ++x) {
            EXPECT_EQ(Pixel(x, 182), x >= markerX && x < markerX + 8 ? 3 : 0) << x;
        }
    }
    // Block 16's marker covers x 248 to 255.
    EXPECT_TRUE(Filled(248, 182, 255, 182, 3));
}

TEST_F(ScreenTest, PointerTipMarksTheMousePosition) {
    const display::Sprite pointer = PointerSprite();
    display::ClearCanvas(display::TheCanvas());
    DrawPointer(state());  // before the first reading: (0, 0)
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) ASSERT_EQ(Pixel(x, y), pointer.pixels[8 * y + x]);
    }
    EXPECT_EQ(Count(0), 64000 - std::count_if(pointer.pixels, pointer.pixels + 64, [](uint8_t p) { return p != 0; }));

    display::ClearCanvas(display::TheCanvas());
    state().mouse = {319, 199, 0};
    DrawPointer(state());
    EXPECT_EQ(Pixel(319, 199), 8);
    EXPECT_EQ(Count(0), 63999);
}

// One mouse sample applied to the default mission, whose playfield cells
// all hold 9, with block 5 selected.
TEST_F(ScreenTest, MouseAreasAndButtons) {
    struct Case {
        int16_t x, y;
        uint8_t buttons;
        int column, row;   // the cell that changes, -1 for none
        uint8_t cell;      // its new kind
        uint8_t selected;  // selectedBlock afterwards
    };
    const Case cases[] = {
        // the playfield: left paints, right empties, left wins, middle nothing
        {8, 8, 1, 0, 0, 5, 5},
        {87, 183, 1, 9, 21, 5, 5},
        {15, 16, 1, 0, 1, 5, 5},
        {88, 100, 1, -1, -1, 0, 5},
        {7, 50, 1, -1, -1, 0, 5},
        {50, 184, 1, -1, -1, 0, 5},
        {50, 50, 2, 5, 5, 0, 5},
        {50, 50, 3, 5, 5, 5, 5},
        {50, 50, 4, -1, -1, 0, 5},
        {50, 50, 0, -1, -1, 0, 5},
        {50, 50, 0x81, 5, 5, 5, 5},
        // the block row, one pixel row deeper than its sprites; any button
        {128, 184, 1, -1, -1, 0, 1},
        {135, 188, 1, -1, -1, 0, 1},
        {136, 188, 1, -1, -1, 0, 2},
        {255, 192, 1, -1, -1, 0, 16},
        {200, 192, 1, -1, -1, 0, 10},
        {200, 188, 2, -1, -1, 0, 10},
        {200, 188, 4, -1, -1, 0, 10},
        {256, 188, 1, -1, -1, 0, 5},
        {127, 188, 1, -1, -1, 0, 5},
        {200, 183, 1, -1, -1, 0, 5},
        {200, 193, 1, -1, -1, 0, 5},
        {200, 188, 0, -1, -1, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " buttons " << int(c.buttons));
        missions::ResetMissions(state().set);
        state().set.selectedBlock = 5;
        for (int y = 0; y < 22; ++y) {
            for (int x = 0; x < 10; ++x) mission().cells[15 * y + x] = 9;
        }
        missions::MissionRecord expected = mission();
        if (c.column >= 0) expected.cells[15 * c.row + c.column] = c.cell;

        state().mouse = {c.x, c.y, c.buttons};
        ApplyMouse(state());
        EXPECT_TRUE(mission().cells == expected.cells);
        EXPECT_EQ(int(state().set.selectedBlock), int(c.selected));
    }
}

TEST_F(ScreenTest, PlayfieldAreaFollowsTheMissionSize) {
    mission().width = 14;
    state().mouse = {119, 8, 1};
    ApplyMouse(state());
    EXPECT_EQ(mission().cells[13], 1);
    state().mouse = {120, 8, 1};
    ApplyMouse(state());
    EXPECT_EQ(mission().cells[14], 0);

    // Rows from 24 on lie below the screen; the lowest reachable is row 23.
    mission().height = 25;
    state().mouse = {8, 199, 1};
    ApplyMouse(state());
    EXPECT_EQ(mission().cells[15 * 23], 1);
    EXPECT_EQ(mission().cells[15 * 24], 0);
}

// Through the platform: each frame shows the pointer where the previous pass
// read the mouse, and the cell painted in that pass.
TEST_F(ScreenTest, FramesShowThePreviousPassesMouse) {
    UseSolidBlocks();
    fake::LoadScript("mouse 50 60 1\npass\nmouse 200 188 1\npass\npass\n");
    ComposeFrame(state());
    const display::Canvas first = fake::TheRecord().lastFrame;
    EXPECT_EQ(first[0], 8);  // pointer at (0, 0)
    EXPECT_TRUE(
        std::all_of(display::TheCanvas().begin(), display::TheCanvas().end(), [](uint8_t p) { return p == 0; }));

    HandleMouse(state());
    EXPECT_EQ(state().mouse.x, 50);
    EXPECT_EQ(state().mouse.y, 60);
    EXPECT_EQ(state().mouse.buttons, 1);
    EXPECT_EQ(mission().cells[15 * 6 + 5], 1);

    ComposeFrame(state());
    const display::Canvas& second = fake::TheRecord().lastFrame;
    EXPECT_EQ(second[320 * 60 + 50], 8);                     // the pointer's tip
    EXPECT_EQ(second[320 * 63 + 55], kBlockColourBase + 1);  // the painted cell, right of the arrow
    EXPECT_EQ(second[0], 0);

    HandleMouse(state());
    EXPECT_EQ(state().set.selectedBlock, 10);
    EXPECT_EQ(fake::TheRecord().framesPresented, 2);
}

TEST(ScreenHelpers, InRectIsInclusiveAndSigned) {
    struct Case {
        int32_t px, py;
        bool inside;
    };
    const Case cases[] = {{8, 8, true},   {87, 183, true}, {7, 8, false},  {8, 7, false},
                          {88, 8, false}, {8, 184, false}, {-1, 8, false}, {40, 100, true}};
    for (const Case& c : cases) EXPECT_EQ(InRect(c.px, c.py, 8, 8, 87, 183), c.inside) << c.px << "," << c.py;
    EXPECT_TRUE(InRect(-5, -5, -10, -10, -1, -1));
    EXPECT_FALSE(InRect(0, 0, 1, 1, 0, 0));
}

}  // namespace
}  // namespace editor
