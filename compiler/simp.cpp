// Constant folding and simplification: every arithmetic, comparison, conversion and logical
// tree is made through simplify, which folds constants on the host's 32-bit integers and
// doubles under the overflow policy, applies the algebraic identities, and turns address
// arithmetic on named objects into derived address symbols. Also the text of a constant's
// value, which names the constant's symbol. Owns no state; needs the trees, the builders of
// enode for the rewrites, the code list and the code generator's define_address.
#include "compiler.h"

#include <cstdio>
#include <cstring>

static const char *const SIMP_SOURCE = "..\\..\\c\\simp";

// Line numbers of this module's internal checks.
enum { CHECK_KNOWN_OPERATOR = 489 };

// ---------------------------------------------------------------------------------------
// Constants

static const double INT_LOW = -2147483648.0, INT_HIGH = 2147483647.0;
static const double FLOAT_LOW = -1e37, FLOAT_HIGH = 1e37;

static bool is_constant(Tree *p) { return generic_op(p->op) == CNST; }
static bool is_integer_constant(Tree *p) { return p->op == CNST + I || p->op == CNST + U; }
static bool is_int_value(Tree *p, int n) { return p->op == CNST + I && p->u.v.i == n; }
static bool is_unsigned_value(Tree *p, uint32_t n) { return p->op == CNST + U && p->u.v.u == n; }

static bool is_address(Tree *p) {
    return p->op == ADDRG + P || p->op == ADDRF + P || p->op == ADDRL + P;
}

static Tree *constant_tree(int op, Type *ty) { return make_tree(op, ty, nullptr, nullptr); }

static Tree *int_result(uint32_t bits) {
    Tree *p = constant_tree(CNST + I, int_type);
    p->u.v.u = bits;
    return p;
}

static Tree *unsigned_result(uint32_t n) {
    Tree *p = constant_tree(CNST + U, unsigned_type);
    p->u.v.u = n;
    return p;
}

static Tree *float_result(double d) {
    Tree *p = constant_tree(CNST + F, float_type);
    p->u.v.f = float(d);
    return p;
}

static Tree *double_result(double d) {
    Tree *p = constant_tree(CNST + D, double_type);
    p->u.v.d = d;
    return p;
}

// Pointer constants keep their 32-bit value in the pointer member.
static uint32_t pointer_bits(Tree *p) { return uint32_t(reinterpret_cast<uintptr_t>(p->u.v.p)); }

static Tree *pointer_result(Type *ty, uint32_t bits) {
    Tree *p = constant_tree(CNST + P, ty);
    p->u.v.p = reinterpret_cast<const void *>(uintptr_t(bits));
    return p;
}

static Tree *floating_result(int suffix, double d) {
    return suffix == F ? float_result(d) : double_result(d);
}

// A double folded to int where the value is out of range (folded all the same where a
// constant is required) takes the nearest int: the host's conversion would be undefined.
static int32_t saturated_int(double d) {
    if (d != d) return 0;
    if (d >= 2147483647.0) return 2147483647;
    if (d <= -2147483648.0) return -2147483647 - 1;
    return int32_t(d);
}

static double floating_value(Tree *p) { return op_suffix(p->op) == F ? p->u.v.f : p->u.v.d; }

// The exponent k of a positive power of two 2^k, or -1.
static int power_of_two(uint32_t n) {
    if (n == 0 || (n & (n - 1)) != 0) return -1;
    int k = 0;
    while (n > 1) {
        n >>= 1;
        k++;
    }
    return k;
}

// The result of an operator whose value is a constant, with the discarded operand kept for
// what it does.
static Tree *keep_side_effects(Tree *discarded, Tree *value) {
    return make_tree(RIGHT, value->type, side_effects_only(discarded), value);
}

static void constant_to_right(Tree **l, Tree **r) {
    if (is_constant(*l) && !is_constant(*r)) {
        Tree *swap = *l;
        *l = *r;
        *r = swap;
    }
}

static void constant_to_left(Tree **l, Tree **r) {
    if (is_constant(*r) && !is_constant(*l)) {
        Tree *swap = *l;
        *l = *r;
        *r = swap;
    }
}

// ---------------------------------------------------------------------------------------
// The overflow policy

// An out-of-range result is folded only where a constant is required, with a warning;
// elsewhere the operation is left for run time.
static bool may_fold(bool in_range) {
    if (in_range) return true;
    if (constant_required) {
        warning("overflow in constant expression\n");
        return true;
    }
    return false;
}

static bool add_in_range(double x, double y, double low, double high) {
    if (x == 0 || y == 0) return true;
    if ((x < 0) != (y < 0)) return true;
    if (x < 0) return x >= low - y;
    return x <= high - y;
}

static bool multiply_in_range(double x, double y, double low, double high) {
    if ((-1 < x && x <= 1) || (-1 < y && y <= 1)) return true;
    if (x < 0 && y < 0) return -x <= high / -y;
    if (x < 0) return x >= low / y;
    if (y < 0) return x <= low / y;
    return x <= high / y;
}

// Callers rule out a zero divisor first: that is never folded and never warns.
static bool divide_in_range(double x, double y, double high) {
    double ay = y < 0 ? -y : y, ax = x < 0 ? -x : x;
    if (ay > 1) return true;
    return ax <= ay * high;
}

static bool in_bounds(double v, double low, double high) { return v >= low && v <= high; }

// ---------------------------------------------------------------------------------------
// Conversions

// The folded value of a conversion of the constant l, or null when it is not folded.
static Tree *fold_conversion(int op, Tree *l) {
    uint32_t w = l->u.v.u;
    switch (op) {
    case CVC + I: return int_result(uint32_t(int32_t(int8_t(w & 0xff))));
    case CVC + U: return unsigned_result(w & 0xff);
    case CVD + F:
        if (!may_fold(in_bounds(l->u.v.d, FLOAT_LOW, FLOAT_HIGH))) return nullptr;
        return float_result(l->u.v.d);
    case CVD + I:
        if (!may_fold(in_bounds(l->u.v.d, INT_LOW, INT_HIGH))) return nullptr;
        return int_result(uint32_t(saturated_int(l->u.v.d)));
    case CVF + D: return double_result(l->u.v.f);
    case CVI + C: {
        if (!may_fold(in_bounds(l->u.v.i, -128, 127))) return nullptr;
        Tree *p = constant_tree(CNST + C, char_type);
        p->u.v.u = w & 0xff;
        return p;
    }
    case CVI + D: return double_result(l->u.v.i);
    case CVI + S: {
        if (!may_fold(in_bounds(l->u.v.i, -32768, 32767))) return nullptr;
        Tree *p = constant_tree(CNST + S, short_type);
        p->u.v.u = w & 0xffff;
        return p;
    }
    case CVI + U: return unsigned_result(w);
    case CVP + U: return unsigned_result(pointer_bits(l));
    case CVS + I: return int_result(uint32_t(int32_t(int16_t(w & 0xffff))));
    case CVS + U: return unsigned_result(w & 0xffff);
    case CVU + C: {
        Tree *p = constant_tree(CNST + C, unsigned_char_type);
        p->u.v.u = w & 0xff;
        return p;
    }
    case CVU + D: return double_result((w >> 1) * 2.0 + (w & 1));
    case CVU + I:
        if (!may_fold(w <= 0x7fffffffu)) return nullptr;
        return int_result(w);
    case CVU + P: return pointer_result(void_ptr_type, w);
    case CVU + S: {
        Tree *p = constant_tree(CNST + S, unsigned_short_type);
        p->u.v.u = w & 0xffff;
        return p;
    }
    }
    ASSERT_AT(0, SIMP_SOURCE, CHECK_KNOWN_OPERATOR);
    return nullptr;
}

// The suffix of the constant each conversion folds: the letter after CV.
static constexpr int source_suffix(int op) {
    switch (generic_op(op)) {
    case CVC: return C;
    case CVD: return D;
    case CVF: return F;
    case CVI: return I;
    case CVP: return P;
    case CVS: return S;
    default: return U;
    }
}

static constexpr int conversions[] = {
    CVC + I, CVC + U, CVD + F, CVD + I, CVF + D, CVI + C, CVI + D, CVI + S, CVI + U,
    CVP + U, CVS + I, CVS + U, CVU + C, CVU + D, CVU + I, CVU + P, CVU + S,
};

// The conversions by operator code, built when the compiler is built: the suffix of the
// constant each one folds, 0 for codes that are no conversion. Every conversion code is
// below 256.
struct ConversionSet {
    signed char source[256];
};

static constexpr ConversionSet build_conversion_set() {
    ConversionSet set{};
    for (int c : conversions) set.source[c] = static_cast<signed char>(source_suffix(c));
    return set;
}

static constexpr ConversionSet conversion_set = build_conversion_set();

[[gnu::noinline]] Tree *simplify_conversion(int op, Type *ty, Tree *l) {
    int source = conversion_set.source[op & 255];
    ASSERT_AT(source != 0, SIMP_SOURCE, CHECK_KNOWN_OPERATOR);
    if (l->op == CNST + source)
        if (Tree *folded = fold_conversion(op, l)) return folded;
    return make_tree(op, ty, l, nullptr);
}

// ---------------------------------------------------------------------------------------
// Negation, complement and not

[[gnu::noinline]] static Tree *simplify_unary(int op, Type *ty, Tree *l) {
    switch (op) {
    case NEG + F: case NEG + D:
        if (l->op == CNST + op_suffix(op)) return floating_result(op_suffix(op), -floating_value(l));
        if (l->op == op) return l->kids[0];
        break;
    case NEG + I:
        if (l->op == CNST + I && may_fold(l->u.v.u != 0x80000000u)) return int_result(0u - l->u.v.u);
        if (l->op == NEG + I) return l->kids[0];
        break;
    case BCOM + I:
        if (l->op == CNST + I) return int_result(~l->u.v.u);
        if (l->op == BCOM + U) return l->kids[0];
        return make_tree(BCOM + U, ty, l, nullptr);
    case BCOM + U:
        if (l->op == CNST + U) return unsigned_result(~l->u.v.u);
        if (l->op == BCOM + U) return l->kids[0];
        break;
    case NOT + I:
        if (l->op == CNST + I) return int_result(l->u.v.i == 0 ? 1 : 0);
        return make_tree(NOT, ty, l, nullptr);
    default:
        ASSERT_AT(0, SIMP_SOURCE, CHECK_KNOWN_OPERATOR);
    }
    return make_tree(op, ty, l, nullptr);
}

// ---------------------------------------------------------------------------------------
// Addition and subtraction

// Two constants summed within an address: a pointer constant takes the other as a byte
// offset, which it already is.
static Tree *add_constants(Tree *a, Tree *b) {
    if (a->op == CNST + P) return pointer_result(a->type, pointer_bits(a) + b->u.v.u);
    if (b->op == CNST + P) return pointer_result(b->type, pointer_bits(b) + a->u.v.u);
    return build_add(ADD, a, b);
}

// A sequence's value is its last operand's, so the addition moves inside it.
static Tree *add_into_sequence(Type *ty, Tree *l, Tree *r) {
    if (l->kids[1]) return make_tree(RIGHT, ty, l->kids[0], simplify(ADD + P, ty, l->kids[1], r));
    return make_tree(RIGHT, ty, simplify(ADD + P, ty, l->kids[0], r), nullptr);
}

// Address arithmetic: constant offsets of named objects become derived addresses and the
// constants of nested additions are combined.
static Tree *simplify_pointer_add(Type *ty, Tree *l, Tree *r) {
    if (l->op == CNST + P && is_integer_constant(r)) return pointer_result(ty, pointer_bits(l) + r->u.v.u);
    if (r->op == CNST + P && is_integer_constant(l)) return pointer_result(ty, pointer_bits(r) + l->u.v.u);
    constant_to_right(&l, &r);
    if (is_int_value(r, 0) || is_unsigned_value(r, 0)) return retype_tree(l, ty);
    if (is_address(l) && is_integer_constant(r)) return make_derived_address(l->u.sym, r->u.v.i, ty);
    if ((l->op == ADD + I || l->op == SUB + I) && l->kids[1]->op == CNST + I && is_address(r)) {
        int inner = l->op == ADD + I ? ADD + P : SUB + P;
        return simplify(ADD + P, ty, l->kids[0], simplify(inner, ty, r, l->kids[1]));
    }
    if (l->op == ADD + P && is_address(l->kids[1]) && is_integer_constant(r)) {
        Tree *address = make_derived_address(l->kids[1]->u.sym, r->u.v.i, ty);
        return simplify(ADD + P, ty, l->kids[0], address);
    }
    if (l->op == ADD + P && is_constant(l->kids[1]) && is_constant(r))
        return simplify(ADD + P, ty, l->kids[0], add_constants(l->kids[1], r));
    if (l->op == ADD + I && is_constant(l->kids[1]) && r->op == ADD + P && is_constant(r->kids[1])) {
        Tree *offset = add_constants(l->kids[1], r->kids[1]);
        return simplify(ADD + P, ty, l->kids[0], simplify(ADD + P, ty, r->kids[0], offset));
    }
    if (generic_op(l->op) == RIGHT) return add_into_sequence(ty, l, r);
    return make_tree(ADD + P, ty, l, r);
}

static Tree *simplify_pointer_subtract(Type *ty, Tree *l, Tree *r) {
    if (l->op == CNST + P && r->op == CNST + P) return int_result(pointer_bits(l) - pointer_bits(r));
    if (is_integer_constant(r)) return simplify(ADD + P, ty, l, int_result(0u - r->u.v.u));
    if (is_address(l) && r->op == ADD + I && r->kids[1]->op == CNST + I)
        return simplify(SUB + P, ty, simplify(SUB + P, ty, l, r->kids[1]), r->kids[0]);
    return make_tree(SUB + P, ty, l, r);
}

[[gnu::noinline]] Tree *simplify_additive(int op, Type *ty, Tree *l, Tree *r) {
    bool both = is_constant(l) && is_constant(r) && l->op == r->op;
    switch (op) {
    case ADD + F: case ADD + D:
        if (both && l->op == CNST + op_suffix(op)) {
            double x = floating_value(l), y = floating_value(r);
            if (may_fold(add_in_range(x, y, FLOAT_LOW, FLOAT_HIGH))) return floating_result(op_suffix(op), x + y);
        }
        constant_to_right(&l, &r);
        break;
    case ADD + I:
        if (both && l->op == CNST + I && may_fold(add_in_range(l->u.v.i, r->u.v.i, INT_LOW, INT_HIGH)))
            return int_result(l->u.v.u + r->u.v.u);
        constant_to_right(&l, &r);
        break;
    case ADD + U:
        if (both && l->op == CNST + U) return unsigned_result(l->u.v.u + r->u.v.u);
        constant_to_right(&l, &r);
        break;
    case SUB + F: case SUB + D:
        if (both && l->op == CNST + op_suffix(op)) {
            double x = floating_value(l), y = floating_value(r);
            if (may_fold(add_in_range(x, -y, FLOAT_LOW, FLOAT_HIGH))) return floating_result(op_suffix(op), x - y);
        }
        break;
    case SUB + I:
        if (both && l->op == CNST + I && may_fold(add_in_range(l->u.v.i, -double(r->u.v.i), INT_LOW, INT_HIGH)))
            return int_result(l->u.v.u - r->u.v.u);
        break;
    case SUB + U:
        if (both && l->op == CNST + U) return unsigned_result(l->u.v.u - r->u.v.u);
        break;
    case ADD + P: return simplify_pointer_add(ty, l, r);
    case SUB + P: return simplify_pointer_subtract(ty, l, r);
    default: ASSERT_AT(0, SIMP_SOURCE, CHECK_KNOWN_OPERATOR);
    }
    return make_tree(op, ty, l, r);
}

// ---------------------------------------------------------------------------------------
// Multiplication, division and remainder

// k (x + c) = kx + kc, so that the constant part can join an address's offset.
static Tree *simplify_int_multiply(Type *ty, Tree *l, Tree *r) {
    constant_to_left(&l, &r);
    if (l->op != CNST + I) return make_tree(MUL + I, ty, l, r);
    if ((r->op == ADD + I || r->op == SUB + I) && r->kids[1]->op == CNST + I)
        return simplify(r->op, int_type, simplify(MUL + I, int_type, l, r->kids[0]),
                        simplify(MUL + I, int_type, l, r->kids[1]));
    int k = l->u.v.i > 0 ? power_of_two(l->u.v.u) : -1;
    if (k >= 1) return simplify(LSH + I, int_type, r, int_result(uint32_t(k)));
    if (r->op == CNST + I && may_fold(multiply_in_range(l->u.v.i, r->u.v.i, INT_LOW, INT_HIGH)))
        return int_result(l->u.v.u * r->u.v.u);
    return make_tree(MUL + I, ty, l, r);
}

static Tree *simplify_unsigned_multiply(Type *ty, Tree *l, Tree *r) {
    constant_to_left(&l, &r);
    if (l->op == CNST + U) {
        int k = power_of_two(l->u.v.u);
        if (k >= 1) return simplify(LSH + U, unsigned_type, r, int_result(uint32_t(k)));
        if (r->op == CNST + U) return unsigned_result(l->u.v.u * r->u.v.u);
    }
    return make_tree(MUL + U, ty, l, r);
}

static Tree *simplify_floating_product(int op, Type *ty, Tree *l, Tree *r) {
    int suffix = op_suffix(op);
    bool both = l->op == CNST + suffix && r->op == CNST + suffix;
    if (generic_op(op) == MUL) {
        if (both) {
            double x = floating_value(l), y = floating_value(r);
            if (may_fold(multiply_in_range(x, y, FLOAT_LOW, FLOAT_HIGH))) return floating_result(suffix, x * y);
        }
        constant_to_left(&l, &r);
    } else if (both && floating_value(r) != 0) {
        double x = floating_value(l), y = floating_value(r);
        if (may_fold(divide_in_range(x, y, FLOAT_HIGH))) return floating_result(suffix, x / y);
    }
    return make_tree(op, ty, l, r);
}

// The quotient and remainder of the host's truncating division, wrapped to 32 bits.
static Tree *fold_int_division(int op, Tree *l, Tree *r) {
    int64_t x = l->u.v.i, y = r->u.v.i;
    int64_t v = generic_op(op) == DIV ? x / y : x % y;
    return int_result(uint32_t(v));
}

static Tree *simplify_int_division(int op, Type *ty, Tree *l, Tree *r) {
    if (op == DIV + I && is_int_value(r, 1)) return l;
    if (op == MOD + I && is_int_value(r, 1)) return keep_side_effects(l, int_result(0));
    if (l->op == CNST + I && r->op == CNST + I && r->u.v.i != 0 &&
        may_fold(divide_in_range(l->u.v.i, r->u.v.i, INT_HIGH)))
        return fold_int_division(op, l, r);
    return make_tree(op, ty, l, r);
}

static Tree *simplify_unsigned_division(int op, Type *ty, Tree *l, Tree *r) {
    if (r->op != CNST + U || r->u.v.u == 0) return make_tree(op, ty, l, r);
    int k = power_of_two(r->u.v.u);
    if (op == DIV + U) {
        if (r->u.v.u == 1) return l;
        if (k >= 1) return simplify(RSH + U, unsigned_type, l, int_result(uint32_t(k)));
        if (l->op == CNST + U) return unsigned_result(l->u.v.u / r->u.v.u);
    } else {
        if (k >= 1) return build_bitwise(BAND, l, unsigned_result(r->u.v.u - 1));
        if (l->op == CNST + U) return unsigned_result(l->u.v.u % r->u.v.u);
    }
    return make_tree(op, ty, l, r);
}

[[gnu::noinline]] static Tree *simplify_multiplicative(int op, Type *ty, Tree *l, Tree *r) {
    switch (op) {
    case MUL + I: return simplify_int_multiply(ty, l, r);
    case MUL + U: return simplify_unsigned_multiply(ty, l, r);
    case MUL + F: case MUL + D: case DIV + F: case DIV + D: return simplify_floating_product(op, ty, l, r);
    case DIV + I: case MOD + I: return simplify_int_division(op, ty, l, r);
    case DIV + U: case MOD + U: return simplify_unsigned_division(op, ty, l, r);
    }
    ASSERT_AT(0, SIMP_SOURCE, CHECK_KNOWN_OPERATOR);
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Shifts; the count is always an int, checked against the width of the shifted type

[[gnu::noinline]] static Tree *simplify_shift(int op, Type *ty, Tree *l, Tree *r) {
    if (is_int_value(r, 0)) return l;
    int width = 8 * l->type->size;
    bool count_ok = r->op == CNST + I && r->u.v.i >= 0 && r->u.v.i < width;
    int n = r->u.v.i;
    switch (op) {
    case LSH + I:
        if (count_ok && l->op == CNST + I &&
            may_fold(multiply_in_range(l->u.v.i, double(uint32_t(1) << n), INT_LOW, INT_HIGH)))
            return int_result(l->u.v.u << n);
        break;
    case LSH + U:
        if (count_ok && l->op == CNST + U) return unsigned_result(l->u.v.u << n);
        break;
    case RSH + I:
        if (count_ok && l->op == CNST + I) {
            uint32_t v = uint32_t(l->u.v.i >> n);
            // the sign fills the target's width from the top of the shifted value
            if (l->u.v.i < 0) v |= ~uint32_t(0) << (width - n);
            return int_result(v);
        }
        break;
    case RSH + U:
        if (count_ok && l->op == CNST + U) return unsigned_result(l->u.v.u >> n);
        break;
    default:
        ASSERT_AT(0, SIMP_SOURCE, CHECK_KNOWN_OPERATOR);
    }
    return make_tree(op, ty, l, r);
}

// ---------------------------------------------------------------------------------------
// Bitwise operators, always unsigned

[[gnu::noinline]] static Tree *simplify_bitwise(int op, Type *ty, Tree *l, Tree *r) {
    if (op != BAND + U && op != BOR + U && op != BXOR + U) ASSERT_AT(0, SIMP_SOURCE, CHECK_KNOWN_OPERATOR);
    if (l->op == CNST + U && r->op == CNST + U) {
        uint32_t x = l->u.v.u, y = r->u.v.u;
        return unsigned_result(op == BAND + U ? x & y : op == BOR + U ? x | y : x ^ y);
    }
    constant_to_right(&l, &r);
    if (op == BAND + U) {
        if (is_unsigned_value(r, 0xffffffffu)) return l;
        if (is_unsigned_value(r, 0)) return keep_side_effects(l, unsigned_result(0));
    } else if (is_unsigned_value(r, 0)) {
        return l;
    }
    return make_tree(op, ty, l, r);
}

// ---------------------------------------------------------------------------------------
// Comparisons; a folded comparison is the int 1 or 0

static bool compare(int generic, double x, double y) {
    switch (generic) {
    case EQ: return x == y;
    case NE: return x != y;
    case GE: return x >= y;
    case GT: return x > y;
    case LE: return x <= y;
    default: return x < y;
    }
}

static bool compare_unsigned(int generic, uint32_t x, uint32_t y) {
    switch (generic) {
    case EQ: return x == y;
    case NE: return x != y;
    case GE: return x >= y;
    case GT: return x > y;
    case LE: return x <= y;
    default: return x < y;
    }
}

// A bit field compared with 0 is tested in its unit through a mask.
static Tree *field_test(int generic, Tree *field, Tree *zero) {
    Field *f = field->u.field;
    uint32_t mask = ((uint32_t(1) << (f->bit_end - f->lsb)) - 1) << f->lsb;
    return build_equality(generic, build_bitwise(BAND, field->kids[0], unsigned_result(mask)), zero);
}

// u >= 0 and 0 <= u always hold and u < 0 never does; u > 0 is u != 0 and u <= 0 is u == 0.
static Tree *unsigned_zero_comparison(int op, Type *ty, Tree *l, Tree *r) {
    bool zero_right = is_unsigned_value(r, 0), zero_left = is_unsigned_value(l, 0);
    switch (op) {
    case GE + U:
        if (zero_right) break;
        if (zero_left) return make_tree(EQ + I, ty, l, r);
        return nullptr;
    case GT + U:
        if (zero_right) return make_tree(NE + I, ty, l, r);
        if (zero_left) break;
        return nullptr;
    case LE + U:
        if (zero_right) return make_tree(EQ + I, ty, l, r);
        if (zero_left) break;
        return nullptr;
    case LT + U:
        if (zero_right) break;
        if (zero_left) return make_tree(NE + I, ty, l, r);
        return nullptr;
    }
    warning("result of unsigned comparison is constant\n");
    switch (op) {
    case GE + U: return keep_side_effects(l, int_result(1));
    case GT + U: return keep_side_effects(r, int_result(0));
    case LE + U: return keep_side_effects(r, int_result(1));
    default: return keep_side_effects(l, int_result(0));
    }
}

[[gnu::noinline]] Tree *simplify_comparison(int op, Type *ty, Tree *l, Tree *r) {
    int generic = generic_op(op), suffix = op_suffix(op);
    bool equality = generic == EQ || generic == NE;
    if (suffix == F || suffix == D) {
        if (l->op == CNST + suffix && r->op == CNST + suffix)
            return int_result(compare(generic, floating_value(l), floating_value(r)));
        if (equality) constant_to_right(&l, &r);
        return make_tree(op, ty, l, r);
    }
    if (suffix == I) {
        if (l->op == CNST + I && r->op == CNST + I) return int_result(compare(generic, l->u.v.i, r->u.v.i));
        if (!equality) return make_tree(op, ty, l, r);
        constant_to_right(&l, &r);
        if (generic_op(l->op) == FIELD && is_int_value(r, 0)) return field_test(generic, l, r);
        return make_tree(op, ty, l, r);
    }
    if (suffix != U) ASSERT_AT(0, SIMP_SOURCE, CHECK_KNOWN_OPERATOR);
    if (l->op == CNST + U && r->op == CNST + U)
        return int_result(compare_unsigned(generic, l->u.v.u, r->u.v.u));
    if (!equality) {
        Tree *p = unsigned_zero_comparison(op, ty, l, r);
        return p ? p : make_tree(op, ty, l, r);
    }
    constant_to_right(&l, &r);
    if (generic_op(l->op) == FIELD && is_unsigned_value(r, 0)) return field_test(generic, l, r);
    return make_tree(generic + I, ty, l, r);
}

// ---------------------------------------------------------------------------------------
// Logical operators: a constant left operand decides at once

[[gnu::noinline]] static Tree *simplify_logical(int op, Type *ty, Tree *l, Tree *r) {
    if (op != AND + I && op != OR + I) ASSERT_AT(0, SIMP_SOURCE, CHECK_KNOWN_OPERATOR);
    if (l->op == CNST + I) {
        bool known = op == AND + I ? l->u.v.i == 0 : l->u.v.i != 0;
        if (!known) return as_condition(r);
        return op == AND + I ? l : int_result(1);
    }
    return make_tree(generic_op(op), ty, l, r);
}

// Generic operators are multiples of 16; the switch below is on their index, which the
// compiler turns into one table jump. Each family is simplified out of line (noinline), so
// that this dispatch saves no registers and passes its operands straight on.
static constexpr int index_of(int generic) { return generic >> 4; }

Tree *simplify(int op, Type *ty, Tree *l, Tree *r) {
    if (op_suffix(op) == 0) op += type_suffix(ty);
    switch (index_of(generic_op(op))) {
    case index_of(CVC): case index_of(CVD): case index_of(CVF): case index_of(CVI):
    case index_of(CVP): case index_of(CVS): case index_of(CVU):
        return simplify_conversion(op, ty, l);
    case index_of(NEG): case index_of(BCOM): case index_of(NOT):
        return simplify_unary(op, ty, l);
    case index_of(ADD): case index_of(SUB):
        return simplify_additive(op, ty, l, r);
    case index_of(MUL): case index_of(DIV): case index_of(MOD):
        return simplify_multiplicative(op, ty, l, r);
    case index_of(LSH): case index_of(RSH):
        return simplify_shift(op, ty, l, r);
    case index_of(BAND): case index_of(BOR): case index_of(BXOR):
        return simplify_bitwise(op, ty, l, r);
    case index_of(EQ): case index_of(NE): case index_of(GE): case index_of(GT):
    case index_of(LE): case index_of(LT):
        return simplify_comparison(op, ty, l, r);
    case index_of(AND): case index_of(OR):
        return simplify_logical(op, ty, l, r);
    }
    ASSERT_AT(0, SIMP_SOURCE, CHECK_KNOWN_OPERATOR);
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Derived addresses

// base + offset as a symbol of its own: a global's is named by the code generator at once,
// a local's or parameter's when the code list is walked and the base has its frame slot.
Tree *make_derived_address(Symbol *base, int offset, Type *ty) {
    Symbol *p = new_record<Symbol>(&function_arena);
    p->name = intern_number(next_label(1));
    p->sclass = base->sclass;
    p->scope = base->scope;
    p->type = ty;
    p->ref = 1;
    p->defined = 1;
    p->computed = 1;
    p->temporary = base->temporary;
    p->generated = base->generated;
    p->addressed = base->addressed;
    p->referenced = base->referenced;
    int op;
    if (base->scope == GLOBAL || base->sclass == STATIC || base->sclass == EXTERN) {
        if (base->sclass == AUTO) p->sclass = STATIC;
        define_address(p, base, offset);
        op = ADDRG + P;
    } else {
        if (!base->defined) declare_local(base);
        CodeEntry *e = new_code_entry(AddressOf);
        e->u.address.sym = p;
        e->u.address.base = base;
        e->u.address.offset = offset;
        op = base->scope == PARAM ? ADDRF + P : ADDRL + P;
    }
    Tree *address = make_tree(op, ty, nullptr, nullptr);
    address->u.sym = p;
    return address;
}

// ---------------------------------------------------------------------------------------
// The text of a constant's value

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
