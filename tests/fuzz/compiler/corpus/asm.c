int x; asm("global %x");
int h(int y) { asm("mov %y,%x"); return y; }
#pragma ref x
# 12 "other.h"
int z;
