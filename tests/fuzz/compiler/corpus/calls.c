/* Mixes direct, nested and pointer calls; main returns 3 + 6 = 9. */
int printf(char *, ...); int add(int a, int b) { return a + b; }
int (*op)(int, int) = add;
int main(void) { int r = op(1, 2) + add(add(1, 2), 3); printf("%d %s\n", r, "x"); return r; }
