// The run-time layer as the web edition builds it (emscripten, whose C
// library numbers errno otherwise than Linux), run by Node.js on the real
// file system: every failure must give the native programs' run-time error
// number and words. Prints one line per case; exits 1 when any differs.
//
//   node errno_probe.js FOLDER      (an empty folder to work in)
#include <sys/stat.h>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "runtime/error_words.h"
#include "runtime/files.h"
#include "runtime/replace_file.h"
#include "runtime/run_error.h"

namespace {

int g_failures = 0;

void Expect(const char* what, int got, int want) {
    std::printf("%s: %d%s\n", what, got, got == want ? "" : (" (want " + std::to_string(want) + ")").c_str());
    if (got != want) ++g_failures;
}

void ExpectWords(const char* what, std::string_view got, std::string_view want) {
    std::printf("%s: %.*s\n", what, static_cast<int>(got.size()), got.data());
    if (got != want) {
        std::printf("  want: %.*s\n", static_cast<int>(want.size()), want.data());
        ++g_failures;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: errno_probe FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];
    rt::File file;
    Expect("create a new file", rt::TryCreateNew(file, (dir + "/taken").c_str(), 0666), 0);
    Expect("close it", rt::TryClose(file), 0);

    Expect("open a missing file", rt::TryOpen(file, (dir + "/missing").c_str()), 2);
    Expect("open in a missing folder", rt::TryOpen(file, (dir + "/nowhere/missing").c_str()), 3);
    Expect("open a folder on the way that is a file", rt::TryOpen(file, (dir + "/taken/x").c_str()), 3);
    Expect("create in a missing folder", rt::TryCreate(file, (dir + "/nowhere/new").c_str()), 3);

    const std::string taken = dir + "/taken";
    Expect("create it again as new", rt::TryCreateNew(file, taken.c_str(), 0666), 17);

    const uint8_t bytes[] = {1, 2, 3};
    Expect("replace a file", rt::TryReplaceFile(taken.c_str(), std::span<const uint8_t>(bytes)), 0);
    Expect("replace in a missing folder",
           rt::TryReplaceFile((dir + "/nowhere/file").c_str(), std::span<const uint8_t>(bytes)), 3);

    // A number passed on as it is: Linux's ENOTEMPTY (emscripten's is 55).
    const std::string full1 = dir + "/full1";
    const std::string full2 = dir + "/full2";
    ::mkdir(full1.c_str(), 0777);
    ::mkdir(full2.c_str(), 0777);
    for (const std::string& folder : {full1, full2}) {
        Expect("create a file in a folder", rt::TryCreate(file, (folder + "/f").c_str()), 0);
        Expect("close it", rt::TryClose(file), 0);
    }
    Expect("rename a folder over a full one", rt::TryRename(full1.c_str(), full2.c_str()), 39);
    ExpectWords("words of 39", rt::ErrorWords(39, 0), "Directory not empty");

    ExpectWords("words of 2", rt::ErrorWords(2, 0), "No such file or directory");
    ExpectWords("words of 17", rt::ErrorWords(17, 0), "File exists");
    ExpectWords("words of 36", rt::ErrorWords(36, 0), "File name too long");

    rt::SetProgramName("errno_probe");
    char line[256];
    const size_t size = rt::FormatErrorLine(2, rt::Failure{"BLOCKS.BIN", 0, {}, false}, line);
    ExpectWords("the words line", std::string_view(line, size),
                "errno_probe: BLOCKS.BIN: No such file or directory (run-time error 2)\n");

    std::printf("%s\n", g_failures == 0 ? "every number and word as natively" : "some differ");
    return g_failures == 0 ? 0 : 1;
}
