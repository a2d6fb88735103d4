/* Variable arguments: a summing function, vsprintf through va_list, printf's conversions. */
#include <stdio.h>
#include <stdarg.h>

/* Reads arguments through va_list, where only count or the format string says how many there are,
   and prints the results. */
int sum(int count, ...)
{
    va_list ap;
    int total = 0;

    va_start(ap, count);
    while (count-- > 0)
        total += va_arg(ap, int);
    va_end(ap);
    return total;
}

void log_line(const char *tag, const char *format, ...)
{
    va_list ap;
    char line[80];

    va_start(ap, format);
    vsprintf(line, format, ap);
    va_end(ap);
    printf("[%s] %s\n", tag, line);
}

int main(void)
{
    printf("%d %d\n", sum(3, 1, 2, 3), sum(0));
    log_line("info", "%d items, %s", 4, "ok");
    printf("|%5d|%-5d|%05d|%+d|%x|%X|%o|%c|%s|%%|\n", 42, 42, 42, 42, 255, 255, 8, 'z', "str");
    /* -7 gets three digits, then blanks up to width 8: four blanks and -007. */
    printf("|%8.3d|%.2s|%u|%i|\n", -7, "abcdef", 65535u, -1);
    printf("%d %s\n", sum(4, 'a', 'b', 1, -1), "end");
    /* 250 + 5 = 255 becomes the exit status. */
    return sum(2, 250, 5);
}
