// The compiler program: everything happens in the compilation sequence of main.cpp.
#include "compiler.h"

int main(int argc, char **argv) { compiler_main(argc, argv); }
