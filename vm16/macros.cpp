// The macro table: the one list of macro names vm16 understands, and lookups into it.
// Needs only the table in vm16.h; the loader dispatches every line through find_macro.
#include "vm16.h"

#include <cstdarg>
#include <cstring>

static const MacroInfo macro_table[] = {
#define VM16_ROW(name, family, roles) {#name, family, roles},
    VM16_MACROS(VM16_ROW)
#undef VM16_ROW
    {"(library)", CODE, ""},
    {"(end of code)", CODE, ""},
};
static_assert(sizeof macro_table / sizeof macro_table[0] == OP_COUNT, "one row per opcode");

const MacroInfo &macro_info(Opcode op) { return macro_table[op]; }

int find_macro(const char *name, size_t length) {
  for (int op = 0; op < OP_NATIVE; op++)
    if (strlen(macro_table[op].name) == length && memcmp(macro_table[op].name, name, length) == 0)
      return op;
  return -1;
}

int letter_count(const char *roles) {
  int count = 0;
  for (const char *r = roles; *r; r++)
    if (strchr("wbfWBFc", *r)) count++;
  return count;
}

void fail(int status, const char *format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  throw VmError{status, text};
}
