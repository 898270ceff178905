// Tells a test how many file operations a child had run when it ended.
//
// The test binary is linked with --wrap=_exit, so every _exit, also the one
// in the run-time error report, passes through here first. After
// ReportOperationsAtExit the child writes "@ops=N" (N from
// rt::OperationCount) on standard error just before it ends.
#pragma once

#include <optional>
#include <string>

namespace hardening {

// From now on, this process reports its operation count when it ends.
void ReportOperationsAtExit();

// The count from a child's standard error, when it wrote one.
std::optional<long> OperationsAtExit(const std::string& childStderr);

}  // namespace hardening
