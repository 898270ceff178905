#include "mtool/app.h"

int main(int argc, char** argv) { return mtool::RunMtool(argc, argv); }
