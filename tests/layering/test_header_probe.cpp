// Compiled as production code (the target layering_test_header_probe), this
// must not build: a test's header is out of reach there.
#include "tests/support/run_process.h"
