/* Stores through pointers, mixes integer and floating operands, and returns a comma expression. */
int g, v[10], *p; double d; float f;
int e(int a, int b) { g = a + b * 3 - (a << 2) / (b | 1) % 7; p = &v[a & 3]; *p += g ? a : b;
 d = f * 2.5 + (double)a; return !a || b && (a ^ b) > ~a, a++ + --b, sizeof(v) + sizeof(int *); }
