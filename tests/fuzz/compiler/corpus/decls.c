/*
 * Packs pointer, array and function declarators together, including an old-style parameter list.
 */
# 1 "decls.c"
typedef int T; static T a[3]; extern char *p, **pp; int (*fp)(int, ...);
unsigned long u = 40000; short s; long double ld; const volatile int cv;
int f(int x, char c, float g), old(a, b) int a; char b; { return a + b; }
