// Initializers and the definition of data: the segment of each object, the order in which
// an object is announced to the code generator and its contents written, the initializers
// of scalars, arrays, structs, unions and bit fields checked to be constant and written as
// data lines in address order with the gaps zero-filled, and the constants that were placed
// in memory, written at the end of input. In constructor mode the same initializer parser
// turns each value into an assignment to a temporary at its byte offset instead. Needs the
// expression parser and the typing rules for the values, and the code generator's data
// entry points.
#include "compiler.h"

static const char init_source[] = "..\\..\\c\\init";

// One constructor being parsed: the temporary it fills and the assignments built so far.
struct ConstructorState {
    Symbol *target_symbol;  // the temporary being filled
    int32_t offset;         // the next byte to store
    Tree *tree;             // the assignments so far, in order, or null
};

// the segment last selected; 0 before the first selection
static int current_segment;
// the innermost constructor being parsed; null outside constructor mode
static ConstructorState *active_constructor;
// static char array of zero bytes that constructors copy gaps from; made on first need
static Symbol *zero_block_symbol;

// Recovery inside braces stops at statement, type-specifier and storage-class tokens.
static const char brace_stops[] = {IF, CHAR, STATIC, 0};
// Recovery after an undefined struct or union skips to the end of the declaration.
static const char declaration_stops[] = {CHAR, STATIC, 0};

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
// Constructor mode: values become assignments to a temporary at their byte offsets

// Places one value at the state's offset of its temporary; the assignments are chained in
// initializer order. Returns the value's size.
static int store_at_offset(Tree *value, ConstructorState *state) {
    Type *ty = value->type;
    Tree *base = lvalue_address(identifier_tree(state->target_symbol));
    Tree *address = simplify(ADD + P, pointer_to(ty), base, make_constant(state->offset, int_type));
    Tree *store;
    if (unqualified(ty)->op == ARRAY)
        store = make_tree(ASGN + B, ty, address, make_tree(INDIR + B, ty, value, nullptr));
    else
        store = build_assignment(ASGN, rvalue_tree(address), value);
    state->tree = make_tree(RIGHT, void_type, state->tree, store);
    state->offset += ty->size;
    return ty->size;
}

// The static source of zero bytes for constructors, at least n bytes long. It is never
// initialized, so the end of input defines it as uninitialized data.
static Symbol *zero_block(int n) {
    if (!zero_block_symbol) {
        Symbol *z = install(intern_number(next_label(1)), &globals, 1);
        z->sclass = STATIC;
        z->generated = 1;
        z->type = array_of(char_type, n, 0);
        define_symbol(z);
        zero_block_symbol = z;
    } else if (zero_block_symbol->type->size < n) {
        zero_block_symbol->type = array_of(char_type, n, 0);
    }
    return zero_block_symbol;
}

// Copies a string's characters into the temporary from a static copy of the text.
static void store_string(const char *text, int n, bool with_nul) {
    int i = 0;
    for (; i < n && active_constructor->offset % int_type->align != 0; i++)
        store_at_offset(make_constant(text[i], char_type), active_constructor);
    if (i == n) return;
    int rest = n - i;
    ConstValue v = {};
    v.p = intern_text(text + i, with_nul ? rest - 1 : rest);
    Symbol *c = constant(array_of(char_type, rest, 0), v);
    if (!c->u.c.memory_copy) c->u.c.memory_copy = new_generated_symbol(STATIC, c->type, GLOBAL);
    store_at_offset(identifier_tree(c->u.c.memory_copy), active_constructor);
}

// ---------------------------------------------------------------------------------------
// Initializers

// The end of a braced initializer: a trailing comma is allowed at the outermost level.
static void end_braces(int depth) {
    if (depth == 0 && t == ',') t = next_token();
    expect_or_skip('}', brace_stops);
}

static void missing_brace(Type *ty) { error("missing { in initialization of `%t'\n", ty); }

// The value converted to the initialized type, or null after the type error.
static Tree *assigned_value(Type *ty, Tree *e) {
    e = decay(e);
    if (Type *target = assignable_type(ty, e)) return convert(e, target);
    error("invalid initialization type; found `%t' expected `%t'\n", e->type, ty);
    return nullptr;
}

// The type a scalar is stored as: an enumeration is stored as its representation type.
static Type *stored_type(Type *ty) {
    ty = unqualified(ty);
    return ty->op == ENUM ? ty->operand : ty;
}

// Gaps and missing values: zero bytes in the data, or zero stores into the temporary.
static void fill(int k) {
    if (!active_constructor) {
        emit_space(k);
    } else if (k <= int_type->size) {
        for (int i = 0; i < k; i++) store_at_offset(make_constant(0, char_type), active_constructor);
    } else {
        Tree *zeros = retype_tree(identifier_tree(zero_block(k)), array_of(char_type, k, 0));
        store_at_offset(zeros, active_constructor);
    }
}

// A bad value still takes its place: the constant 0 of the stored type.
static int place_scalar(Tree *value, Type *ty) {
    if (active_constructor) {
        if (!value) value = make_constant(0, stored_type(ty));
        return store_at_offset(value, active_constructor);
    }
    int n;
    if (value) {
        n = emit_constant_tree(value, 1);
    } else {
        ConstValue zero = {};
        emit_constant(type_suffix(stored_type(ty)), zero);
        n = ty->size;
    }
    reset_tree_pool();
    return n;
}

// scalar-initializer = assignment-expression | "{" assignment-expression "}"
static int scalar_initializer(Type *ty, int depth) {
    int required = active_constructor ? 0 : 1;
    constant_required += required;
    Tree *e;
    if (t == '{') {
        t = next_token();
        e = parse_assignment(0);
        end_braces(depth);
    } else {
        e = parse_assignment(0);
    }
    int n = place_scalar(assigned_value(ty, e), ty);
    constant_required -= required;
    return n;
}

// One constant value of a char array element or of a bit field of static data.
static Tree *one_character_value(Type *ty) {
    constant_required++;
    Tree *value = assigned_value(ty, parse_assignment(0));
    constant_required--;
    if (!value) return make_constant(0, ty);
    if (generic_op(value->op) != CNST) {
        error("initializer must be constant\n");
        return make_constant(0, ty);
    }
    return value;
}

static void store_character(Type *element) {
    Tree *value = assigned_value(element, parse_assignment(0));
    if (!value) value = make_constant(0, stored_type(element));
    store_at_offset(value, active_constructor);
}

// The characters are written int_type.size at a time.
static int character_rule(int limit, Type *element) {
    char buffer[8];
    int buffered = 0, n = 0;
    for (;;) {
        n++;
        if (active_constructor) {
            store_character(element);
        } else {
            buffer[buffered++] = one_character_value(element)->u.v.c;
            reset_tree_pool();
        }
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

// A running byte count grows by k, staying an int: objects of the largest size (an oversized
// struct is cut to it) can otherwise carry it past the range.
static int add_bytes(int n, int k) {
    int64_t sum = int64_t(n) + k;
    return sum > 2147483647 ? 2147483647 : int(sum);
}

static int array_rule(int limit, Type *element, int depth) {
    int n = 0;
    for (;;) {
        parse_initializer(element, depth);
        n = add_bytes(n, element->size);
        if ((limit > 0 && n >= limit) || t != ',') break;
        t = next_token();
        if (t == '}') break;
    }
    return n;
}

// A string literal for a char array; without room for its NUL only the characters go.
static int string_initializer(Type *ty) {
    int size = tsym->type->size;
    int n = ty->size > 0 && ty->size == size - 1 ? ty->size : size;
    const char *text = static_cast<const char *>(tsym->u.c.value.p);
    if (active_constructor) store_string(text, n, n == size);
    else emit_string(n, text);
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

// The last bit field of the unit that m opens: the following bit fields at its offset.
// The members of a union all lie at offset 0 but share no unit.
static Field *unit_last(Type *ty, Field *m) {
    Field *last = m;
    if (ty->op == UNION) return last;
    while (last->link && last->link->bit_end > 0 && last->link->offset == m->offset) last = last->link;
    return last;
}

static bool next_unit_value(Field *m, Field *last) {
    if (m == last || t != ',') return false;
    t = next_token();
    return t != '}';
}

// One unit of bit fields in static data: the values are gathered into a word and written
// lowest byte first.
static int bit_field_data(Field *first, Field *last) {
    uint32_t word = 0;
    int end = 0;
    for (Field *m = first;; m = m->link) {
        int v = one_character_value(int_type)->u.v.i;
        reset_tree_pool();
        int w = m->bit_end - m->lsb;
        Type *mt = unqualified(m->type);
        if (w < mt->size * 8) {
            bool exceeds = (mt == int_type && (v < -(1 << (w - 1)) || v > (1 << (w - 1)) - 1)) ||
                           (mt == unsigned_type && v >= (1 << w));
            if (exceeds) warning("initializer exceeds bit-field width\n");
            v = int(uint32_t(v) & ((1u << w) - 1));
        }
        word |= uint32_t(v) << m->lsb;
        if (m->bit_end > end) end = m->bit_end;
        if (!next_unit_value(m, last)) break;
    }
    int bytes = (end + 7) / 8;
    for (int i = 0; i < bytes; i++, word >>= 8) {
        ConstValue v = {};
        v.u = word & 0xff;
        emit_constant(C, v);
    }
    return bytes;
}

// One unit of bit fields in a constructor: the values need not be constant, so the unit
// is computed by an expression and stored whole, or byte by byte when it is shorter.
static int bit_field_store(Type *ty, Field *first, Field *last) {
    Tree *unit = make_constant(0, unsigned_type);
    for (Field *m = first;; m = m->link) {
        Tree *e = parse_assignment(0);
        int w = m->bit_end - m->lsb;
        if (w < unqualified(m->type)->size * 8) e = build_bitwise(BAND, e, make_constant(int((1u << w) - 1), unsigned_type));
        e = build_shift(LSH, e, make_constant(m->lsb, int_type));
        unit = build_bitwise(BOR, unit, e);
        if (!next_unit_value(m, last)) break;
    }
    int k = ty->op == UNION ? (last->bit_end + 7) / 8 : (last->link ? last->link->offset : ty->size) - first->offset;
    if (k >= unsigned_type->size) return store_at_offset(unit, active_constructor);
    for (int i = 0; i < k; i++) {
        store_at_offset(convert(unit, char_type), active_constructor);
        unit = build_shift(RSH, unit, make_constant(8, int_type));
    }
    return k;
}

// The members in order from the first, each at its offset with the gaps filled; values
// beyond the last member are read as further values of it.
static int struct_rule(int limit, Type *ty, int depth) {
    int n = 0;
    Field *m = ty->s.sym->u.tag.fields;
    if (!m) return 0;
    for (;;) {
        if (m->offset > n) {
            fill(m->offset - n);
            n = m->offset;
        }
        if (m->bit_end > 0) {
            Field *last = unit_last(ty, m);
            n = add_bytes(n, active_constructor ? bit_field_store(ty, m, last) : bit_field_data(m, last));
            m = last;
        } else {
            parse_initializer(m->type, depth);
            n = add_bytes(n, m->type->size);
        }
        int a = m->link ? m->link->type->align : ty->align;
        if (a > 0 && n % a != 0) {
            fill(a - n % a);
            n = add_bytes(n, a - n % a);
        }
        if ((limit > 0 && n >= limit) || t != ',') break;
        t = next_token();
        if (t == '}') break;
        if (m->link) m = m->link;
    }
    return n;
}

// The bytes a union's first member occupies: a bit field only those of its bits.
static int first_member_size(Type *ty) {
    Field *first = ty->s.sym->u.tag.fields;
    if (!first) return ty->size;
    return first->bit_end > 0 ? (first->bit_end + 7) / 8 : first->type->size;
}

static int union_initializer(Type *ty, int depth) {
    int limit = first_member_size(ty);
    if (t == '{') {
        t = next_token();
        int n = struct_rule(limit, ty, depth + 1);
        end_braces(depth);
        return n;
    }
    if (depth == 0) missing_brace(ty);
    return struct_rule(limit, ty, depth + 1);
}

// A struct value in a constructor; a bad one still takes the struct's bytes.
static int struct_value(Type *ty) {
    Tree *e = decay(parse_assignment(0));
    if (Type *target = assignable_type(ty, e)) {
        store_at_offset(convert(e, target), active_constructor);
    } else {
        error("invalid initialization type; found `%t' expected `%t'\n", e->type, ty);
        active_constructor->offset += ty->size;
    }
    return ty->size;
}

static int struct_initializer(Type *ty, int depth) {
    if (ty->op == UNION) return union_initializer(ty, depth);
    if (t == '{') {
        t = next_token();
        int n = struct_rule(0, ty, depth + 1);
        expect('}');
        return n;
    }
    if (active_constructor) return struct_value(ty);
    if (depth > 0) return struct_rule(ty->size, ty, depth);
    missing_brace(ty);
    Field *first = ty->s.sym->u.tag.fields;
    return struct_rule(first ? first->type->size : ty->size, ty, depth);
}

// An incomplete array takes the size of its initializer; a complete one is filled up.
static Type *complete_initializer(Type *ty, int n) {
    if (ty->size == 0) {
        if (ty->op == ARRAY && ty->operand->size > 0) return array_of(ty->operand, n / ty->operand->size, 0);
        ty->size = n;
    } else if (n > ty->size) {
        error("too many initializers\n");
    } else if (n < ty->size) {
        fill(ty->size - n);
    }
    return ty;
}

// initializer = assignment-expression | "{" initializer { "," initializer } [ "," ] "}"
Type *parse_initializer(Type *ty, int depth) {
    ty = unqualified(ty);
    int n;
    if (is_scalar(ty)) {
        n = scalar_initializer(ty, depth);
    } else if ((ty->op == STRUCT || ty->op == UNION) && ty->size == 0) {
        error("cannot initialize undefined `%t'\n", ty);
        skip_until(';', declaration_stops);
        return ty;
    } else if (ty->op == STRUCT || ty->op == UNION) {
        n = struct_initializer(ty, depth);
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

// The constructor's values are stored into the temporary by the tree that comes back.
Tree *initialize_temporary(Type *ty, Symbol *temporary) {
    ConstructorState *saved = active_constructor;
    ConstructorState state = {temporary, 0, nullptr};
    active_constructor = &state;
    parse_initializer(ty, 0);
    active_constructor = saved;
    return state.tree;
}

// A pointer in a table of the instrumentation: an address, or a null pointer.
void emit_pointer(Symbol *p) {
    if (p) {
        emit_address(p);
    } else {
        ConstValue zero = {};
        emit_constant(P, zero);
    }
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
