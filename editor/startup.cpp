#include "editor/startup.h"

#include <array>
#include <string_view>

#include "display/canvas.h"
#include "display/console.h"
#include "display/mouse.h"
#include "display/vga.h"
#include "editor/keys.h"
#include "editor/mouse_edit.h"
#include "editor/screen.h"

namespace editor {

namespace {

EditorState g_editor;

// Gives the screen back to text and writes the message there as one line.
void EndWithMessage(std::string_view message) {
    std::array<char, 80> line;
    size_t used = message.copy(line.data(), line.size() - 2);
    line[used++] = '\r';
    line[used++] = '\n';
    display::SetTextMode();
    display::ConsoleWrite(std::string_view(line.data(), used));
}

}  // namespace

bool CheckMouse() {
    if (display::MouseReset().present == 0) {
        EndWithMessage("Error: No mouse driver found.");
        return false;
    }
    display::MouseSetXRange(0, display::kScreenWidth - 1);
    display::MouseSetYRange(0, display::kScreenHeight - 1);
    return true;
}

int RunEditor(EditorState& state) {
    state.mouse = {};
    state.saveError = 0;
    display::InitCanvas();
    display::SetGraphicsMode();
    SetEditorPalette(state.palette);
    if (!CheckMouse()) return kExitNoMouse;
    LoadBlockSet(state.blocks);
    ResetMissions(state.set);
    LoadResult loaded = LoadMissions(state.set);
    if (loaded.status != LoadStatus::Loaded) {
        EndWithMessage(RefusalMessage(loaded).view());
        return kExitRefusedMissions;
    }
    state.lastKey = 0;

    while (state.lastKey != kEscape) {
        ComposeFrame(state);
        HandleMouse(state);
        HandleKey(state);
    }

    display::SetTextMode();
    return kExitNormal;
}

int RunEditor() { return RunEditor(g_editor); }

}  // namespace editor
