/* Switch: a dense table, sparse values, grouped cases, fall-through and default. */
#include <stdio.h>

/* Maps values to results through three switches, and main counts the characters of a text by the
   kind that classify returns. */
const char *day(int d)
{
    switch (d) {
    case 1: return "mon";
    case 2: return "tue";
    case 3: return "wed";
    case 4: return "thu";
    case 5: return "fri";
    case 6:
    case 7: return "weekend";
    default: return "none";
    }
}

int sparse(int v)
{
    switch (v) {
    case -100: return 1;
    case 0: return 2;
    case 1000: return 3;
    case 30000: return 4;
    }
    return 0;
}

int classify(char c)
{
    int kind = -1;
    switch (c) {
    case 'a': case 'e': case 'i': case 'o': case 'u':
        kind = 1;
        break;
    case ' ':
        kind = 2;
        break;
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
        kind = 3;
        /* falls through */
    default:
        /* A digit arrives with 3 and leaves with 4; an unlisted character arrives with -1 and
           leaves with 0. The results 0, 1, 2 and 4 all index counts in main. */
        kind++;
    }
    return kind;
}

int main(void)
{
    int d;
    const char *s;
    int counts[5];

    for (d = 0; d <= 8; d++)
        printf("%s ", day(d));
    printf("\n");
    printf("%d %d %d %d %d\n", sparse(-100), sparse(0), sparse(1000), sparse(30000), sparse(5));
    for (d = 0; d < 5; d++)
        counts[d] = 0;
    for (s = "hi 42 you"; *s; s++)
        counts[classify(*s)]++;
    printf("%d %d %d %d %d\n", counts[0], counts[1], counts[2], counts[3], counts[4]);
    /* The vowels i, o and u make this 3. */
    return counts[1];
}
