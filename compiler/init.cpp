// Initializers and the definition of data: the segment of each object, the order in which
// an object is announced to the code generator and its contents written, the initializers
// of scalars, pointers and arrays checked to be constant and written as data lines, and the
// constants that were placed in memory, written at the end of input. Struct and union
// initializers and constructors are reported as not supported yet. Needs the expression
// parser and the typing rules for the values, and the code generator's data entry points.
#include "compiler.h"

static const char init_source[] = "..\\..\\c\\init";

// the segment last selected; 0 before the first selection
static int current_segment;

// Recovery inside braces stops at statement, type-specifier and storage-class tokens.
static const char brace_stops[] = {IF, CHAR, STATIC, 0};

static bool is_scalar(Type *ty) {
    int op = unqualified(ty)->op;
    return (op >= FLOAT && op <= POINTER) || op == ENUM;
}

static bool is_char_array_element(Type *ty) { return unqualified(ty)->op == CHAR; }

void switch_segment(int segment) {
    if (segment != current_segment) select_segment(segment);
    current_segment = segment;
}

// Every data object is announced this way immediately before its contents.
void define_data_object(Symbol *p, int segment) {
    p->u.segment = segment;
    switch_segment(segment);
    if (p->sclass != STATIC) export_symbol(p);
    define_global(p);
}

// ---------------------------------------------------------------------------------------
// Constant trees as data

static int emit_sequence(Tree *e, int emit) {
    ASSERT_AT(e->kids[0] || e->kids[1], init_source, 219);
    if (e->kids[0] && e->kids[1]) error("initializer must be constant\n");
    return emit_constant_tree(e->kids[1] ? e->kids[1] : e->kids[0], emit);
}

static int emit_conversion(Tree *e, int emit) {
    if (generic_op(e->op) == CVP && op_suffix(e->op) >= F && op_suffix(e->op) <= U)
        error("cast from `%t' to `%t' is illegal in constant expressions\n", e->kids[0]->type, e->type);
    return emit_constant_tree(e->kids[0], emit);
}

// Checks that e is a constant initializer and, with emit, writes it; returns its size.
int emit_constant_tree(Tree *e, int emit) {
    switch (generic_op(e->op)) {
    case ADDRG:
        if (emit) emit_address(e->u.sym);
        return e->type->size;
    case CNST:
        if (unqualified(e->type)->op == ARRAY) return emit_constant_tree(constant_to_static(e), emit);
        if (emit) emit_constant(type_suffix(e->type), e->u.v);
        return e->type->size;
    case RIGHT: return emit_sequence(e, emit);
    case CVC: case CVD: case CVF: case CVI: case CVP: case CVS: case CVU: return emit_conversion(e, emit);
    default: {
        error("initializer must be constant\n");
        ConstValue zero{};
        if (emit) emit_constant(I, zero);
        return int_type->size;
    }
    }
}

// ---------------------------------------------------------------------------------------
// Initializers

// The end of a braced initializer: a trailing comma is allowed at the outermost level.
static void end_braces(int depth) {
    if (depth == 0 && t == ',') t = next_token();
    expect_or_skip('}', brace_stops);
}

// The value converted to the initialized type, or null after the type error.
static Tree *assigned_value(Type *ty, Tree *e) {
    e = decay(e);
    if (Type *target = assignable_type(ty, e)) return convert(e, target);
    error("invalid initialization type; found `%t' expected `%t'\n", e->type, ty);
    return nullptr;
}

static int scalar_initializer(Type *ty) {
    constant_required++;
    Tree *e;
    if (t == '{') {
        t = next_token();
        e = parse_assignment(0);
        end_braces(0);
    } else {
        e = parse_assignment(0);
    }
    Tree *value = assigned_value(ty, e);
    int n;
    if (value) {
        n = emit_constant_tree(value, 1);
    } else {
        ConstValue zero{};
        emit_constant(type_suffix(ty), zero);
        n = ty->size;
    }
    constant_required--;
    reset_tree_pool();
    return n;
}

// One element of a char array given as a list: its low byte.
static char character_value(Type *element) {
    constant_required++;
    Tree *value = assigned_value(element, parse_assignment(0));
    constant_required--;
    char c = 0;
    if (value && generic_op(value->op) == CNST) c = value->u.v.c;
    else if (value) error("initializer must be constant\n");
    reset_tree_pool();
    return c;
}

// The characters are written int_type.size at a time.
static int character_rule(int limit, Type *element) {
    char buffer[8];
    int buffered = 0, n = 0;
    for (;;) {
        n++;
        buffer[buffered++] = character_value(element);
        if (buffered == int_type->size) {
            emit_string(buffered, buffer);
            buffered = 0;
        }
        if ((limit >= 1 && n >= limit) || t != ',') break;
        t = next_token();
        if (t == '}') break;
    }
    if (buffered) emit_string(buffered, buffer);
    return n;
}

static int array_rule(int limit, Type *element, int depth) {
    int n = 0;
    for (;;) {
        parse_initializer(element, depth);
        n += element->size;
        if ((limit > 0 && n >= limit) || t != ',') break;
        t = next_token();
        if (t == '}') break;
    }
    return n;
}

static void missing_brace(Type *ty) { error("missing { in initialization of `%t'\n", ty); }

// A string literal for a char array; without room for its NUL only the characters go.
static int string_initializer(Type *ty) {
    int n = tsym->type->size;
    if (ty->size > 0 && ty->size == n - 1) n = ty->size;
    emit_string(n, static_cast<const char *>(tsym->u.c.value.p));
    t = next_token();
    return n;
}

static int char_array_initializer(Type **ty, int depth) {
    Type *element = (*ty)->operand;
    if (t == SCON) return string_initializer(*ty);
    if (t == '{') {
        t = next_token();
        if (t == SCON) {
            *ty = parse_initializer(*ty, depth + 1);
            end_braces(depth);
            return -1;
        }
        int n = character_rule(0, element);
        expect('}');
        return n;
    }
    if (depth == 0 || (*ty)->size == 0) {
        missing_brace(*ty);
        return character_rule(1, element);
    }
    return character_rule((*ty)->size, element);
}

static int array_initializer(Type *ty, int depth) {
    Type *element = ty->operand;
    if (t == '{') {
        t = next_token();
        int n = array_rule(0, element, depth + 1);
        expect('}');
        return n;
    }
    if (depth == 0 || ty->size == 0) {
        missing_brace(ty);
        return array_rule(element->size, element, depth + 1);
    }
    return array_rule(ty->size, element, depth + 1);
}

// Struct and union initializers are not compiled yet: the value or the whole brace list is
// passed over.
static void unsupported_initializer(Type *ty) {
    if (ty->size == 0) error("cannot initialize undefined `%t'\n", ty);
    else error("struct and union initializers are not supported yet\n");
    if (t != '{') {
        parse_assignment(0);
        return;
    }
    for (int depth = 0; t != EOI;) {
        if (t == '{') depth++;
        else if (t == '}') depth--;
        t = next_token();
        if (depth == 0) break;
    }
}

// An incomplete array takes the size of its initializer; a complete one is filled up.
static Type *complete_initializer(Type *ty, int n) {
    if (ty->size == 0) {
        if (ty->op == ARRAY && ty->operand->size > 0) return array_of(ty->operand, n / ty->operand->size, 0);
        ty->size = n;
    } else if (n > ty->size) {
        error("too many initializers\n");
    } else if (n < ty->size) {
        emit_space(ty->size - n);
    }
    return ty;
}

// initializer = assignment-expression | "{" initializer { "," initializer } [ "," ] "}"
Type *parse_initializer(Type *ty, int depth) {
    ty = unqualified(ty);
    int n;
    if (is_scalar(ty)) {
        n = scalar_initializer(ty);
    } else if (ty->op == STRUCT || ty->op == UNION) {
        unsupported_initializer(ty);
        return ty;
    } else if (ty->op == ARRAY && is_char_array_element(ty->operand)) {
        n = char_array_initializer(&ty, depth);
        if (n < 0) return ty;
    } else if (ty->op == ARRAY) {
        n = array_initializer(ty, depth);
    } else {
        return ty;      // a function or void: nothing to read
    }
    return complete_initializer(ty, n);
}

static int data_segment(Symbol *p) {
    if (p->sclass != STATIC) return 3;
    Type *ty = p->type;
    while (unqualified(ty)->op == ARRAY) ty = unqualified(ty)->operand;
    return ty->op == CONST || ty->op == CONST_VOLATILE ? 4 : 3;
}

void initialize_global(Symbol *p, int forced) {
    if (t != '=' && !forced) return;
    define_data_object(p, data_segment(p));
    if (t == '=') t = next_token();
    Type *ty = parse_initializer(p->type, 0);
    if (unqualified(p->type)->op == ARRAY && p->type->size == 0) p->type = ty;
    p->defined = 1;
    if (p->sclass == EXTERN) p->sclass = AUTO;
    if (level == GLOBAL) release_trees();
}

// Constructors fill a temporary of struct or union type, which cannot be declared yet.
Tree *initialize_temporary(Type *ty, Symbol *temporary) {
    (void)temporary;
    unsupported_initializer(ty);
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Constants placed in memory

static void define_memory_constant(Symbol *c, void *) {
    Symbol *s = c->u.c.memory_copy;
    if (!s) return;
    define_data_object(s, s->u.segment ? s->u.segment : 4);
    if (unqualified(c->type)->op == ARRAY) emit_string(c->type->size, static_cast<const char *>(c->u.c.value.p));
    else emit_constant(type_suffix(c->type), c->u.c.value);
    s->defined = 1;
    c->u.c.memory_copy = nullptr;
}

void define_memory_constants() { visit_symbols(constants, CONSTANTS, define_memory_constant, nullptr); }
