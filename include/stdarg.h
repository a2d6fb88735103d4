/* stdarg.h: variable arguments. Arguments lie one after the other upward from the first,
   with no padding; a char or short argument arrives as a 2-byte int, so every slot is at
   least 2 bytes. */
#ifndef _STDARG_H
#define _STDARG_H

typedef char *va_list;

#define _VA_SLOT(type) (sizeof(type) < 2 ? 2 : sizeof(type))
#define va_start(ap, last) ((void)((ap) = (char *)&(last) + _VA_SLOT(last)))
#define va_arg(ap, type) (*(type *)(((ap) += _VA_SLOT(type)) - _VA_SLOT(type)))
#define va_end(ap) ((void)0)
#define va_copy(dest, src) ((void)((dest) = (src)))

#endif
