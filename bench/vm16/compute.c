/* A compute-heavy program for the vm16 benchmark: a sieve of primes repeated, recursive
   Fibonacci numbers and a byte checksum loop. */
#include <stdio.h>

char composite[8000];

int sieve(void)
{
    int i, j, count = 0;
    for (i = 0; i < 8000; i++) composite[i] = 0;
    for (i = 2; i < 8000; i++) {
        if (composite[i]) continue;
        count++;
        for (j = i + i; j < 8000; j += i) composite[j] = 1;
    }
    return count;
}

int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

unsigned checksum(void)
{
    unsigned sum = 0;
    int i;
    for (i = 0; i < 8000; i++) sum = (sum << 1 | sum >> 15) ^ composite[i];
    return sum;
}

int main(void)
{
    int round, primes = 0;
    for (round = 0; round < 200; round++) primes = sieve();
    printf("primes %d fib %d checksum %u\n", primes, fib(20), checksum());
    return 0;
}
