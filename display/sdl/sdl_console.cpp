// The text screen of the window backend: standard error, so that the
// editor's messages stay apart from the run-time error report on standard
// output.
#include "display/console.h"

#include <unistd.h>

#include "runtime/files.h"
#include "runtime/run_error.h"

namespace display {

void ConsoleWrite(std::string_view text) {
    const int result = rt::WriteAll(STDERR_FILENO, text.data(), text.size());
    if (result != 0) rt::RunError(result, rt::Failure{rt::kStandardErrorName, rt::LastFailureCause(), {}, true});
}

}  // namespace display
