/* Nests loops with break and continue; the goto jumps over t = 1. */
int s(int n) { int i, t = 0; register int r; for (i = 0; i < n; i++) { if (i & 1) continue; t += i; }
 while (n-- > 0) { if (t > 100) break; t = t * 2; } do t--; while (t > 50);
 goto done; t = 1; done: r = t; return r; }
