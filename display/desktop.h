// What a desktop window adds to the display: its title, the user's request
// to close it, and a question put to the user in a message box. Implemented
// by the platform backend (the SDL2 window, or the scripted fake). A display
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

enum class Answer { kSave, kDontSave, kCancel };

// Asks `question` in a message box titled `title` with the buttons Save
// (Enter), Don't save and Cancel (Escape), and waits for the answer. Without
// a way to ask, the answer is Cancel.
Answer AskSaveQuestion(std::string_view title, std::string_view question);

// A start that failed, with the message already written to standard error:
// when standard error is no terminal (a start from a desktop launcher), the
// window layer also shows it in a message box and waits until it is
// closed. Called at most once, before the program ends.
void ReportFailedStart(std::string_view message);

}  // namespace display
