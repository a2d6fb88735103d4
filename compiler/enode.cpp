// Operator typing: the builders that check operand types, apply the usual conversions, choose
// each operator's suffix and make the tree through simplify; the conversion routine, promotion
// and balancing, assignment compatibility, conditionals, calls with their argument checks and
// the type-error report. Owns no state; needs the types, the trees, expr and simp.
#include "compiler.h"

static const char *const ENODE_SOURCE = "..\\..\\c\\enode";
static const char *const CONVERT_SOURCE = "..\\..\\c\\expr";

// Line numbers of this module's internal checks.
enum { CHECK_TYPE_ERROR_TEXT = 364, CHECK_CONVERSION_SOURCE = 277 };

// ---------------------------------------------------------------------------------------
// Small predicates on types; all look at the unqualified type

static bool is_arithmetic(Type *ty) {
    int op = unqualified(ty)->op;
    return op >= FLOAT && op <= UNSIGNED;
}

static bool is_integral(Type *ty) {
    int op = unqualified(ty)->op;
    return op >= CHAR && op <= UNSIGNED;
}

static bool is_integral_or_enum(Type *ty) { return is_integral(ty) || unqualified(ty)->op == ENUM; }

static bool is_scalar_or_enum(Type *ty) {
    int op = unqualified(ty)->op;
    return (op >= FLOAT && op <= POINTER) || op == ENUM;
}

static bool is_pointer(Type *ty) { return unqualified(ty)->op == POINTER; }

static bool is_struct_or_union(Type *ty) {
    int op = unqualified(ty)->op;
    return op == STRUCT || op == UNION;
}

static bool is_floating(Type *ty) {
    int op = unqualified(ty)->op;
    return op == FLOAT || op == DOUBLE;
}

static bool is_const(Type *ty) { return ty->op == CONST || ty->op == CONST_VOLATILE; }
static bool is_volatile(Type *ty) { return ty->op == VOLATILE || ty->op == CONST_VOLATILE; }
static bool is_void(Type *ty) { return unqualified(ty)->op == VOID; }

static Type *pointee(Type *ty) { return unqualified(ty)->operand; }

static bool is_address(Tree *p) {
    return p->op == ADDRG + P || p->op == ADDRF + P || p->op == ADDRL + P;
}

static bool is_test(Tree *p) {
    int op = generic_op(p->op);
    return (op >= EQ && op <= NE) || op == AND || op == NOT || op == OR;
}

// Unsigned char and short are told from char and short by the record itself.
static bool is_unsigned_family(Type *ty) {
    Type *u = unqualified(ty);
    return u->op == UNSIGNED || u == unsigned_char_type || u == unsigned_short_type || u->op == POINTER;
}

static bool is_signed_family(Type *ty) {
    Type *u = unqualified(ty);
    if (u == unsigned_char_type || u == unsigned_short_type) return false;
    return u->op == CHAR || u->op == SHORT || u->op == INT || u->op == ENUM;
}

// Fetches, stores, arguments and call results of integers all use I.
static int value_suffix(Type *ty) { return is_integral_or_enum(ty) ? I : type_suffix(ty); }

// make_constant(n, int_type), without its search for the type's suffix
static Tree *int_tree(int n) {
    Tree *p = make_tree(CNST + I, int_type, nullptr, nullptr);
    p->u.v.i = n;
    return p;
}

static Tree *unsigned_tree(unsigned n) {
    Tree *p = make_tree(CNST + U, unsigned_type, nullptr, nullptr);
    p->u.v.u = n;
    return p;
}

static Tree *double_tree(double d) {
    Tree *p = make_tree(CNST + D, double_type, nullptr, nullptr);
    p->u.v.d = d;
    return p;
}

Tree *make_constant(int n, Type *ty) {
    Tree *p;
    if (unqualified(ty)->op == ARRAY) p = make_tree(CNST + P, array_to_pointer(ty), nullptr, nullptr);
    else p = make_tree(CNST + type_suffix(ty), ty, nullptr, nullptr);
    p->u.v.i = n;
    return p;
}

// ---------------------------------------------------------------------------------------
// Promotion, balancing and the type-error report

Type *promote(Type *ty) {
    Type *u = unqualified(ty);
    if (u->op == UNSIGNED || u == long_type) return u;
    if (is_integral_or_enum(u)) return int_type;
    return u;
}

Type *balance(Type *t1, Type *t2) {
    Type *u1 = unqualified(t1), *u2 = unqualified(t2);
    if (u1->op == DOUBLE || u2->op == DOUBLE) return double_type;
    if (u1 == float_type || u2 == float_type) return float_type;
    if (u1->op == UNSIGNED || u2->op == UNSIGNED) return unsigned_type;
    return int_type;
}

struct OperatorText {
    int op;
    const char *text;
};

static const OperatorText operator_texts[] = {
    {ASGN, "="}, {INDIR, "*"}, {NEG, "-"}, {ADD, "+"}, {SUB, "-"}, {LSH, "<<"}, {MOD, "%"},
    {RSH, ">>"}, {BAND, "&"}, {BCOM, "~"}, {BOR, "|"}, {BXOR, "^"}, {DIV, "/"}, {MUL, "*"},
    {EQ, "=="}, {GE, ">="}, {GT, ">"}, {LE, "<="}, {LT, "<"}, {NE, "!="}, {AND, "&&"},
    {NOT, "!"}, {OR, "||"}, {COND, "?:"},
};

void report_type_error(int op, Tree *left, Tree *right) {
    const char *text = nullptr;
    for (const OperatorText &row : operator_texts)
        if (row.op == generic_op(op)) {
            text = row.text;
            break;
        }
    ASSERT_AT(text != nullptr, ENODE_SOURCE, CHECK_TYPE_ERROR_TEXT);
    if (right)
        error("operands of %s have illegal types `%t' and `%t'\n", text, left->type, right->type);
    else
        error("operand of unary %s has illegal type `%t'\n", text, left->type);
}

// ---------------------------------------------------------------------------------------
// Conversions

static Tree *conversion(int op, Type *ty, Tree *p) { return simplify_conversion(op, ty, p); }

// (p >= 2^31) ? (unsigned)(int)(p - 2^31) + 0x80000000 : (int)p
static Tree *double_to_unsigned(Tree *p) {
    Tree *c = double_tree(2147483648.0);
    Tree *test = simplify(GE + D, int_type, p, c);
    Tree *difference = simplify(SUB + D, double_type, p, c);
    Tree *high = build_add(ADD, convert(convert(difference, int_type), unsigned_type), unsigned_tree(0x80000000u));
    return build_conditional(test, high, conversion(CVD + I, int_type, p));
}

// q = (int)p; (q >= 0) ? (double)q : (double)q + 2^32
static Tree *unsigned_to_double(Tree *p) {
    Tree *q = conversion(CVU + I, int_type, p);
    Tree *test = simplify(GE + I, int_type, q, int_tree(0));
    Tree *low = conversion(CVI + D, double_type, q);
    Tree *high = build_add(ADD, conversion(CVI + D, double_type, q), double_tree(4294967296.0));
    return build_conditional(test, low, high);
}

// The member offset of an unnamed struct member of the type dst, or -1.
static int unnamed_member_offset(Type *outer, Type *dst) {
    if (!is_struct_or_union(outer) || !is_struct_or_union(dst)) return -1;
    Field *f = find_member_of_type(unqualified(outer), unqualified(dst));
    return f ? f->offset : -1;
}

// Stage 1 of a conversion: the source becomes int, unsigned or double. Sets *done when the
// result is final. The basic types are told apart by their records; the switch on the
// operator only narrows the search.
static Tree *widen(Tree *p, Type *ty, bool *done) {
    Type *src = unqualified(p->type), *dst = unqualified(ty);
    switch (src->op) {
    case CHAR:
        if (src == char_type || src == signed_char_type) return conversion(CVC + I, int_type, p);
        if (src == unsigned_char_type) return conversion(CVC + U, unsigned_type, p);
        return p;
    case SHORT:
        if (src == short_type) return conversion(CVS + I, int_type, p);
        if (src == unsigned_short_type) return conversion(CVS + U, unsigned_type, p);
        return p;
    case INT:
        return src == long_type ? retype_tree(p, int_type) : p;
    case UNSIGNED:
        return src == unsigned_long_type ? retype_tree(p, unsigned_type) : p;
    case FLOAT:
        return src == float_type ? conversion(CVF + D, double_type, p) : p;
    case DOUBLE:
        return src == long_double_type ? retype_tree(p, double_type) : p;
    }
    if (src->op == POINTER) {
        int offset = dst->op == POINTER ? unnamed_member_offset(src->operand, dst->operand) : -1;
        *done = true;
        if (offset >= 0) return simplify(ADD + P, ty, p, int_tree(offset));
        if (dst->op == POINTER) {
            bool from_function = unqualified(src->operand)->op == FUNCTION;
            bool to_function = unqualified(dst->operand)->op == FUNCTION;
            if (from_function != to_function)
                warning("conversion from `%t' to `%t' is compiler-dependent\n", p->type, dst);
            return retype_tree(p, ty);
        }
        *done = false;
        return conversion(CVP + U, unsigned_type, p);
    }
    if (is_struct_or_union(src)) {
        int offset = unnamed_member_offset(src, dst);
        if (offset >= 0) {
            *done = true;
            Tree *address = simplify(ADD + P, pointer_to(dst), address_of(p), int_tree(offset));
            return rvalue_tree(address);
        }
    }
    return p;
}

// Stage 2: from int (or an enumeration), unsigned or double to the family of the target.
static Tree *change_family(Tree *p, Type *ty) {
    Type *src = unqualified(p->type);
    if (src->op == INT || src->op == ENUM) {
        if (is_floating(ty)) return conversion(CVI + D, double_type, p);
        if (is_unsigned_family(ty)) return conversion(CVI + U, unsigned_type, p);
        return p;
    }
    if (src->op == DOUBLE) {
        if (is_signed_family(ty)) return conversion(CVD + I, int_type, p);
        if (is_unsigned_family(ty)) return double_to_unsigned(p);
        return p;
    }
    if (src->op == UNSIGNED) {
        if (is_signed_family(ty)) return conversion(CVU + I, int_type, p);
        if (is_floating(ty)) return unsigned_to_double(p);
        return p;
    }
    ASSERT_AT(0, CONVERT_SOURCE, CHECK_CONVERSION_SOURCE);
    return p;
}

// Stage 3: narrow to the target.
static Tree *narrow(Tree *p, Type *ty) {
    if (p->type == ty) return p;    // an int, unsigned or double target is reached already
    Type *dst = unqualified(ty);
    if (dst == signed_char_type || dst == char_type || dst == short_type)
        return conversion(CVI + type_suffix(dst), ty, p);
    if (dst == float_type) return conversion(CVD + F, ty, p);
    if (dst == unsigned_char_type || dst == unsigned_short_type || dst->op == POINTER)
        return conversion(CVU + type_suffix(dst), ty, p);
    return retype_tree(p, ty);
}

// The three stages, apart from convert: most conversions find the type already right, and
// that test should not pay for the stages' registers.
[[gnu::noinline]] static Tree *change_type(Tree *p, Type *ty) {
    Type *src = unqualified(p->type);
    if (src == unqualified(ty)) return retype_tree(p, ty);
    // the operands and results of the bitwise operators, and chars as ints, are one
    // conversion each: the stages would come to the same one
    if (src == int_type && ty == unsigned_type) return conversion(CVI + U, unsigned_type, p);
    if (src == unsigned_type && ty == int_type) return conversion(CVU + I, int_type, p);
    if (src == char_type && ty == int_type) return conversion(CVC + I, int_type, p);
    bool done = false;
    p = widen(p, ty, &done);
    if (done) return p;
    p = change_family(p, ty);
    return narrow(p, ty);
}

Tree *convert(Tree *p, Type *ty) {
    p = as_value(p);
    if (p->type == ty) return p;
    return change_type(p, ty);
}

// ---------------------------------------------------------------------------------------
// Assignment compatibility

// Pointers to the same type, or to int and an enumeration, or where one side is void.
static Type *assignable_pointer(Type *xty, Type *yty) {
    Type *tx = xty->operand, *ty2 = yty->operand;
    if (unnamed_member_offset(ty2, tx) >= 0) return xty;
    if (types_equal(tx, ty2, 1)) return yty;
    if (types_equal(unqualified(tx), unqualified(ty2), 1) && (!is_const(ty2) || is_const(tx)) &&
        (!is_volatile(ty2) || is_volatile(tx)))
        return yty;
    if (xty == void_ptr_type || is_void(tx) || yty == void_ptr_type || is_void(ty2)) return xty;
    if ((unqualified(tx) == int_type && unqualified(ty2)->op == ENUM) ||
        (unqualified(ty2) == int_type && unqualified(tx)->op == ENUM)) {
        if (strict_level > 0) warning("assignment between `%t' and `%t' is compiler-dependent\n", xty, yty);
        return xty;
    }
    return nullptr;
}

Type *assignable_type_slow(Type *xty, Tree *e) {
    Type *yty = unqualified(e->type);
    if (yty->size == 0) return nullptr;
    xty = unqualified(xty);
    if (xty->op == ENUM) xty = xty->operand;
    if (is_arithmetic(xty) && is_arithmetic(yty)) return xty;
    if (is_struct_or_union(xty) && xty == yty) return xty;
    if (unnamed_member_offset(yty, xty) >= 0) return xty;
    if (xty->op == POINTER && yty->op == POINTER) return assignable_pointer(xty, yty);
    if (xty->op == POINTER && generic_op(e->op) == CNST && is_integral(yty) && e->u.v.u == 0)
        return xty;
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Assignment

static bool target_is_const(Type *target) {
    if (is_const(target)) return true;
    Type *u = unqualified(target);
    return is_struct_or_union(u) && u->s.sym && u->s.sym->u.tag.has_const;
}

static void check_const_target(Tree *l) {
    Type *target = l->type;
    if (is_pointer(target)) target = pointee(target);
    if (!target_is_const(target)) return;
    if (is_address(l) && !l->u.sym->generated && !l->u.sym->computed)
        error("assignment to const identifier `%s'\n", l->u.sym->name);
    else
        error("assignment to const location\n");
}

// The stored value is cut to the field's width: masked when unsigned, sign-extended by a
// shift pair otherwise.
static Tree *field_value(Field *f, Tree *r) {
    int width = f->bit_end - f->lsb;
    int bits = 8 * f->type->size;
    if (width >= bits) return r;
    if (unqualified(f->type)->op == UNSIGNED)
        return build_bitwise(BAND, r, unsigned_tree((1u << width) - 1));
    int m = bits - width;
    if (r->op == CNST + I) r = int_tree(int(uint32_t(r->u.v.i) << m));
    else r = build_shift(LSH, r, int_tree(m));
    return build_shift(RSH, r, int_tree(m));
}

// A struct-valued call assigned to a named object stores straight into it.
static Tree *struct_assignment(Tree *l, Tree *r, Type *ty) {
    Tree *call = r->kids[0];
    if (generic_op(r->op) == RIGHT && call && call->op == CALL + B && is_address(l)) {
        Tree *destination = call->kids[1];
        if (destination && is_address(destination)) release_temporary(destination->u.sym);
        Symbol *target = l->u.sym;
        Tree *a = identifier_tree(target);
        if (unqualified(target->type)->op != ARRAY) a = address_of(a);
        a = retype_tree(a, l->type);
        Tree *store = make_tree(CALL + B, call->type, call->kids[0], l);
        return rvalue_tree(make_tree(RIGHT, l->type, store, a));
    }
    return make_tree(ASGN + B, ty, l, r);
}

// The generic operator is ASGN for every caller; it is taken for the token table's sake.
Tree *build_assignment(int, Tree *l, Tree *r) {
    r = decay(r);
    Type *ty = assignable_type(l->type, r);
    if (!ty) {
        report_type_error(ASGN, l, r);
        if (is_void(r->type)) r = retype_tree(r, int_type);
        ty = r->type;
    }
    if (generic_op(l->op) != FIELD) l = lvalue_address(l);
    check_const_target(l);
    r = convert(r, ty);
    if (generic_op(l->op) == FIELD) r = field_value(l->u.field, r);
    if (is_struct_or_union(ty)) return struct_assignment(l, r, ty);
    int suffix = unqualified(ty)->op == UNSIGNED ? I : type_suffix(ty);     // there is no ASGNU
    return make_tree(ASGN + suffix, ty, l, r);
}

// Temporaries are never const: the symbol's type and its tag's const mark are set aside
// for the duration of the assignment.
Tree *assign_to_symbol(Symbol *sym, Tree *e) {
    Type *ty = sym->type;
    if (unqualified(ty)->op == ARRAY)
        return make_tree(ASGN + B, ty, identifier_tree(sym), make_tree(INDIR + B, e->type, e, nullptr));
    sym->type = unqualified(ty);
    Symbol *tag = is_struct_or_union(ty) ? sym->type->s.sym : nullptr;
    bool had_const = tag && tag->u.tag.has_const;
    if (tag) tag->u.tag.has_const = 0;
    Tree *p = build_assignment(ASGN, identifier_tree(sym), e);
    if (tag) tag->u.tag.has_const = had_const;
    sym->type = ty;
    return p;
}

// ---------------------------------------------------------------------------------------
// Arithmetic builders

static Tree *ill_typed(int op, Tree *l, Tree *r) {
    report_type_error(op, l, r);
    return make_tree(generic_op(op) + I, int_type, l, r);
}

static int pointee_size(Type *pointer) {
    Type *target = pointee(pointer);
    if (target->size == 0) error("unknown size of type `%t'\n", target);
    return target->size;
}

// simplify for an addition or subtraction, without the dispatch: the suffix is added as
// simplify would add it.
static Tree *additive(int op, Type *ty, Tree *l, Tree *r) {
    return simplify_additive(op_suffix(op) ? op : op + type_suffix(ty), ty, l, r);
}

// An integer added to a pointer is scaled by the pointee's size and becomes the left kid.
static Tree *scaled(Tree *n, int size) {
    n = convert(n, promote(n->type));
    if (size > 1) n = build_multiply(MUL, int_tree(size), n);
    return n;
}

Tree *build_add(int op, Tree *l, Tree *r) {
    if (is_arithmetic(l->type) && is_arithmetic(r->type)) {
        Type *ty = balance(l->type, r->type);
        return additive(op, ty, convert(l, ty), convert(r, ty));
    }
    if (is_pointer(l->type) && is_integral(r->type)) {
        Tree *swap = l;
        l = r;
        r = swap;
        op = ADD;
    }
    if (is_pointer(r->type) && is_integral(l->type)) {
        int n = pointee_size(r->type);
        return additive(ADD + P, r->type, scaled(l, n), r);
    }
    return ill_typed(op, l, r);
}

// Pointers to compatible types: pointer levels are stripped while both point to pointers.
static bool compatible_pointers(Type *t1, Type *t2) {
    if (!is_pointer(t1) || !is_pointer(t2)) return false;
    t1 = pointee(t1);
    t2 = pointee(t2);
    while (is_pointer(t1) && is_pointer(t2)) {
        t1 = pointee(t1);
        t2 = pointee(t2);
    }
    return types_equal(t1, t2, 0);
}

Tree *build_subtract(int op, Tree *l, Tree *r) {
    if (is_arithmetic(l->type) && is_arithmetic(r->type)) {
        Type *ty = balance(l->type, r->type);
        return additive(op, ty, convert(l, ty), convert(r, ty));
    }
    if (is_pointer(l->type) && is_integral(r->type)) {
        int n = pointee_size(l->type);
        return additive(SUB + P, l->type, l, scaled(r, n));
    }
    if (compatible_pointers(l->type, r->type)) {
        int n = pointee_size(l->type);
        Tree *bytes = simplify(SUB + U, unsigned_type, convert(l, unsigned_type), convert(r, unsigned_type));
        return simplify(DIV + I, int_type, convert(bytes, int_type), int_tree(n));
    }
    return ill_typed(op, l, r);
}

Tree *build_multiply(int op, Tree *l, Tree *r) {
    if (is_arithmetic(l->type) && is_arithmetic(r->type)) {
        Type *ty = balance(l->type, r->type);
        return simplify(op, ty, convert(l, ty), convert(r, ty));
    }
    return ill_typed(op, l, r);
}

// And, or and exclusive or are computed in unsigned and converted back.
Tree *build_bitwise(int op, Tree *l, Tree *r) {
    if (is_integral(l->type) && is_integral(r->type)) {
        Type *ty = balance(l->type, r->type);
        l = convert(l, ty);
        r = convert(r, ty);
        if (op == MOD) return simplify(MOD, ty, l, r);
        Tree *p = simplify(op, unsigned_type, convert(l, unsigned_type), convert(r, unsigned_type));
        return convert(p, ty);
    }
    report_type_error(op, l, r);
    if (op == MOD) return make_tree(MOD + I, int_type, l, r);
    return convert(make_tree(op + U, unsigned_type, l, r), int_type);
}

Tree *build_shift(int op, Tree *l, Tree *r) {
    if (is_integral(l->type) && is_integral(r->type)) {
        Type *ty = promote(l->type);
        return simplify(op, ty, convert(l, ty), convert(r, int_type));
    }
    return ill_typed(op, l, r);
}

// ---------------------------------------------------------------------------------------
// Comparisons and logical operators; their trees carry the operands' suffix, type int

Tree *build_relational(int op, Tree *l, Tree *r) {
    Type *ty;
    if (is_arithmetic(l->type) && is_arithmetic(r->type)) {
        ty = balance(l->type, r->type);
        l = convert(l, ty);
        r = convert(r, ty);
    } else if (compatible_pointers(l->type, r->type)) {
        l = convert(l, unsigned_type);
        r = convert(r, unsigned_type);
        ty = unsigned_type;
    } else {
        report_type_error(op, l, r);
        ty = unsigned_type;
    }
    return simplify_comparison(op + type_suffix(ty), int_type, l, r);
}

static bool is_void_pointer(Type *ty) {
    return unqualified(ty) == void_ptr_type || (is_pointer(ty) && is_void(pointee(ty)));
}

static bool is_object_pointer(Type *ty) {
    return is_pointer(ty) && unqualified(pointee(ty))->op != FUNCTION;
}

Tree *build_equality(int op, Tree *l, Tree *r) {
    if (is_integral(l->type) && is_pointer(r->type)) {
        Tree *swap = l;
        l = r;
        r = swap;
    }
    if (is_pointer(l->type) && is_integral(r->type)) {
        l = convert(l, unsigned_type);
        r = convert(r, unsigned_type);
        if (!(r->op == CNST + U && r->u.v.u == 0))
            error("operands of %s have incompatible types\n", op == EQ ? "==" : "!=");
        return simplify_comparison(op + U, int_type, l, r);
    }
    if ((is_object_pointer(l->type) && is_void_pointer(r->type)) ||
        (is_void_pointer(l->type) && is_object_pointer(r->type)))
        return simplify_comparison(op + U, int_type, convert(l, unsigned_type), convert(r, unsigned_type));
    return build_relational(op, l, r);
}

Tree *build_logical(int op, Tree *l, Tree *r) {
    if (!is_scalar_or_enum(l->type) || !is_scalar_or_enum(r->type)) report_type_error(op, l, r);
    return simplify(op, int_type, as_condition(l), as_condition(r));
}

// ---------------------------------------------------------------------------------------
// Conditional expressions

// Qualifiers of either pointee carry over to the pointee of the result.
static Type *merged_pointer(Type *lt, Type *rt) {
    Type *tx = pointee(lt), *ty2 = pointee(rt);
    Type *target;
    if (is_void(tx) || is_void(ty2)) target = void_type;
    else if (types_equal(unqualified(tx), unqualified(ty2), 1)) target = unqualified(tx);
    else return nullptr;
    if (is_const(tx) || is_const(ty2)) target = qualify(CONST, target);
    if (is_volatile(tx) || is_volatile(ty2)) target = qualify(VOLATILE, target);
    return pointer_to(target);
}

static Type *conditional_type(Tree **l, Tree **r) {
    Type *lt = (*l)->type, *rt = (*r)->type;
    if (is_arithmetic(lt) && is_arithmetic(rt)) {
        Type *ty = balance(lt, rt);
        *l = convert(*l, ty);
        *r = convert(*r, ty);
        return ty;
    }
    if (types_equal(lt, rt, 1)) return unqualified(lt);
    if (is_pointer(lt) && is_integral(rt) && assignable_type(lt, *r)) return unqualified(lt);
    if (is_pointer(rt) && is_integral(lt) && assignable_type(rt, *l)) return unqualified(rt);
    if (is_pointer(lt) && is_pointer(rt)) return merged_pointer(lt, rt);
    return nullptr;
}

// A constant test chooses its arm at once.
static Tree *constant_choice(Tree *e, Tree *l, Tree *r, Type *ty) {
    Tree *chosen;
    if (e->op == CNST + F || e->op == CNST + D)
        chosen = convert(e, double_type)->u.v.d != 0.0 ? l : r;
    else
        chosen = convert(e, unsigned_type)->u.v.u != 0 ? l : r;
    return retype_tree(chosen, ty);
}

Tree *build_conditional(Tree *e, Tree *l, Tree *r) {
    Type *ty = conditional_type(&l, &r);
    bool typed = ty != nullptr;
    if (!typed) {
        report_type_error(COND, l, r);
        ty = int_type;
    }
    // a constant test of a type without a value (void) is left to as_condition to report
    if (generic_op(e->op) == CNST && is_scalar_or_enum(e->type)) return constant_choice(e, l, r, ty);
    Symbol *temporary = nullptr;
    if (typed && !is_void(ty) && ty->size > 0) {
        temporary = make_temporary(REGISTER, ty);
        l = side_effects_only(assign_to_symbol(temporary, l));
        // e ? x : 0: the test's own value is the result when it is 0
        bool zero_else = r->op == CNST + I && r->u.v.i == 0;
        if (!is_test(e) && generic_op(e->op) != RIGHT && zero_else && assignable_type(e->type, r)) {
            e = assign_to_symbol(temporary, convert(e, ty));
            r = nullptr;
        } else {
            r = side_effects_only(assign_to_symbol(temporary, r));
        }
    }
    Tree *p = make_tree(COND, ty, as_condition(e), make_tree(RIGHT, ty, l, r));
    p->u.sym = temporary;
    return p;
}

// ---------------------------------------------------------------------------------------
// Calls

// The declared parameters of a function type: a sole void stands for none and a trailing
// void for the ellipsis. Sets *count.
static Type **declared_parameters(Type *fty, int *count) {
    Type **proto = unqualified(fty)->s.proto;
    int n = 0;
    if (proto) while (proto[n]) n++;
    if (n > 0 && proto[n - 1] == void_type) n--;
    *count = n;
    return proto;
}

static Tree *prototyped_argument(Tree *q, Type *parameter, int n, Tree *f) {
    q = as_value(q);
    Type *ty = assignable_type(parameter, q);
    if (ty) {
        q = convert(q, ty);
        if (is_integral_or_enum(q->type) && q->type->size != int_type->size) q = convert(q, promote(q->type));
    } else {
        error("type error in argument %d to %s; found `%t' expected `%t'\n", n + 1, function_name_text(f),
              q->type, parameter);
    }
    return q;
}

// Without a parameter type an argument gets the default promotions.
static Tree *promoted_argument(Tree *q, int n, Tree *f) {
    q = as_value(q);
    if (unqualified(q->type) == float_type) q = convert(q, double_type);
    else if (is_integral_or_enum(q->type) && q->type->size != int_type->size) q = convert(q, promote(q->type));
    if (unqualified(q->type)->op == ARRAY || q->type->size == 0)
        error("type error in argument %d to %s; `%t' is illegal\n", n + 1, function_name_text(f), q->type);
    return q;
}

// Arguments that hold calls are hoisted: the RIGHT chain evaluates them, in argument order,
// before any argument of this call is pushed. The ARG chain runs from the last argument.
Tree *build_call(Tree *f, Type *fty, SourcePos) {
    int count;
    Type **proto = declared_parameters(fty, &count);
    bool variadic = is_variadic(fty);
    Tree *hoisted = contains_call(f) ? f : nullptr;
    Tree *args = nullptr;
    int n = 0;
    if (t != ')')
        for (;;) {
            Tree *q = decay(parse_assignment(0));
            if (n < count) {
                q = prototyped_argument(q, proto[n], n, f);
            } else {
                if (proto && !variadic) error("too many arguments to %s\n", function_name_text(f));
                q = promoted_argument(q, n, f);
            }
            if (contains_call(q)) hoisted = make_tree(RIGHT, void_type, hoisted, q);
            args = make_tree(ARG + value_suffix(q->type), q->type, q, args);
            if (++n == 32 && strict_level > 1)
                warning("more than 31 arguments in a call to %s\n", function_name_text(f));
            if (t != ',') break;
            t = next_token();
        }
    expect(')');
    if (n < count) error("insufficient number of arguments to %s\n", function_name_text(f));
    if (hoisted) args = make_tree(RIGHT, void_type, hoisted, args);
    // call hooks of the instrumentation would see the position and the function here
    return make_call(f, return_type(fty), args);
}

Tree *make_call(Tree *f, Type *ty, Tree *args) {
    if (args) f = make_tree(RIGHT, f->type, args, f);
    if (is_struct_or_union(ty)) {
        Symbol *temporary = make_temporary(AUTO, unqualified(ty));
        if (ty->size == 0) error("illegal use of incomplete type `%t'\n", ty);
        Tree *call = make_tree(CALL + B, ty, f, lvalue_address(identifier_tree(temporary)));
        return make_tree(RIGHT, ty, call, identifier_tree(temporary));
    }
    Type *call_type = ty;
    if (unqualified(ty)->op == ENUM) call_type = unqualified(ty)->operand;
    else if (is_pointer(ty)) call_type = unsigned_type;
    Tree *p = make_tree(CALL + value_suffix(call_type), call_type, f, nullptr);
    if (is_pointer(ty)) p = convert(p, ty);
    return p;
}
