// Execution counting and profile data: the options -b, -C and -a.
#include "compiler.h"

void profiling_option(const char *arg) {}
