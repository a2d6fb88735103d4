/* Floating point in IEEE single precision (float and double are both 4 bytes). */
#include <stdio.h>

float scale = 2.5;

int main(void)
{
    float f = 1.5;
    double d = 0.1;
    float sum = 0;
    int i;

    for (i = 0; i < 10; i++)
        sum = sum + d;
    printf("%d\n", (int)(f * 3));
    printf("%d\n", (int)(sum * 100 + 0.5));
    printf("%d\n", (int)-f);
    printf("%d %d\n", f > 1, f < 1);
    i = 7;
    f = i / 2;
    printf("%d\n", (int)(f * 10));
    f = i / 2.0;
    printf("%d\n", (int)(f * 10));
    printf("%d %d\n", (int)(scale * scale), (int)sizeof(double));
    return 0;
}
