// Compiled as part of the display (the target layering_display_probe, which
// links display_core), this must not build: the editor's headers are out of
// reach below it.
#include "editor/exit_codes.h"
