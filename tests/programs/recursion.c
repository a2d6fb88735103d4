/* Recursion: direct, mutual, deep, and two calls in one expression. */
#include <stdio.h>

/* Prints results of functions that call themselves or each other down to a base case; hanoi
   returns nothing and counts in moves. */
int moves;

int fact(int n)
{
    return n <= 1 ? 1 : n * fact(n - 1);
}

int fib(int n)
{
    return n < 2 ? n : fib(n - 1) + fib(n - 2);
}

int ackermann(int m, int n)
{
    if (m == 0)
        return n + 1;
    if (n == 0)
        return ackermann(m - 1, 1);
    /* The inner call finishes first, because its result is the outer call's second argument. */
    return ackermann(m - 1, ackermann(m, n - 1));
}

void hanoi(int n, int from, int to, int via)
{
    if (n == 0)
        return;
    hanoi(n - 1, from, via, to);
    /* n disks take 2^n - 1 moves, so 10 give 1023. */
    moves++;
    hanoi(n - 1, via, to, from);
}

int is_even(int n);

int is_odd(int n)
{
    return n == 0 ? 0 : is_even(n - 1);
}

int is_even(int n)
{
    return n == 0 ? 1 : is_odd(n - 1);
}

int main(void)
{
    printf("%d %d\n", fact(7), fact(8));
    printf("%d\n", fib(20));
    printf("%d\n", ackermann(2, 3));
    hanoi(10, 1, 3, 2);
    printf("%d\n", moves);
    printf("%d %d\n", is_even(10), is_odd(7));
    return fib(10);
}
