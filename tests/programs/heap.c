/* The heap: a linked list of 100 nodes built and freed, realloc, calloc, a refused request. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Builds, sums and frees a linked list, then prints what a grown string and zeroed memory contain;
   push adds at the front, so the list runs from 100 down to 1. */
struct node {
    int value;
    struct node *next;
};

struct node *push(struct node *list, int value)
{
    struct node *n = malloc(sizeof *n);

    if (!n) {
        puts("out of memory");
        exit(1);
    }
    n->value = value;
    n->next = list;
    return n;
}

int main(void)
{
    struct node *list = 0, *n;
    int i, total = 0;
    char *copy;
    int *zeros;

    for (i = 1; i <= 100; i++)
        list = push(list, i);
    for (n = list; n; n = n->next)
        total += n->value;
    printf("%d\n", total);
    while (list) {
        /* The link must be read before free, since the node is gone afterwards. */
        n = list->next;
        free(list);
        list = n;
    }
    /* Five characters and the terminator fill it exactly. */
    copy = malloc(6);
    strcpy(copy, "abcde");
    copy = realloc(copy, 200);
    printf("%s %d\n", copy, (int)strlen(copy));
    free(copy);
    zeros = calloc(10, sizeof(int));
    total = 0;
    for (i = 0; i < 10; i++)
        total += zeros[i];
    printf("%d\n", total);
    free(zeros);
    printf("%s\n", malloc(65500u) == 0 ? "refused" : "granted");
    return 0;
}
