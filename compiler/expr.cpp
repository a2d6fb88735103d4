// Expression parsing: the recursive-descent grammar of C expressions over the current token,
// with the small conversions between designators and values that every operator needs
// (decay, fetch, address, value, condition), identifiers and their implicit declarations,
// casts and sizeof. The typing of operators is left to the builders of enode, folding to simp.
// Owns constant_required; needs the tokenizer, the symbol tables, the types and the trees.
#include "compiler.h"

static const char *const EXPR_SOURCE = "..\\..\\c\\expr";

// Line numbers of this module's internal checks.
enum {
    CHECK_ADDRESS_WALK = 30, CHECK_SEQUENCE = 867, CHECK_RIGHT_KIDS = 876, CHECK_RIGHTMOST = 879
};

int constant_required;      // non-zero while parsing where a constant is required

typedef Tree *(*Builder)(int, Tree *, Tree *);

// The binary operators: precedence, generic operator and builder of each token.
struct OperatorRow {
    int token;
    int precedence;
    int op;
    Builder builder;
};

static constexpr OperatorRow operator_rows[] = {
    {',', 1, 0, nullptr},
    {'=', 2, ASGN, build_assignment},
    {OROR, 4, OR, build_logical},
    {ANDAND, 5, AND, build_logical},
    {'|', 6, BOR, build_bitwise},
    {'^', 7, BXOR, build_bitwise},
    {'&', 8, BAND, build_bitwise},
    {EQL, 9, EQ, build_equality},
    {NEQ, 9, NE, build_equality},
    {'<', 10, LT, build_relational},
    {'>', 10, GT, build_relational},
    {LEQ, 10, LE, build_relational},
    {GEQ, 10, GE, build_relational},
    {LSHIFT, 11, LSH, build_shift},
    {RSHIFT, 11, RSH, build_shift},
    {'+', 12, ADD, build_add},
    {'-', 12, SUB, build_subtract},
    {'*', 13, MUL, build_multiply},
    {'/', 13, DIV, build_multiply},
    {'%', 13, MOD, build_bitwise},
    {INCR, 0, ADD, build_add},
    {DECR, 0, SUB, build_subtract},
    {'~', 0, BCOM, nullptr},
};

// The rows by token code, built when the compiler is built: every operand of an expression
// asks for the precedence of the token after it.
struct OperatorIndex {
    signed char row[128];       // index into operator_rows, or -1
};

static constexpr OperatorIndex build_operator_index() {
    OperatorIndex index{};
    for (int code = 0; code < 128; code++) index.row[code] = -1;
    for (unsigned i = 0; i < sizeof operator_rows / sizeof operator_rows[0]; i++)
        index.row[operator_rows[i].token] = static_cast<signed char>(i);
    return index;
}

static constexpr OperatorIndex operator_index = build_operator_index();

static const OperatorRow *operator_row(int token_code) {
    int i = operator_index.row[token_code & 127];
    return i < 0 ? nullptr : &operator_rows[i];
}

// The precedence of every token code, 0 for tokens that are no binary operator: asked
// after every operand, so it is one look, not a search of the rows.
struct PrecedenceIndex {
    signed char level[128];
};

static constexpr PrecedenceIndex build_precedence_index() {
    PrecedenceIndex index{};
    for (const OperatorRow &row : operator_rows) index.level[row.token] = static_cast<signed char>(row.precedence);
    return index;
}

static constexpr PrecedenceIndex precedence_index = build_precedence_index();

static int precedence(int token_code) { return precedence_index.level[token_code & 127]; }

// Recovery points: statement keywords, expression starters and, for full expressions, "}".
static const char expression_stops[] = {IF, ID, '}', 0};
static const char assignment_stops[] = {IF, ID, 0};

static Tree *parse_conditional();
static Tree *parse_binary(int k);
static Tree *parse_unary();
static Tree *parse_postfix(Tree *p);
static Tree *parse_primary();

// ---------------------------------------------------------------------------------------
// Small predicates on types

static bool is_arithmetic(Type *ty) {
    int op = unqualified(ty)->op;
    return op >= FLOAT && op <= UNSIGNED;
}

static bool is_integral(Type *ty) {
    int op = unqualified(ty)->op;
    return op >= CHAR && op <= UNSIGNED;
}

static bool is_pointer(Type *ty) { return unqualified(ty)->op == POINTER; }

static bool is_struct_or_union(Type *ty) {
    int op = unqualified(ty)->op;
    return op == STRUCT || op == UNION;
}

static bool is_const(Type *ty) { return ty->op == CONST || ty->op == CONST_VOLATILE; }
static bool is_volatile(Type *ty) { return ty->op == VOLATILE || ty->op == CONST_VOLATILE; }

static bool is_address(Tree *p) {
    return p->op == ADDRG + P || p->op == ADDRF + P || p->op == ADDRL + P;
}

// Sets of generic operators as bits: 16 x generic is at most FIELD, so 64 bits hold them.
static constexpr uint64_t op_bit(int generic) { return uint64_t(1) << (generic >> 4); }
static bool in_op_set(uint64_t set, Tree *p) { return set >> ((p->op >> 4) & 63) & 1; }

// Comparisons and the logical operators are already tests; their value needs a conditional.
static constexpr uint64_t TEST_OPS = op_bit(EQ) | op_bit(GE) | op_bit(GT) | op_bit(LE) | op_bit(LT) |
                                     op_bit(NE) | op_bit(AND) | op_bit(NOT) | op_bit(OR);

static bool is_test(Tree *p) { return in_op_set(TEST_OPS, p); }

static bool begins_type_name(int token_code) {
    return token_kind(token_code) == CHAR || (token_code == ID && tsym && tsym->sclass == TYPEDEF);
}

// make_constant(n, int_type), without its search for the type's suffix
static Tree *int_tree(int n) {
    Tree *p = make_tree(CNST + I, int_type, nullptr, nullptr);
    p->u.v.i = n;
    return p;
}

// ---------------------------------------------------------------------------------------
// Entry points

[[gnu::noinline]] static Tree *comma_operands(Tree *p) {
    while (t == ',') {
        t = next_token();
        Tree *q = decay(parse_assignment(0));
        // a constant left operand is kept: the DAG builder drops it
        if (generic_op(p->op) != CNST) p = side_effects_only(as_value(p));
        p = make_tree(RIGHT, q->type, p, q);
    }
    return p;
}

// expression = assignment-expression { "," assignment-expression }
// Most expressions have no ",": the test comes before the loop and its registers.
Tree *parse_expression(int tok) {
    Tree *p = parse_assignment(0);
    if (t == ',') p = comma_operands(p);
    if (tok) expect_or_skip(tok, expression_stops);
    return p;
}

// The binary level does not take an operator followed at once by "=": that is a compound
// assignment, whose two tokens arrive here.
static bool is_compound_operator(int token_code) {
    int k = precedence(token_code);
    return (k >= 6 && k <= 8) || (k >= 11 && k <= 13);
}

// assignment-expression = conditional-expression [ assignment-operator assignment-expression ]
static bool is_assignment_operator(int token_code) {
    return token_code == '=' || is_compound_operator(token_code);
}

[[gnu::noinline]] static Tree *assignment_operators(Tree *p) {
    while (is_assignment_operator(t)) {
        int op_token = t;
        t = next_token();
        if (op_token == '=') {
            p = build_assignment(ASGN, p, as_value(parse_assignment(0)));
        } else {
            expect('=');
            p = increment(op_token, p, parse_assignment(0));
        }
    }
    return p;
}

// Most expressions assign nothing: the test comes before the loop and its registers.
Tree *parse_assignment(int tok) {
    Tree *p = parse_conditional();
    if (is_assignment_operator(t)) p = assignment_operators(p);
    if (tok) expect_or_skip(tok, assignment_stops);
    return p;
}

Tree *parse_constant_expression(int tok) {
    constant_required++;
    Tree *p = parse_assignment(tok);
    constant_required--;
    return p;
}

int parse_integer_constant(int tok, int default_value) {
    Tree *p = parse_constant_expression(tok);
    constant_required++;
    if (generic_op(p->op) == CNST && is_integral(p->type)) p = convert(p, int_type);
    constant_required--;
    if (generic_op(p->op) == CNST && is_integral(p->type)) return p->u.v.i;
    error("integer expression must be constant\n");
    return default_value;
}

Tree *parse_statement_expression(int tok) { return side_effects_only(parse_expression(tok)); }

static void warn_function_test(Tree *p) {
    if (strict_level > 1 && unqualified(p->type)->op == FUNCTION)
        warning("%s used in a conditional expression\n", function_name_text(p));
}

Tree *parse_test(int tok) {
    Tree *p = parse_expression(tok);
    warn_function_test(p);
    return as_condition(p);
}

// ---------------------------------------------------------------------------------------
// Conditional and binary levels

[[gnu::noinline]] static Tree *conditional_arms(Tree *p);

// conditional-expression = logical-or-expression [ "?" expression ":" conditional-expression ]
// Most expressions have no "?": the test comes before the arms and their registers.
static Tree *parse_conditional() {
    Tree *p = parse_binary(4);
    return t == '?' ? conditional_arms(p) : p;
}

static Tree *conditional_arms(Tree *p) {
    warn_function_test(p);
    p = decay(p);
    t = next_token();
    Tree *middle = decay(parse_expression(':'));
    Tree *last = decay(parse_conditional());
    // point hooks of the instrumentation would prefix each arm here
    return build_conditional(p, middle, last);
}

// Whether the current token is a binary operator of precedence k or more, and not the
// first of a compound assignment's two tokens.
static bool takes_operator(int k) { return precedence(t) >= k && *cp != '='; }

// A right operand takes every operator above its own level (and "&&" or "||" at it), so
// the token after it is never above the level just taken: one loop serves all levels.
[[gnu::noinline]] static Tree *binary_operators(Tree *p, int k) {
    while (takes_operator(k)) {
        const OperatorRow *row = operator_row(t);
        int lev = row->precedence;
        t = next_token();
        Tree *l = decay(p);
        // point hooks of the instrumentation would prefix the right operand of && and ||
        Tree *r = decay(parse_binary(lev > 5 ? lev + 1 : lev));
        p = row->builder(row->op, l, r);
    }
    return p;
}

// binary-expression(k) = unary-expression { operator-of-precedence-k-or-more binary-expression }
// "&&" and "||" group to the right, every other operator to the left. Most operands stand
// alone: the test comes before the loop and its registers.
static Tree *parse_binary(int k) {
    Tree *p = parse_unary();
    return takes_operator(k) ? binary_operators(p, k) : p;
}

// ---------------------------------------------------------------------------------------
// Unary level

// The instrumentation's test before a fetch through p: a call of the report routine with the
// source line when p is null.
static Tree *null_check(Tree *p) {
    if (!null_check_symbol || constant_required) return p;
    Tree *line = make_tree(ARG + I, int_type, int_tree(current_pos.y), nullptr);
    Tree *f = decay(identifier_tree(null_check_symbol));
    Tree *call = make_call(f, void_type, line);
    Tree *test = simplify(NOT, int_type, as_condition(p), nullptr);
    Tree *check = make_tree(COND, void_type, test, make_tree(RIGHT, void_type, call, nullptr));
    return make_tree(RIGHT, p->type, check, p);
}

static Tree *parse_indirection() {
    Tree *p = decay(parse_unary());
    if (is_pointer(p->type)) {
        Type *pointee = unqualified(unqualified(p->type)->operand);
        if (pointee->op == FUNCTION || pointee->op == ARRAY)
            return retype_tree(p, unqualified(p->type)->operand);
    }
    return rvalue_tree(null_check(p));
}

static Tree *parse_address() {
    Tree *p = parse_unary();
    int op = unqualified(p->type)->op;
    if (op == ARRAY || op == FUNCTION) p = retype_tree(p, pointer_to(p->type));
    else p = lvalue_address(p);
    if (is_address(p)) {
        if (p->u.sym->sclass == REGISTER)
            error("invalid operand of unary &; `%s' is declared register\n", p->u.sym->name);
        else
            p->u.sym->addressed = 1;
    }
    return p;
}

static Tree *parse_unary_plus() {
    Tree *p = decay(parse_unary());
    if (is_arithmetic(p->type)) return convert(p, promote(p->type));
    report_type_error(ADD, p, nullptr);
    return p;
}

static Tree *parse_negation() {
    Tree *p = decay(parse_unary());
    if (!is_arithmetic(p->type)) {
        report_type_error(SUB, p, nullptr);
        return p;
    }
    p = convert(p, promote(p->type));
    if (unqualified(p->type)->op == UNSIGNED) {
        warning("unsigned operand of unary -\n");
        Tree *negated = simplify(NEG + I, int_type, convert(p, int_type), nullptr);
        return convert(negated, p->type);
    }
    return simplify(NEG, p->type, p, nullptr);
}

static Tree *parse_complement() {
    Tree *p = decay(parse_unary());
    if (!is_integral(p->type)) {
        report_type_error(BCOM, p, nullptr);
        return p;
    }
    p = convert(p, promote(p->type));
    return simplify(BCOM, p->type, p, nullptr);
}

static Tree *parse_not() {
    Tree *p = decay(parse_unary());
    int op = unqualified(p->type)->op;
    if ((op >= FLOAT && op <= POINTER) || op == ENUM)
        return simplify(NOT, int_type, as_condition(p), nullptr);
    report_type_error(NOT, p, nullptr);
    return p;
}

// An enumeration cast is a cast to its integer type, with the same qualifiers.
static Type *cast_type() {
    Type *ty = parse_type_name();
    Type *u = unqualified(ty);
    if (u->op == ENUM) ty = is_qualified(ty) ? qualify(ty->op, u->operand) : u->operand;
    return ty;
}

// constructor = "(" struct-or-union-type-name ")" "{" initializer-list "}"
static Tree *parse_constructor(Type *ty) {
    Symbol *temporary = make_temporary(AUTO, unqualified(ty));
    if (strict_level > 1) warning("non-ANSI constructor for `%t'\n", ty);
    Tree *fill = initialize_temporary(ty, temporary);
    return make_tree(RIGHT, ty, fill, identifier_tree(temporary));
}

static bool cast_allowed(Tree *e, Type *ty) {
    Type *src = unqualified(e->type), *dst = unqualified(ty);
    if ((is_arithmetic(src) || src->op == ENUM) && is_arithmetic(dst)) return true;
    if (dst->op == POINTER && (src->op == POINTER || is_integral(src) || src->op == ENUM)) return true;
    if (is_integral(dst) && src->op == POINTER) {
        if (strict_level > 0 && src->size > dst->size)
            warning("conversion from `%t' to `%t' is compiler-dependent\n", e->type, ty);
        return true;
    }
    return false;
}

// cast-expression = "(" type-name ")" unary-expression; a cast is never an lvalue
static Tree *parse_cast() {
    Type *ty = cast_type();
    expect(')');
    if (is_struct_or_union(ty) && t == '{') return parse_constructor(ty);
    Tree *e = decay(parse_unary());
    if (unqualified(ty)->op == VOID) {
    } else if (cast_allowed(e, ty)) {
        e = convert(e, unqualified(ty));
    } else {
        error("cast from `%t' to `%t' is illegal\n", e->type, ty);
        ty = int_type;
    }
    // a constant keeps its own type: no constant of type void exists
    if (generic_op(e->op) == CNST && unqualified(ty)->op == VOID) return make_tree(RIGHT, ty, e, nullptr);
    Tree *p = retype_tree(e, ty);
    if (generic_op(p->op) == INDIR) p = make_tree(RIGHT, unqualified(ty), nullptr, p);
    return p;
}

// sizeof-expression = "sizeof" ( "(" type-name ")" | unary-expression )
static Tree *parse_sizeof() {
    t = next_token();
    Type *ty = nullptr;
    Tree *p = nullptr;
    if (t == '(') {
        t = next_token();
        if (begins_type_name(t)) {
            ty = parse_type_name();
            expect(')');
        } else if (t == SCON) {     // the string's type alone; no string object is made
            ty = tsym->type;
            t = next_token();
            expect(')');
        } else {
            p = parse_postfix(parse_expression(')'));
        }
    } else if (t == SCON) {
        ty = tsym->type;
        t = next_token();
    } else {
        p = parse_unary();
    }
    if (p) ty = p->type;
    if (unqualified(ty)->op == FUNCTION || ty->size == 0)
        error("invalid type argument `%t' to `sizeof'\n", ty);
    else if (p && generic_op(p->op) == FIELD)
        error("`sizeof' applied to a bit field\n");
    return make_constant(ty->size, unsigned_type);
}

// unary-expression = postfix-expression | unary-operator unary-expression | "sizeof" ...
//                  | "(" type-name ")" unary-expression
static Tree *parse_unary() {
    switch (t) {
    case '*': t = next_token(); return parse_indirection();
    case '&': t = next_token(); return parse_address();
    case '+': t = next_token(); return parse_unary_plus();
    case '-': t = next_token(); return parse_negation();
    case '~': t = next_token(); return parse_complement();
    case '!': t = next_token(); return parse_not();
    case INCR: case DECR: {
        int op_token = t;
        t = next_token();
        return increment(op_token, decay(parse_unary()), int_tree(1));
    }
    case SIZEOF: return parse_sizeof();
    case '(':
        t = next_token();
        if (begins_type_name(t)) return parse_cast();
        return parse_postfix(parse_expression(')'));
    }
    return parse_postfix(parse_primary());
}

// ---------------------------------------------------------------------------------------
// Postfix level

// The old value is fetched first, then the store is done, and the old value is the result.
static Tree *post_increment(int op_token, Tree *p) {
    Tree *store = side_effects_only(increment(op_token, p, int_tree(1)));
    return make_tree(RIGHT, p->type, make_tree(RIGHT, p->type, p, store), p);
}

static Tree *subscript(Tree *p) {
    Tree *q = parse_expression(']');
    if (null_check_symbol) {
        if (is_pointer(p->type)) p = null_check(p);
        else if (is_pointer(q->type)) q = null_check(q);
    }
    Tree *sum = build_add(ADD, decay(p), decay(q));
    if (is_pointer(sum->type) && unqualified(unqualified(sum->type)->operand)->op == ARRAY)
        return retype_tree(sum, unqualified(sum->type)->operand);
    return rvalue_tree(sum);
}

static Tree *call(Tree *p) {
    SourcePos position = current_pos;
    t = next_token();
    p = decay(p);
    Type *fty;
    if (is_pointer(p->type) && unqualified(unqualified(p->type)->operand)->op == FUNCTION) {
        fty = unqualified(unqualified(p->type)->operand);
    } else {
        error("found `%t' expected a function\n", p->type);
        fty = function_returning(void_type, nullptr);
        p = retype_tree(p, pointer_to(fty));    // a call's address is always a function pointer
    }
    return build_call(p, fty, position);
}

// A member of a struct-valued temporary (a call's result, a conditional) keeps the temporary
// in the RIGHT tree's symbol, so decay and address_of leave it alone.
static Tree *dot(Tree *p) {
    t = next_token();
    if (t != ID) {
        error("field name expected\n");
        return p;
    }
    if (is_struct_or_union(p->type)) {
        Tree *a = address_of(p);
        p = member_access(a, token);
        Tree *base = rightmost_kid(a);
        if (is_address(base) && base->u.sym->temporary) {
            p = make_tree(RIGHT, p->type, p, nullptr);
            p->u.sym = base->u.sym;
        }
    } else {
        error("left operand of . has incompatible type `%t'\n", p->type);
    }
    t = next_token();
    return p;
}

static Tree *arrow(Tree *p) {
    p = decay(p);
    t = next_token();
    if (t != ID) {
        error("field name expected\n");
        return p;
    }
    if (is_pointer(p->type) && is_struct_or_union(unqualified(p->type)->operand)) {
        p = member_access(null_check(p), token);
    } else {
        error("left operand of -> has incompatible type `%t'\n", p->type);
    }
    t = next_token();
    return p;
}

// postfix-expression = primary-expression { "[" expression "]" | "(" arguments ")"
//                      | "." identifier | "->" identifier | "++" | "--" }
[[gnu::noinline]] static Tree *postfix_operators(Tree *p) {
    for (;;) switch (t) {
        case INCR: case DECR: {
            int op_token = t;
            t = next_token();
            p = post_increment(op_token, p);
            break;
        }
        case '[': t = next_token(); p = subscript(p); break;
        case '(': p = call(p); break;
        case '.': p = dot(p); break;
        case DEREF: p = arrow(p); break;
        default: return p;
        }
}

// The tokens that begin a postfix operator, as bits above INCR, the lowest of them.
static constexpr uint64_t postfix_bit(int token_code) { return uint64_t(1) << (token_code - INCR); }
static constexpr uint64_t POSTFIX_TOKENS = postfix_bit(INCR) | postfix_bit(DECR) | postfix_bit('[') |
                                           postfix_bit('(') | postfix_bit('.') | postfix_bit(DEREF);

// Most operands have no postfix operator: the test comes before the loop and its registers.
static Tree *parse_postfix(Tree *p) {
    unsigned above = unsigned(t - INCR);
    if (above >= 64 || !(POSTFIX_TOKENS >> above & 1)) return p;
    return postfix_operators(p);
}

// ---------------------------------------------------------------------------------------
// Primary level

// An undeclared function name declares an extern function returning int; an undeclared
// variable is reported once and becomes an int.
static Tree *implicit_declaration(const char *name) {
    Symbol *p = install(name, &identifiers, level <= PARAM);
    p->decl_pos = current_pos;
    t = next_token();
    if (t == '(') {
        p->sclass = EXTERN;
        p->type = function_returning(int_type, nullptr);
        if (strict_level > 0) warning("missing prototype\n");
        define_symbol(p);
        if (Symbol *q = lookup(name, externals)) {
            p->defined = q->defined;
            p->temporary = q->temporary;
            p->generated = q->generated;
            p->computed = q->computed;
            p->addressed = q->addressed;
            p->referenced = q->referenced;
        } else {
            Symbol *e = install(name, &externals, 1);
            e->decl_pos = p->decl_pos;
            e->type = p->type;
            e->sclass = EXTERN;
        }
    } else {
        error("undeclared identifier `%s'\n", name);
        p->sclass = AUTO;
        p->type = int_type;
        if (p->scope == GLOBAL) define_symbol(p);
        else declare_local(p);
    }
    if (cross_reference) record_use(p, &p->decl_pos);
    return identifier_tree(p);
}

static Tree *identifier() {
    Symbol *p = tsym;
    if (!p) return implicit_declaration(token);
    if (cross_reference) record_use(p, &current_pos);
    Tree *result;
    if (p->sclass == ENUM) {
        result = int_tree(p->u.enum_value);
    } else {
        if (p->sclass == TYPEDEF) error("illegal use of type name `%s'\n", p->name);
        result = identifier_tree(p);
    }
    t = next_token();
    return result;
}

// Equal string literals share one static object: the constant symbol keeps it.
static Tree *string_literal() {
    Type *ty = tsym->type;
    ConstValue v = {};
    v.p = intern_text(static_cast<const char *>(tsym->u.c.value.p), ty->size - 1);
    Symbol *c = constant(ty, v);
    if (!c->u.c.memory_copy) c->u.c.memory_copy = new_generated_symbol(STATIC, ty, GLOBAL);
    t = next_token();
    return identifier_tree(c->u.c.memory_copy);
}

// primary-expression = identifier | constant | string-literal | "(" expression ")"
static Tree *parse_primary() {
    switch (t) {
    case ID: return identifier();
    case ICON: case FCON: {
        Type *ty = tsym->type;
        Tree *p = make_tree(CNST + type_suffix(ty), ty, nullptr, nullptr);
        p->u.v = tsym->u.c.value;
        t = next_token();
        return p;
    }
    case SCON: return string_literal();
    case '(':
        t = next_token();
        return parse_expression(')');
    }
    error("illegal expression\n");
    t = next_token();
    return int_tree(0);
}

// ---------------------------------------------------------------------------------------
// Designators and values

// The value of the unqualified type u at the address p; an enumeration is fetched as its
// integer type. Unsigned values are fetched as I: there is no INDIRU.
static Tree *fetch_unqualified(Tree *p, Type *u) {
    if (u->op == ENUM) u = unqualified(u->operand);
    int suffix = u->op == UNSIGNED ? I : type_suffix(u);
    return make_tree(INDIR + suffix, u, p, nullptr);
}

static Tree *fetch(Tree *p, Type *ty) { return fetch_unqualified(p, unqualified(ty)); }

// The most frequent maker of trees after make_tree itself: the unqualified type is found
// once, for the class of the address and for the fetch.
Tree *identifier_tree(Symbol *sym) {
    sym->ref += reference_weight;
    sym->referenced = 1;
    Type *ty = sym->type ? sym->type : void_type;
    Type *u = unqualified(ty);
    int op;
    if (sym->scope == PARAM) {
        op = ADDRF + P;
    } else if (sym->scope == GLOBAL || sym->sclass == STATIC || sym->sclass == EXTERN) {
        op = ADDRG + P;
        if (u->op == FUNCTION) sym->addressed = 1;
    } else {
        op = ADDRL + P;
    }
    if (op != ADDRF + P && (u->op == ARRAY || u->op == FUNCTION)) {   // a designator
        Tree *p = make_tree(op, ty, nullptr, nullptr);
        p->u.sym = sym;
        return p;
    }
    Tree *p = make_tree(op, pointer_to(ty), nullptr, nullptr);
    p->u.sym = sym;
    return fetch_unqualified(p, u);
}

Tree *rvalue_tree(Tree *p) { return fetch(p, dereference_type(p->type)); }

// Not a fetch (an error), or a fetch of void (a warning).
Tree *lvalue_address_slow(Tree *p) {
    if (generic_op(p->op) != INDIR) {
        error("lvalue required\n");
        return as_value(p);
    }
    if (unqualified(p->type)->op == VOID) warning("`%t' used as an lvalue\n", p->type);
    return p->kids[0];
}

// The address of the object that gives p's value; what p does besides is kept before it.
Tree *address_of(Tree *p) {
    Tree *q = p;
    for (;;) {
        int op = generic_op(q->op);
        if (op == ASGN) {
            q = q->kids[1];
        } else if (op == RIGHT) {
            ASSERT_AT(q->kids[0] || q->kids[1], EXPR_SOURCE, CHECK_ADDRESS_WALK);
            q = q->kids[1] ? q->kids[1] : q->kids[0];
        } else if (op == COND && q->u.sym) {
            Symbol *temporary = q->u.sym;
            q->u.sym = nullptr;
            q = identifier_tree(temporary);
            break;
        } else if (op == INDIR) {
            break;
        } else {
            error("addressable object required\n");
            return as_value(p);
        }
    }
    Tree *address = q->kids[0];
    if (q == p) return address;
    return make_tree(RIGHT, address->type, side_effects_only(p), address);
}

Tree *decay_designator(Tree *p) {
    if (unqualified(p->type)->op == ARRAY) {
        if (generic_op(p->op) == RIGHT && p->u.sym) return p;
        return retype_tree(p, array_to_pointer(p->type));
    }
    return retype_tree(p, pointer_to(p->type));
}

// The slow path of as_value: a test, or a sequence that ends in one, becomes 1 or 0 through
// a conditional.
Tree *test_value(Tree *p) {
    if (is_test(rightmost_kid(p))) return build_conditional(p, int_tree(1), int_tree(0));
    return p;
}

Tree *as_condition(Tree *p) {
    if (is_test(rightmost_kid(p))) return p;
    p = decay(p);
    p = convert(p, promote(p->type));
    return build_equality(NE, p, int_tree(0));
}

Tree *sequence_trees(Tree *p, Tree *q) {
    ASSERT_AT(p || q, EXPR_SOURCE, CHECK_SEQUENCE);
    if (!p) return q;
    if (!q) return p;
    return make_tree(RIGHT, q->type, side_effects_only(p), q);
}

Tree *rightmost_kid(Tree *p) {
    while (p && generic_op(p->op) == RIGHT) {
        ASSERT_AT(p->kids[0] || p->kids[1], EXPR_SOURCE, CHECK_RIGHT_KIDS);
        p = p->kids[1] ? p->kids[1] : p->kids[0];
    }
    ASSERT_AT(p != nullptr, EXPR_SOURCE, CHECK_RIGHTMOST);
    return p;
}

// A member of a const or volatile struct has the struct's qualifiers too.
static Type *member_type(Field *f, Type *container) {
    Type *ty = f->type;
    if (is_const(container) && !is_const(ty)) ty = qualify(CONST, ty);
    if (is_volatile(container) && !is_volatile(ty)) ty = qualify(VOLATILE, ty);
    return ty;
}

Tree *member_access(Tree *addr, const char *name) {
    Type *ty = addr->type;
    if (is_pointer(ty)) ty = unqualified(ty)->operand;
    Field *f = find_field(name, unqualified(ty));
    if (!f) {
        error("unknown field `%s' of `%t'\n", name, unqualified(ty));
        return rvalue_tree(retype_tree(addr, pointer_to(int_type)));
    }
    Type *mty = member_type(f, ty);
    bool is_array = unqualified(mty)->op == ARRAY;
    Type *address_type = is_array ? mty : pointer_to(mty);
    Tree *address = simplify(ADD + P, address_type, addr, int_tree(f->offset));
    if (f->bit_end) {
        Tree *p = make_tree(FIELD, f->type, rvalue_tree(address), nullptr);
        p->u.field = f;
        return p;
    }
    return is_array ? address : rvalue_tree(address);
}

const char *function_name_text(Tree *f) {
    int op = generic_op(f->op);
    if (op == ADDRG || op == ADDRF || op == ADDRL) return format_string("`%s'", f->u.sym->name);
    return "a function";
}

// v = v op e: the token's builder, then the assignment.
Tree *increment(int tok, Tree *v, Tree *e) {
    const OperatorRow *row = operator_row(tok);
    return build_assignment(ASGN, v, row->builder(row->op, v, e));
}
