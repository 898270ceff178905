#include "mtool/app.h"
#include "runtime/run_error.h"

int main(int argc, char** argv) {
    // Ctrl+C, a closed terminal or a reader that left take a temporary
    // output file with them, where one has a name.
    rt::InstallSignalStops();
    return mtool::RunMtool(argc, argv);
}
