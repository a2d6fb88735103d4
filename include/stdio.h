/* stdio.h: formatted and character output of the vm16 run-time library.
   printf understands %d %i %u %x %X %o %c %s %p %% (and %f %e %g) with flags, width and
   precision; int is 2 bytes, and the h modifier means a 1-byte value. */
#ifndef _STDIO_H
#define _STDIO_H

#include <stdarg.h>

#ifndef _SIZE_T
#define _SIZE_T
typedef unsigned int size_t;
#endif

#ifndef NULL
#define NULL ((void *)0)
#endif
#define EOF (-1)

int printf(const char *format, ...);
int sprintf(char *buffer, const char *format, ...);
int snprintf(char *buffer, size_t size, const char *format, ...);
int vprintf(const char *format, va_list args);
int vsprintf(char *buffer, const char *format, va_list args);
int vsnprintf(char *buffer, size_t size, const char *format, va_list args);
int putchar(int c);
int puts(const char *s);
int getchar(void);

/* Raw output: descriptor 1 is the standard output, 2 the standard error stream. */
int write(int fd, const void *buffer, unsigned count);

#endif
