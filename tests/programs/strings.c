/* Strings: the library's string routines, sprintf into a buffer, char arrays. */
#include <stdio.h>
#include <string.h>
#include <ctype.h>

/* Prints results of the library's string routines, applied to literals, a local array and the
   static buffer. */
static char buffer[64];

int count_vowels(const char *s)
{
    int n = 0;
    for (; *s; s++)
        if (strchr("aeiou", tolower(*s)))
            n++;
    return n;
}

void reverse(char *s)
{
    /* The indexes move inwards until they meet, so a middle character stays; an empty string gives
       j = -1 and no swap. */
    int i = 0, j = strlen(s) - 1;
    while (i < j) {
        char t = s[i];
        s[i++] = s[j];
        s[j--] = t;
    }
}

int main(void)
{
    char word[16];
    const char *greeting = "Hello, world";

    printf("%d\n", (int)strlen(greeting));
    printf("%d\n", count_vowels(greeting));
    strcpy(word, "stressed");
    reverse(word);
    puts(word);
    printf("%d %d\n", strcmp("abc", "abd") < 0, strncmp("abcx", "abcy", 3));
    /* Gives id-00042-beef, 13 characters, and 14 after the strcat below. */
    sprintf(buffer, "%s-%05d-%x", "id", 42, 0xbeef);
    puts(buffer);
    strcat(buffer, "!");
    printf("%s %d\n", buffer, (int)strlen(buffer));
    memset(word, '*', 3);
    word[3] = 0;
    puts(word);
    printf("[%-6s][%6.2s]\n", "ab", "xyz");
    printf("%c%c\n", toupper('q'), isdigit('7') ? 'y' : 'n');
    return (int)strlen(word);
}
