#include "patcher/quorvelt.h"
#include "runtime/run_error.h"

int main(int argc, char** argv) {
    rt::InstallBreakExit();
    rt::IgnoreFileSizeSignal();
    return patcher::RunQuorvelt(argc, argv);
}
