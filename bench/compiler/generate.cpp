// Writes a large C89 translation unit of ordinary functions for the compiler benchmark:
// globals, arrays, pointer walks, loops, conditions, calls and returns, and every fourth
// function a struct with bit fields, initialized tables and a switch, all within the
// 16-bit model (ints and pointers, no long arithmetic beyond 16 bits).
//   generate FUNCTIONS > big.c
#include <cstdio>
#include <cstdlib>

static unsigned seed = 12345;

static unsigned next_random() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
}

static void write_globals() {
    printf("int table[64];\nchar text[128];\nint counter;\nunsigned mask = 0x00ff;\n");
    printf("int helper(int a, int b) { return a * 3 + b; }\n");
    printf("struct point { int x, y; char tag[4]; };\n");
    printf("struct shape { struct point corner[2]; unsigned kind : 3, visible : 1; int *data; };\n\n");
}

// A struct with an initialized table and a switch over a selector, every fourth function.
static void write_aggregate_function(int n) {
    int k = int(next_random() % 9) + 1;
    printf("static struct shape shapes%d[2] = { { { { 1, 2, \"ab\" }, { %d, 4, \"cd\" } }, 5, 1, table },\n", n, k);
    printf("    { { { -1, -2, \"x\" } }, 2, 0, 0 } };\n");
    printf("static const char *names%d[] = { \"zero\", \"one\", \"two\", \"three\" };\n", n);
    printf("int shape%d(int which, struct point *p)\n{\n", n);
    printf("    struct shape *s = &shapes%d[which & 1];\n    int area = 0;\n", n);
    printf("    switch (s->kind + which) {\n");
    printf("    case 0: area = s->corner[0].x * s->corner[1].y; break;\n");
    printf("    case 1: case 2: area = p->x + names%d[which & 3][0]; break;\n", n);
    printf("    case 5: area = s->corner[1].x - p->y; break;\n    case %d: area = -%d; break;\n", 7 + k, k);
    printf("    case 100: return s->visible;\n    default: area = s->data ? s->data[which & 63] : 0;\n    }\n");
    printf("    p->x = area;\n    p->tag[0] = 'a' + (area & 15);\n    return area + s->corner[0].tag[0];\n}\n\n");
}

static void write_function(int n) {
    int k = int(next_random() % 7) + 1;
    printf("/* function %d: sums, scans and updates the shared tables */\n", n);
    printf("int work%d(int limit, char *s, int *v)\n{\n", n);
    printf("    int i, total = %d;\n    register int j;\n    char *p = s;\n", k);
    printf("    for (i = 0; i < limit; i++) {\n");
    printf("        total = total + v[i & 63] * %d - (i << %d);\n", k, k % 4);
    printf("        if (total > %d && (i & 1) == 0)\n            total = total / %d;\n", 1000 + k, k + 1);
    printf("        else if (total < -%d)\n            total = -total;\n", 500 + k);
    printf("    }\n");
    printf("    j = 0;\n    while (*p != 0 && j < %d) {\n", 20 + k);
    printf("        if (*p >= 'a' && *p <= 'z')\n            *p = *p - 32;\n");
    printf("        p++;\n        j++;\n    }\n");
    printf("    do {\n        table[j & 63] += helper(total, j) ^ (int)mask;\n        j--;\n    } while (j > 0);\n");
    printf("    counter = counter + (total %% %d);\n", k + 2);
    printf("    return total ? total : work%d(limit - 1, s, v);\n}\n\n", n > 0 ? n - 1 : 0);
}

int main(int argc, char **argv) {
    int count = argc > 1 ? atoi(argv[1]) : 10000;
    write_globals();
    for (int i = 0; i < count; i++) {
        if (i > 0) printf("int work%d(int limit, char *s, int *v);\n", i - 1);
        write_function(i);
        if (i % 4 == 3) write_aggregate_function(i);
    }
    return 0;
}
