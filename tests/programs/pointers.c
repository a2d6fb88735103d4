/* Pointers and arrays: arithmetic in elements, decay, pointers to pointers, 2-D arrays. */
#include <stdio.h>

/* Reads and changes arrays through pointers and prints the results, so a wrong element size or row
   length shows in the output. */
int grid[3][4];

int sum(int *p, int n)
{
    int s = 0;
    while (n-- > 0)
        s += *p++;
    return s;
}

void swap(int *a, int *b)
{
    int t = *a;
    *a = *b;
    *b = t;
}

int main(void)
{
    int a[5];
    int i, j;
    int *p;
    int **pp;
    char s[4];
    char *q;

    for (i = 0; i < 5; i++)
        a[i] = i * i;
    printf("%d\n", sum(a, 5));
    p = &a[1];
    printf("%d %d %d\n", *p, p[2], *(p + 3));
    /* Element 4 minus element 1 is 3, counted in elements and not bytes. */
    printf("%d\n", (int)(&a[4] - p));
    printf("%d\n", (int)((char *)&a[4] - (char *)a));
    swap(&a[0], &a[4]);
    printf("%d %d\n", a[0], a[4]);
    pp = &p;
    **pp = 100;
    printf("%d\n", a[1]);
    for (i = 0; i < 3; i++)
        for (j = 0; j < 4; j++)
            grid[i][j] = i * 10 + j;
    /* grid + 1 steps over a row of four, so the middle value is grid[1][2] = 12. */
    printf("%d %d %d\n", grid[2][3], *(*(grid + 1) + 2), (int)sizeof grid);
    s[0] = 'o';
    s[1] = 'k';
    s[2] = 0;
    for (q = s; *q; q++)
        putchar(*q);
    putchar('\n');
    p = 0;
    printf("%s\n", p == 0 ? "null" : "set");
    return 0;
}
