// The exit codes of the editor besides the run-time error numbers, which a
// failed file operation ends the program with at once. One table for the
// editor, its platform backends and its documentation.
#pragma once

#include <array>
#include <string_view>

#include "display/exit_codes.h"

namespace editor {

constexpr int kExitNormal = 0;           // Escape, or the window closed
constexpr int kExitNoMouse = 1;          // no pointing device
constexpr int kExitRefusedMissions = 6;  // "MISSION.MLX" holds what the editor cannot
constexpr int kExitChangesLost = 8;      // ended with unsaved changes that could be kept nowhere
constexpr int kExitBreak = 255;          // Ctrl+Break (ended by the key read)

struct ExitCode {
    int code;
    std::string_view meaning;
};

inline constexpr std::array kExitCodes = {
    ExitCode{kExitNormal, "the editor ended normally"},
    ExitCode{kExitNoMouse, "no mouse"},
    ExitCode{kExitRefusedMissions, "MISSION.MLX holds missions the editor cannot show"},
    ExitCode{display::kExitNoDisplay, "no display, or the display was lost"},
    ExitCode{kExitChangesLost, "unsaved changes could be kept in no recovery file (they are lost)"},
    ExitCode{kExitBreak, "Ctrl+Break"},
};

}  // namespace editor
