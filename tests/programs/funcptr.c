/* Function pointers: tables of them, callbacks, composition, and a library routine. */
#include <stdio.h>

/* Calls functions through a table, parameters and local variables, one of them a variadic library
   routine, and compares function addresses. */
typedef void (*printer)(const char *);

int twice(int x)
{
    return 2 * x;
}

int square(int x)
{
    return x * x;
}

int negate(int x)
{
    return -x;
}

int (*ops[3])(int) = { twice, square, negate };

int apply(int (*f)(int), int x)
{
    return f(x);
}

int compose(int (*f)(int), int (*g)(int), int x)
{
    return f(g(x));
}

void shout(const char *s)
{
    printf("%s!\n", s);
}

int main(void)
{
    int i;
    int (*f)(int) = square;
    /* The ellipsis must be part of the pointer type for a variadic callee. */
    int (*print)(const char *, ...) = printf;
    printer p = shout;

    for (i = 0; i < 3; i++)
        printf("%d ", ops[i](5));
    printf("\n");
    printf("%d\n", apply(f, 9));
    /* square runs first: twice(square(3)) = 2 * 9 = 18. */
    printf("%d\n", compose(twice, square, 3));
    printf("%d\n", (*f)(4) + apply(negate, 1));
    p("hey");
    print("x=%d\n", 3);
    printf("%d\n", f == square && ops[0] != ops[1]);
    return 0;
}
