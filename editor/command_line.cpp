#include "editor/command_line.h"

#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "display/desktop.h"
#include "editor/exit_codes.h"
#include "editor/startup.h"
#include "runtime/files.h"
#include "runtime/run_error.h"

namespace editor {

namespace {

constexpr int kExitBadCommandLine = 2;

constexpr std::string_view kUsage = "Usage: misedit [FOLDER]\n";

constexpr std::string_view kHelp =
    "Edits the missions in FOLDER/MISSION.MLX (FOLDER is the current folder when none is given),\n"
    "showing their blocks with the tiles of FOLDER/BLOCKS.BIN.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Keys: Z or Ctrl+S saves, Ctrl+Z undoes, Ctrl+Y or Ctrl+Shift+Z redoes, F1 shows the keys,\n"
    "Escape ends (unsaved changes are kept in MISSION.MLX.unsaved, or the next free\n"
    "MISSION.MLX.unsaved.N).\n"
    "'man misedit' describes every key, the mouse and the recovery files.\n"
    "\n"
    "Exit codes:\n";

// Writes the whole text; the run-time error number when that fails.
int Write(std::FILE* stream, std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() || std::fflush(stream) != 0) {
        return rt::ErrorNumberFor(errno, nullptr);
    }
    return 0;
}

std::string HelpText() {
    std::string text(kUsage);
    text += kHelp;
    for (const ExitCode& exit : kExitCodes) {
        std::string code = std::to_string(exit.code);
        text += "  " + code + std::string(5 - code.size(), ' ');
        text += exit.meaning;
        text += '\n';
    }
    text += "  other the run-time error number of a failed file operation (2 for a missing file)\n";
    return text;
}

}  // namespace

int EditorMain(int argc, const char* const* argv) {
    if (argc <= 1) return RunEditor();
    const std::string_view argument = argv[1];
    if (argc == 2 && argument == "--help") return Write(stdout, HelpText());
    if (argc == 2 && argument == "--version") return Write(stdout, "misedit " MISEDIT_VERSION "\n");
    if (argc > 2 || argument.empty() || argument.front() == '-') {
        Write(stderr, kUsage);
        display::ReportFailedStart(kUsage.substr(0, kUsage.size() - 1));
        return kExitBadCommandLine;
    }
    if (::chdir(argv[1]) != 0) {
        std::string line = "misedit: ";
        line += argument;
        line += ": ";
        line += std::strerror(errno);
        line += '\n';
        Write(stderr, line);
        line.pop_back();
        display::ReportFailedStart(line);
        return kExitBadCommandLine;
    }
    // The editor's files are named inside the folder, as the user gave it.
    rt::SetFolderForNames(argv[1]);
    return RunEditor();
}

}  // namespace editor
