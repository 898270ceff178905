// SIGINT while the editor's picture is shown, taken as Ctrl+Break at the
// next pass, as the window takes Ctrl+C typed in its terminal: the handler
// only notes it. Used by the platform layers that run under a terminal.
#pragma once

namespace display {

// Installs the handler (once); a SIGINT from then on is noted.
void StartBreakSignal();
// Puts back what SIGINT did before StartBreakSignal.
void StopBreakSignal();
// Whether a SIGINT came since the last call; clears the note.
bool TakeBreakSignal();

}  // namespace display
