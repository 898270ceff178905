// misedit's command line: `misedit [FOLDER]`, `misedit --help`,
// `misedit --version`.
#pragma once

namespace editor {

// Runs the program for its arguments and returns the exit code: the editor
// on the files in FOLDER (or the current folder), the help or the version
// on standard output (0), or for a bad command line the usage or the
// missing folder on standard error (2).
int EditorMain(int argc, const char* const* argv);

}  // namespace editor
