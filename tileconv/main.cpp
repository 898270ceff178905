#include "runtime/run_error.h"
#include "tileconv/mervanto.h"

int main(int argc, char** argv) {
    rt::SetProgramName("MERVANTO");
    rt::InstallBreakExit();
    rt::IgnoreFileSizeSignal();
    return tileconv::RunMervanto(argc, argv);
}
