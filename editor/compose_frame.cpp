// The one step of the screen that needs the display, apart from the drawing,
// so that a program that draws the editor's screen without a display (mtool)
// links no platform backend.
#include "display/canvas.h"
#include "display/vga.h"
#include "editor/question.h"
#include "editor/screen.h"

namespace editor {

void ComposeFrame(const EditorState& state) {
    DrawEditorPanel(state, missions::CurrentMission(state.set));
    DrawQuestion(state.question);
    DrawPointer(state);
    display::WaitRetrace();
    display::PresentCanvas(display::TheCanvas());
    display::ClearCanvas(display::TheCanvas());
}

}  // namespace editor
