// The palette's upload, apart from the editor's graphics, so that a program
// that uses them without a display (mtool) links no platform backend.
#include "display/vga.h"
#include "editor/graphics.h"

namespace editor {

void SetEditorPalette(PaletteBuffer& palette) {
    for (size_t i = 0; i < kEditorPalette.size(); ++i) palette[i] = kEditorPalette[i];
    display::UploadPalette(palette.data(), static_cast<uint16_t>(palette.size()), 0, 0);
}

}  // namespace editor
