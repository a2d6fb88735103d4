/* exit from a nested call ends the program with its status; later output never appears. */
#include <stdio.h>
#include <stdlib.h>

void check(int ok)
{
    if (!ok) {
        printf("check failed\n");
        exit(3);
    }
}

int main(void)
{
    check(1);
    printf("first passed\n");
    check(0);
    printf("not reached\n");
    return 0;
}
