// What a desktop window adds to the display: its title and the user's
// request to close it (the program asks its questions in its own picture).
// Implemented by the platform backend (the SDL2 window, or the scripted
// fake). A display
// that is lost ends the program with kExitNoDisplay (display/exit_codes.h)
// through the run-time's stop, after the program's end steps (rt::AtExit).
#pragma once

#include <string_view>

namespace display {

// Sets the window's title (kept for a window opened later).
void SetWindowTitle(std::string_view title);

// True once for each request to close the window (its close button, the
// desktop's close key); false when there was none since the last call.
bool TakeCloseRequest();

// A start that failed, with the message already written to standard error:
// when standard error is no terminal (a start from a desktop launcher), the
// window layer also shows it in a message box and waits until it is
// closed. Called at most once, before the program ends.
void ReportFailedStart(std::string_view message);

}  // namespace display
