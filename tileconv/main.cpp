#include "tileconv/mervanto.h"

int main(int argc, char** argv) { return tileconv::RunMervanto(argc, argv); }
