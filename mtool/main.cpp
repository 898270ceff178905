#include "mtool/app.h"
#include "runtime/run_error.h"

int main(int argc, char** argv) {
    // Ctrl+C, SIGTERM, a closed terminal or a reader that left end mtool by
    // the signal (a shell reports 128 + its number) and take a temporary
    // output file with them, where one has a name.
    rt::InstallSignalStops();
    // A write beyond a file-size limit (ulimit -f) fails with "File too
    // large" and the output is given up, rather than mtool being killed.
    rt::IgnoreFileSizeSignal();
    return mtool::RunMtool(argc, argv);
}
