/* The classic first program for the C=16. */
#include <stdio.h>

int main(void)
{
    printf("hello, world\n");
    return 0;
}
