#include "tests/hardening/stop_probe.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "runtime/files.h"

extern "C" {
[[noreturn]] void __real__exit(int code);
[[noreturn]] void __wrap__exit(int code);
}

namespace hardening {

namespace {
bool g_report = false;
}

void ReportOperationsAtExit() { g_report = true; }

std::optional<long> OperationsAtExit(const std::string& childStderr) {
    const size_t at = childStderr.rfind("@ops=");
    if (at == std::string::npos) return std::nullopt;
    return std::strtol(childStderr.c_str() + at + 5, nullptr, 10);
}

}  // namespace hardening

extern "C" void __wrap__exit(int code) {
    if (hardening::g_report) {
        char line[40];
        int n = std::snprintf(line, sizeof line, "\n@ops=%ld\n", rt::OperationCount());
        if (n > 0) (void)!::write(STDERR_FILENO, line, static_cast<size_t>(n));
    }
    __real__exit(code);
}
