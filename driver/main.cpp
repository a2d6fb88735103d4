// The driver program: everything happens in the main sequence of runner.cpp.
#include "driver.h"

int main(int argc, char **argv) { return driver_main(argc, argv); }
