// misedit: the mission editor for "MISSION.MLX".
#include "editor/command_line.h"
#include "runtime/run_error.h"

int main(int argc, char** argv) {
    rt::SetProgramName("misedit");
    // SIGINT ends the program with 255 until the window takes Ctrl+C as
    // Ctrl+Break, also while a display that does not answer holds up the
    // start.
    rt::InstallBreakExit();
    rt::IgnoreFileSizeSignal();
    return editor::EditorMain(argc, argv);
}
