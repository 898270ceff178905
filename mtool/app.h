// mtool's command line: the groups, --help on every level, --version, and
// the exit codes of report.h for usage errors and for trouble.
#pragma once

namespace mtool {

// Parses the command line, runs the chosen command and returns its exit
// code. Never ends the process itself.
int RunMtool(int argc, char** argv);

}  // namespace mtool
