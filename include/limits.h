/* limits.h: ranges of the 16-bit target. char and short are 1 byte (char is signed);
   int and long are 2 bytes. */
#ifndef _LIMITS_H
#define _LIMITS_H

#define CHAR_BIT 8
#define SCHAR_MIN (-128)
#define SCHAR_MAX 127
#define UCHAR_MAX 255
#define CHAR_MIN (-128)
#define CHAR_MAX 127
#define MB_LEN_MAX 1
#define SHRT_MIN (-128)
#define SHRT_MAX 127
#define USHRT_MAX 255
#define INT_MIN (-32767 - 1)
#define INT_MAX 32767
#define UINT_MAX 65535U
#define LONG_MIN (-32767 - 1)
#define LONG_MAX 32767
#define ULONG_MAX 65535U

#endif
