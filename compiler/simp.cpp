// Constant folding and simplification of trees, and the text of a constant's value, which
// names the constant's symbol.
#include "compiler.h"

#include <cstdio>
#include <cstring>

static uint32_t low_word(ConstValue v) {
    uint32_t w;
    memcpy(&w, &v, sizeof w);
    return w;
}

static const char *unsigned_text(uint32_t w) {
    if (w & 0xffff8000u) return format_string("0x%x", w);
    return format_string("%d", int(w));
}

static const char *floating_text(double d, int precision) {
    if (d == 0) return intern_string("0");
    char buf[64];
    snprintf(buf, sizeof buf, "%.*g", precision, d);
    return intern_string(buf);
}

const char *value_text(Type *ty, ConstValue v) {
    Type *u = unqualified(ty);
    switch (u->op) {
    case FLOAT: return floating_text(v.f, 8);
    case DOUBLE: return floating_text(v.d, 18);
    case CHAR: return format_string("%d", int(low_word(v) & 0xff));
    case SHORT: return format_string("%d", int(int16_t(low_word(v) & 0xffff)));
    case INT: return format_string("%d", v.i);
    case UNSIGNED: case FUNCTION: return unsigned_text(low_word(v));
    case POINTER: return unsigned_text(uint32_t(reinterpret_cast<uintptr_t>(v.p)));
    case ARRAY:
        if (unqualified(u->operand)->op == CHAR) return static_cast<const char *>(v.p);
        return unsigned_text(uint32_t(reinterpret_cast<uintptr_t>(v.p)));
    default: internal_error("..\\..\\c\\simp", "assertion failure at line %d\n", 535);
    }
}
