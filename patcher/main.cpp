#include "patcher/quorvelt.h"
#include "runtime/run_error.h"

int main(int argc, char** argv) {
    rt::SetProgramName("QUORVELT");
    rt::InstallBreakExit();
    rt::IgnoreFileSizeSignal();
    return patcher::RunQuorvelt(argc, argv);
}
