/* Arithmetic on the 16-bit model: int and long are 2 bytes, char and short 1. */
#include <stdio.h>
#include <limits.h>

/* Prints integer results that depend on the 16-bit width and on mixing signed with unsigned
   operands, so a wrong width or conversion changes the output. */
int add(int a, int b)
{
    return a + b;
}

unsigned half(unsigned u)
{
    return u / 2;
}

int main(void)
{
    int big = INT_MAX;
    int one = 1;
    int neg = -7;
    int x = 1000;
    unsigned u = 0;
    char c = (char)200;
    unsigned char uc = 200;

    printf("%d %d %d %d %d\n", (int)sizeof(char), (int)sizeof(short), (int)sizeof(int),
           (int)sizeof(long), (int)sizeof(char *));
    printf("%d\n", add(big, one));
    u = u - 1;
    printf("%u %x %o\n", u, u, u);
    printf("%d %d\n", neg / 2, neg % 2);
    printf("%u\n", half((unsigned)neg));
    printf("%d %d\n", c, uc);
    printf("%d\n", big * 2);
    printf("%d %u\n", one << 15, (unsigned)(one << 15) >> 3);
    /* 1000 * 1000 is 1000000; its low 16 bits are 1000000 - 15 * 65536 = 16960. */
    x = x * x;
    printf("%d\n", x);
    printf("%s\n", u > 1 ? "unsigned" : "signed");
    /* neg converts to unsigned here, -7 becoming 65529, which is not below 1. */
    printf("%s\n", neg < 1u ? "small" : "big");
    printf("%d %d\n", 17 & 5, 17 | 5 ^ 3);
    printf("%d\n", ~0 == -1);
    return 42;
}
