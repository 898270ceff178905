#include "patcher/quorvelt.h"

int main(int argc, char** argv) { return patcher::RunQuorvelt(argc, argv); }
