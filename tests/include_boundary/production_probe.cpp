// Compiled as production code (the target include_boundary_probe), this must
// not build: a test's header is out of reach there.
#include "tests/support/run_process.h"
