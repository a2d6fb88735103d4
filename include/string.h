/* string.h: string and memory routines of the vm16 run-time library. */
#ifndef _STRING_H
#define _STRING_H

#ifndef _SIZE_T
#define _SIZE_T
/* The _SIZE_T guard is the same one stddef.h, stdio.h and stdlib.h use, so whichever header comes
   first supplies this typedef and the others skip it; unsigned int has 2 bytes on this target, so
   sizes end at 65535. */
typedef unsigned int size_t;
#endif

#ifndef NULL
#define NULL ((void *)0)
#endif

size_t strlen(const char *s);
char *strcpy(char *to, const char *from);
char *strncpy(char *to, const char *from, size_t n);
char *strcat(char *to, const char *from);
int strcmp(const char *a, const char *b);
int strncmp(const char *a, const char *b, size_t n);
char *strchr(const char *s, int c);
char *strrchr(const char *s, int c);
void *memcpy(void *to, const void *from, size_t n);
void *memmove(void *to, const void *from, size_t n);
void *memset(void *to, int c, size_t n);
int memcmp(const void *a, const void *b, size_t n);
void *memchr(const void *s, int c, size_t n);

#endif
