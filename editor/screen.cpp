#include "editor/screen.h"

#include <array>
#include <string_view>

#include "display/canvas.h"
#include "display/vga.h"
#include "editor/graphics.h"
#include "runtime/error_numbers.h"

namespace editor {

namespace {

// A header field shown behind its label, as a number or as a flag.
struct SettingLine {
    int16_t y;
    std::string_view label;
    uint8_t missions::MissionRecord::*field;
};

using M = missions::MissionRecord;

constexpr std::array kNumberLines = {
    SettingLine{8, "Width(Q,W)  : ", &M::width},         SettingLine{16, "Height(A,S) : ", &M::height},
    SettingLine{56, "Countdown(+,-) : ", &M::countdown}, SettingLine{72, "Single(E,R) : ", &M::singleCount},
    SettingLine{80, "Double(D,F) : ", &M::doubleCount},  SettingLine{88, "Triple(C,V) : ", &M::tripleCount},
    SettingLine{96, "Morlix(T,Y) : ", &M::morlixCount},  SettingLine{112, "Speed(O,P)   : ", &M::speed},
    SettingLine{120, "Preview(K,L) : ", &M::preview},
};

constexpr std::array kFlagLines = {
    SettingLine{32, "Bombs(B)    : ", &M::bombs},
    SettingLine{40, "Extended(X) : ", &M::extended},
};

constexpr int16_t kLevelY = 136;
constexpr int16_t kCountY = 144;
constexpr int16_t kSaveHintY = 160;

// A label and its value, the value straight after the label.
void DrawSetting(int16_t y, std::string_view label, std::string_view value) {
    display::DrawText(kTextX, y, kTextColour, label);
    display::DrawText(static_cast<int16_t>(kTextX + 8 * label.size()), y, kTextColour, value);
}

void DrawFrame(int w, int h) {
    const auto across = static_cast<int16_t>(8 * w + 4);
    const auto down = static_cast<int16_t>(8 * h + 4);
    display::DrawHLine(kFrameOrigin, kFrameOrigin, across, kTextColour);
    display::DrawHLine(kFrameOrigin, static_cast<int16_t>(8 * h + 10), across, kTextColour);
    display::DrawVLine(kFrameOrigin, kFrameOrigin, down, kTextColour);
    display::DrawVLine(static_cast<int16_t>(8 * w + 10), kFrameOrigin, down, kTextColour);
}

void DrawCells(const blockfile::BlockSet& blocks, const missions::MissionRecord& mission) {
    for (int y = 0; y < mission.height; ++y) {
        for (int x = 0; x < mission.width; ++x) {
            display::DrawSprite(static_cast<int16_t>(kCellOrigin + 8 * x), static_cast<int16_t>(kCellOrigin + 8 * y),
                                BlockSprite(blocks, mission.cells[missions::CellIndex(x, y)]));
        }
    }
}

// "No" for 0, "Yes" for 1; any other value, which only a file from
// elsewhere can hold, as its number.
void DrawFlag(int16_t y, std::string_view label, uint8_t value) {
    if (value == 0) {
        DrawSetting(y, label, "No");
    } else if (value == 1) {
        DrawSetting(y, label, "Yes");
    } else {
        DrawSetting(y, label, rt::Decimal(value).view());
    }
}

void DrawSettings(const EditorState& state, const missions::MissionRecord& mission) {
    for (const SettingLine& line : kNumberLines)
        DrawSetting(line.y, line.label, rt::Decimal(mission.*line.field).view());
    for (const SettingLine& line : kFlagLines) DrawFlag(line.y, line.label, mission.*line.field);
    DrawSetting(kLevelY, "Level(<,>) : ", rt::Decimal(state.set.current).view());
    DrawSetting(kCountY, "Lev. Cnt.([,]) : ", rt::Decimal(state.set.count).view());
    DrawSetting(kSaveHintY, "Z = Save", "");
}

// "Save failed: error NNN" while the last save failed; "MISSION.MLX is
// read-only" when the file was read for reading only and refused the save.
void DrawSaveStatus(const EditorState& state) {
    if (state.saveError == 0) return;
    if (state.readOnly && state.saveError == rt::kAccessDenied) {
        DrawSetting(kSaveFailedY, "MISSION.MLX is read-only", "");
        return;
    }
    DrawSetting(kSaveFailedY, "Save failed: error ", rt::Decimal(state.saveError, 3).view());
}

void DrawBlockRow(const EditorState& state) {
    for (int kind = 1; kind <= blockfile::kBlockKinds; ++kind) {
        display::DrawSprite(static_cast<int16_t>(kBlockRowX + 8 * (kind - 1)), kBlockRowY,
                            BlockSprite(state.blocks, static_cast<uint8_t>(kind)));
    }
    display::DrawHLine(static_cast<int16_t>(kBlockRowX + 8 * (state.set.selectedBlock - 1)), kMarkerY, 8, kTextColour);
}

}  // namespace

void DrawEditorPanel(const EditorState& state, const missions::MissionRecord& mission) {
    DrawPlayfield(state.blocks, mission);
    DrawSettings(state, mission);
    DrawSaveStatus(state);
    DrawBlockRow(state);
}

void DrawPlayfield(const blockfile::BlockSet& blocks, const missions::MissionRecord& mission) {
    DrawFrame(mission.width, mission.height);
    DrawCells(blocks, mission);
}

void DrawPointer(const EditorState& state) { display::DrawSprite(state.mouse.x, state.mouse.y, PointerSprite()); }

}  // namespace editor
