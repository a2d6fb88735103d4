// Types: the interned Type records of the 16-bit target, their constructors and accessors,
// compatibility and composite types, member lookup through unnamed members, and the two
// printers ("%t" for diagnostics, render_type for C declarations).
// Owns the type table and the basic-type globals; needs the arenas, the string table, the
// symbol tables (tags, identifiers, typedef search, generated numbers), the diagnostics and
// the formatter. Every record lives in the permanent arena and is never freed; only
// remove_types unhooks tag types when the scope that declared them ends.
#include "compiler.h"

static const char *const source_path = "..\\..\\c\\types";

// Line numbers of this module's internal checks.
enum {
    CHECK_BASIC_ALIGNMENT = 120,
    CHECK_POINTER_ALIGNMENT = 124,
    CHECK_UNSIGNED_HOLDS_POINTER = 126,
    CHECK_HAS_PROTOTYPE = 311,
    CHECK_TYPE_SUFFIX = 347,
    CHECK_TYPES_EQUAL = 392,
    CHECK_COMPOSE_TYPES = 440,
    CHECK_MEMBER_TABLE = 471,
    CHECK_TAG_SYMBOL = 563,
    CHECK_TAG_NAME = 564,
    CHECK_PRINT_TYPE = 608,
    CHECK_RENDER_TYPE = 650,
    CHECK_DECLARATION_CLASS = 680,
};

// Every type record, by the hash of its key (type_hash), in an open table probed slot after
// slot. A slot keeps the record's hash beside it, so a search reads only records whose hash
// matches, and a unit of many functions, each bringing a prototype and so a type of its own,
// finds that its new function types are absent from the slots alone. The table doubles once
// three quarters of its slots are taken, so runs of taken slots stay short.
struct TypeSlot {
    uint32_t hash;          // the record's hash
    Type *type;             // the record; null for a free slot, or removed_type
};
enum { FIRST_TYPE_SLOTS = 1 << 13 };
static TypeSlot first_type_slots[FIRST_TYPE_SLOTS];
static TypeSlot *type_slots = first_type_slots;
static unsigned type_mask = FIRST_TYPE_SLOTS - 1;
static unsigned type_shift = 32 - 13;   // 32 less the bits of a slot number
static unsigned slots_taken;        // by records and by removed ones
static Type removed_record;         // marks the slot of a removed record, which searches pass
static Type *const removed_type = &removed_record;

// The records in the table whose symbol belongs to a scope inside the unit's (the tags of
// parameter lists and blocks), oldest first: the end of a scope looks at these alone, not at
// the whole table, or a unit of many functions with tags of their own would take time that
// grows with the square of its length.
static Type **scoped_records;
static unsigned scoped_count, scoped_room;

static void add_scoped_record(Type *t) {
    if (scoped_count == scoped_room) {
        unsigned room = scoped_room ? 2 * scoped_room : 64;
        auto **grown = static_cast<Type **>(allocate(room * sizeof(Type *), &permanent_arena));
        for (unsigned i = 0; i < scoped_count; i++) grown[i] = scoped_records[i];
        scoped_records = grown;
        scoped_room = room;
    }
    scoped_records[scoped_count++] = t;
}

Type *char_type, *double_type, *float_type, *int_type, *long_double_type, *long_type,
    *short_type, *signed_char_type, *unsigned_char_type, *unsigned_long_type,
    *unsigned_short_type, *unsigned_type, *void_type, *void_ptr_type;
Symbol *pointer_sym;    // the type name "T*" shared by every pointer type
int max_tag_level;      // highest scope level owning a tag type still in the table; 0 at start

// The basic types in the order init_types makes them; the type-name symbols carry the names
// and the out_of_line marks.
struct BasicType {
    const char *name;
    Type **global;
    int op;
    int size;
    int align;
    int out_of_line;        // constants of the type are placed in memory
};

static const BasicType basic_types[] = {
    {"char", &char_type, CHAR, 1, 1, 0},
    {"double", &double_type, DOUBLE, 4, 1, 1},
    {"float", &float_type, FLOAT, 4, 1, 1},
    {"int", &int_type, INT, 2, 1, 0},
    {"long double", &long_double_type, DOUBLE, 4, 1, 1},
    {"long int", &long_type, INT, 2, 1, 0},
    {"short", &short_type, SHORT, 1, 1, 0},
    {"signed char", &signed_char_type, CHAR, 1, 1, 0},
    {"unsigned char", &unsigned_char_type, CHAR, 1, 1, 0},
    {"unsigned long int", &unsigned_long_type, UNSIGNED, 2, 1, 0},
    {"unsigned short int", &unsigned_short_type, SHORT, 1, 1, 0},
    {"unsigned int", &unsigned_type, UNSIGNED, 2, 1, 0},
    {"void", &void_type, VOID, 0, 0, 0},
};

static bool is_basic(int op) { return op >= FLOAT && op <= UNSIGNED; }

// Anonymous tags are named by a generated number, so their names begin with a digit 1 to 9.
static bool is_anonymous(const char *tag) { return tag[0] >= '1' && tag[0] <= '9'; }

// The hash mixes in the whole operator, an array's size and a function's prototype: with
// the operand alone, the pointers, arrays and functions of one type (every function returning
// int, every string's char array) would share one hash, and a unit of many functions would
// probe them all on every construction. No walk of the table depends on where a record sits.
static unsigned type_hash(int op, Type *operand, int size, void *sym_or_proto) {
    uintptr_t h = uintptr_t(op) * 31 ^ reinterpret_cast<uintptr_t>(operand) >> 2;
    if (op == ARRAY) h ^= uintptr_t(size) * 7;
    if (op == FUNCTION) h ^= reinterpret_cast<uintptr_t>(sym_or_proto) >> 3;
    return unsigned(h ^ h >> 7 ^ h >> 19);
}

// The first slot to probe: the hash's bits spread over the whole slot number, since runs of
// taken slots grow quickly where records of nearby hashes cluster.
static unsigned first_slot(unsigned hash) { return (hash * 0x9e3779b1u) >> type_shift; }

// Twice the slots. A record moves by the hash it was made with, since a completed array or
// enum no longer shows its key; removed records are left behind. The old slots stay in the
// permanent arena.
static void grow_type_table() {
    TypeSlot *old = type_slots;
    unsigned old_mask = type_mask;
    size_t count = size_t(old_mask) * 2 + 2;
    type_slots = static_cast<TypeSlot *>(allocate(count * sizeof(TypeSlot), &permanent_arena));
    memset(type_slots, 0, count * sizeof(TypeSlot));
    type_mask = unsigned(count - 1);
    type_shift--;
    slots_taken = 0;
    for (unsigned i = 0; i <= old_mask; i++) {
        if (!old[i].type || old[i].type == removed_type) continue;
        unsigned k = first_slot(old[i].hash);
        while (type_slots[k].type) k = (k + 1) & type_mask;
        type_slots[k] = old[i];
        slots_taken++;
    }
}

// ---------------------------------------------------------------------------------------
// Construction

// An incomplete array type is never shared, since each may be completed on its own later:
// it is made without a search and stays out of the table.
Type *make_type(int op, Type *operand, int size, int align, void *sym_or_proto) {
    unsigned hash = type_hash(op, operand, size, sym_or_proto);
    bool shared = !(op == ARRAY && size <= 0);
    unsigned k = first_slot(hash);
    for (; shared && type_slots[k].type; k = (k + 1) & type_mask) {
        if (type_slots[k].hash != hash) continue;
        Type *t = type_slots[k].type;
        if (t != removed_type && t->op == op && t->operand == operand && t->size == size &&
            t->align == align && t->s.sym == sym_or_proto)
            return t;
    }
    Type *t = new_record<Type>(&permanent_arena);
    t->op = op;
    t->operand = operand;
    t->size = size;
    t->align = int16_t(align);
    t->s.sym = static_cast<Symbol *>(sym_or_proto);
    t->hash = hash;
    if (shared) {
        type_slots[k] = {hash, t};
        if (op != FUNCTION && t->s.sym && t->s.sym->scope > GLOBAL) add_scoped_record(t);
        if (++slots_taken > type_mask / 4 * 3) grow_type_table();
    }
    return t;
}

void init_types() {
    for (const BasicType &b : basic_types) {
        Symbol *p = install(intern_string(b.name), &tags, 1);
        Type *t = make_type(b.op, nullptr, b.size, b.align, p);
        p->type = t;
        p->addressed = b.out_of_line;
        *b.global = t;
    }
    pointer_sym = install(intern_string("T*"), &tags, 1);
    void_ptr_type = pointer_to(void_type);

    for (const BasicType &b : basic_types) {
        Type *t = *b.global;
        ASSERT_AT(t->align == 0 || t->size % t->align == 0, source_path, CHECK_BASIC_ALIGNMENT);
    }
    ASSERT_AT(void_ptr_type->align > 0 && void_ptr_type->size % void_ptr_type->align == 0,
              source_path, CHECK_POINTER_ALIGNMENT);
    ASSERT_AT(unsigned_type->size >= void_ptr_type->size, source_path, CHECK_UNSIGNED_HOLDS_POINTER);
}

// Only pointer_to makes pointer types, so the record it found first is the one the table
// would give every time.
Type *make_pointer_to(Type *t) {
    if (!t) return make_type(POINTER, t, 2, 1, pointer_sym);
    if (!t->pointer) t->pointer = make_type(POINTER, t, 2, 1, pointer_sym);
    return t->pointer;
}

Type *array_of(Type *t, int count, int align) {
    while (unqualified(t)->op == FUNCTION) {
        error("illegal type `array of %t'\n", t);
        t = int_type;
        align = 0;
    }
    if (align == 0) align = t->align;
    if (level > GLOBAL && unqualified(t)->op == ARRAY && t->size == 0)
        error("missing array size\n");
    if (t->size == 0) {
        if (unqualified(t) == void_type)
            error("illegal type `array of %t'\n", t);
        else if (strict_level >= 2)
            warning("declaring type `array of %t' is undefined\n", t);
    } else if (count > 2147483647 / t->size) {
        error("size of `array of %t' exceeds %d bytes\n", t, 2147483647);
        count = 1;
    }
    // A negative count is the caller's to report; the product is only kept from overflowing.
    int size = int(int64_t(count) * t->size);
    return make_type(ARRAY, t, size, align, nullptr);
}

// The prototype array is part of the key, so prototyped function types are shared only
// when they were built from the same array.
Type *function_returning(Type *t, Type **proto) {
    if (t && (unqualified(t)->op == ARRAY || unqualified(t)->op == FUNCTION))
        error("illegal return type `%t'\n", t);
    return make_type(FUNCTION, t, 0, 0, proto);
}

Type *function_from_list(Type *t, List *list) {
    int n = list_length(list);
    Type **proto = static_cast<Type **>(allocate((n + 1) * sizeof(Type *), &permanent_arena));
    list_to_array(list, reinterpret_cast<void **>(proto));
    return function_returning(t, proto);
}

// A qualified struct made while the struct was incomplete must follow its completion, so an
// existing qualified record is found by operator and operand alone and gets the operand's
// current size and alignment. A qualified type's hash depends on its operator and operand
// only, so that one run of slots holds every candidate.
static Type *find_qualified(int op, Type *t) {
    unsigned hash = type_hash(op, t, 0, nullptr);
    for (unsigned k = first_slot(hash); type_slots[k].type; k = (k + 1) & type_mask) {
        Type *q = type_slots[k].type;
        if (type_slots[k].hash == hash && q != removed_type && q->op == op && q->operand == t) {
            q->size = t->size;
            q->align = t->align;
            return q;
        }
    }
    return nullptr;
}

// A typedef or declaration may hold a qualified record made before the struct's body, so
// the records of every qualifier take the size and alignment of the completed struct.
void complete_qualified(Type *t) {
    static const int qualifiers[] = {CONST, VOLATILE, CONST_VOLATILE};
    for (int op : qualifiers) find_qualified(op, t);
}

Type *qualify(int op, Type *t) {
    Type *u = unqualified(t);
    // Qualifying an array qualifies its elements; there are no qualified array types.
    if (u->op == ARRAY)
        return make_type(ARRAY, qualify(op, u->operand), u->size, u->align, nullptr);
    if (u->op == FUNCTION) {
        warning("qualified function type ignored\n");
        return t;
    }
    if ((op == CONST && (t->op == CONST || t->op == CONST_VOLATILE)) ||
        (op == VOLATILE && (t->op == VOLATILE || t->op == CONST_VOLATILE))) {
        error("illegal type `%k %t'\n", op, t);
        return t;
    }
    if (is_qualified(t)) {
        op += t->op;
        t = t->operand;
    }
    if (Type *q = find_qualified(op, t)) return q;
    return make_type(op, t, t->size, t->align, nullptr);
}

// A tag may be completed in the scope that declared it; a parameter-level tag also counts
// as declared in the function's outermost block.
Type *tag_type(int op, const char *tag) {
    if (!tag || !*tag) tag = intern_number(next_label(1));
    if (Symbol *p = lookup(tag, tags)) {
        if (p->scope == level || (p->scope == PARAM && level == LOCAL)) {
            if (p->type && p->type->op == op && !p->defined) return p->type;
            error("redeclaration of `%s'\n", tag);
        }
    }
    // Permanent even in a block: pointer types built on the tag outlive the block's tables.
    Symbol *p = install(tag, &tags, 1);
    p->type = make_type(op, nullptr, 0, 0, p);
    if (p->scope > max_tag_level) max_tag_level = p->scope;
    p->decl_pos = current_pos;
    return p->type;
}

// The member table is made here rather than with new_table: a global struct's table has the
// global level, which new_table reserves for the static tables.
static SymbolTable *member_table_of(Symbol *tag) {
    if (!tag->u.tag.member_table) {
        SymbolTable *table = new_record<SymbolTable>(&permanent_arena);
        table->level = level;
        table->arena = &permanent_arena;
        table->mask = 127;
        table->buckets = static_cast<Symbol **>(allocate(128 * sizeof(Symbol *), &permanent_arena));
        for (int i = 0; i < 128; i++) table->buckets[i] = nullptr;
        tag->u.tag.member_table = table;
    }
    return tag->u.tag.member_table;
}

Field *add_member(const char *name, Type *struct_type, Type *member_type) {
    Symbol *tag = struct_type->s.sym;
    if (!name) name = intern_number(next_label(1));
    Field **end = &tag->u.tag.fields;
    for (; *end; end = &(*end)->link)
        if ((*end)->name == name) error("duplicate field name `%s' in `%t'\n", name, struct_type);
    Field *f = new_record<Field>(&permanent_arena);
    f->name = name;
    f->type = member_type;
    *end = f;
    if (cross_reference) {
        SymbolTable *table = member_table_of(tag);
        Symbol *m = install(name, &table, 1);
        m->decl_pos = current_pos;
    }
    return f;
}

Symbol *define_typedef(const char *name, Type *t, SourcePos position) {
    Symbol *p = lookup(name, identifiers);
    if (p && p->scope == level) error("redeclaration of `%s'\n", name);
    p = install(name, &identifiers, level < LOCAL);
    p->type = t;
    p->sclass = TYPEDEF;
    p->decl_pos = position;
    return p;
}

// ---------------------------------------------------------------------------------------
// Accessors and predicates

Type *array_to_pointer(Type *t) {
    if (unqualified(t)->op == ARRAY) return pointer_to(unqualified(t)->operand);
    error("type error: %s\n", "array expected");
    return pointer_to(t);
}

// The pointee of a qualified pointer is that of the pointer itself, not the pointer.
Type *dereference_type(Type *t) {
    if (unqualified(t)->op == POINTER)
        t = unqualified(t)->operand;
    else
        error("type error: %s\n", "pointer expected");
    if (unqualified(t)->op == ENUM) return unqualified(t)->operand;
    return t;
}

Type *return_type(Type *t) {
    if (unqualified(t)->op == FUNCTION) return unqualified(t)->operand;
    error("type error: %s\n", "function expected");
    return int_type;
}

// Without -A every type counts as prototyped, so the "missing prototype" checks stay quiet.
int has_prototype(Type *t) {
    if (strict_level == 0) return 1;
    for (; t; t = t->operand) {
        if (is_basic(t->op) || t->op == VOID || t->op == STRUCT || t->op == UNION || t->op == ENUM)
            return 1;
        if (t->op == FUNCTION) return has_prototype(t->operand) && t->s.proto != nullptr;
        ASSERT_AT(t->op == POINTER || t->op == ARRAY || is_qualified(t), source_path,
                  CHECK_HAS_PROTOTYPE);
    }
    return 1;
}

// A trailing void after at least one parameter stands for the ellipsis.
int is_variadic(Type *t) {
    t = unqualified(t);
    if (t->op != FUNCTION || !t->s.proto) return 0;
    int n = 0;
    while (t->s.proto[n]) n++;
    return n > 1 && t->s.proto[n - 1] == void_type;
}

// The suffix of each unqualified type operator; 0 where the operator has none.
const signed char suffix_of_type_op[TYPE_QUALIFIED + 1] = {
    0, F, D, C, S, I, U, P, V, B, B, P, B, I, 0,
};

void missing_type_suffix() { internal_error(source_path, "assertion failure at line %d\n", CHECK_TYPE_SUFFIX); }

// Pointer, array and qualified types built on a removed tag stay in the table: their key
// holds the removed record, which nothing can ask for any more.
void remove_types(int scope_level) {
    if (max_tag_level < scope_level) return;
    max_tag_level = 0;
    unsigned kept = 0;
    for (unsigned i = 0; i < scoped_count; i++) {
        Type *t = scoped_records[i];
        if (t->s.sym->scope != scope_level) {
            if (t->s.sym->scope > max_tag_level) max_tag_level = t->s.sym->scope;
            scoped_records[kept++] = t;
            continue;
        }
        unsigned k = first_slot(t->hash);
        while (type_slots[k].type != t) k = (k + 1) & type_mask;
        type_slots[k].type = removed_type;
    }
    scoped_count = kept;
}

// ---------------------------------------------------------------------------------------
// Compatibility and composite types

// True when e is passed unchanged by a call without prototype (no promotion applies).
static bool passes_unpromoted(Type *e, bool first) {
    if (e->op == CHAR || e->op == SHORT || e->op == ENUM) return false;
    if (e == float_type) return false;
    return e != void_type || first;
}

static int prototypes_equal(Type **p1, Type **p2, int incomplete_ok) {
    if (p1 && p2) {
        for (; *p1 && *p2; p1++, p2++)
            if (!types_equal(unqualified(*p1), unqualified(*p2), incomplete_ok)) return 0;
        return *p1 == nullptr && *p2 == nullptr;
    }
    // Exactly one prototype: the other side's arguments arrive promoted.
    Type **p = p1 ? p1 : p2;
    for (int i = 0; p[i]; i++)
        if (!passes_unpromoted(unqualified(p[i]), i == 0)) return 0;
    return 1;
}

int types_equal(Type *t1, Type *t2, int incomplete_ok) {
    for (;;) {
        if (t1 == t2) return 1;
        if (!t1 || !t2 || t1->op != t2->op) return 0;
        switch (t1->op) {
        case FLOAT: case DOUBLE: case CHAR: case SHORT: case INT: case UNSIGNED: case VOID:
        case STRUCT: case UNION: case ENUM:
            return 0;
        case POINTER: case CONST: case VOLATILE: case CONST_VOLATILE:
            t1 = t1->operand;
            t2 = t2->operand;
            continue;
        case ARRAY:
            if (!types_equal(t1->operand, t2->operand, incomplete_ok)) return 0;
            if (t1->size == t2->size) return 1;
            if ((t1->size == 0 && t2->size > 0) || (t2->size == 0 && t1->size > 0))
                return incomplete_ok;
            return 0;
        case FUNCTION:
            if (!types_equal(t1->operand, t2->operand, incomplete_ok)) return 0;
            if (t1->s.proto == t2->s.proto) return 1;
            return prototypes_equal(t1->s.proto, t2->s.proto, incomplete_ok);
        }
        ASSERT_AT(0, source_path, CHECK_TYPES_EQUAL);
    }
}

static bool has_known_size(Type *array) { return array->size > 0 && array->operand->size > 0; }

static Type *compose_arrays(Type *t1, Type *t2) {
    Type *e = compose_types(t1->operand, t2->operand);
    if (!e) return nullptr;
    if (has_known_size(t1)) return array_of(e, t1->size / t1->operand->size, t1->align);
    if (has_known_size(t2)) return array_of(e, t2->size / t2->operand->size, t2->align);
    return array_of(e, 0, 0);
}

// Parameters compose unqualified; a qualifier on either side is kept on the result.
static Type *compose_parameter(Type *p1, Type *p2) {
    Type *c = compose_types(unqualified(p1), unqualified(p2));
    if (!c) return nullptr;
    if (p1->op == CONST || p1->op == CONST_VOLATILE || p2->op == CONST || p2->op == CONST_VOLATILE)
        c = qualify(CONST, c);
    if (p1->op == VOLATILE || p1->op == CONST_VOLATILE || p2->op == VOLATILE ||
        p2->op == CONST_VOLATILE)
        c = qualify(VOLATILE, c);
    return c;
}

static Type *compose_functions(Type *t1, Type *t2) {
    Type *r = compose_types(t1->operand, t2->operand);
    if (!r) return nullptr;
    Type **p1 = t1->s.proto, **p2 = t2->s.proto;
    if (!p1 || !p2) return function_returning(r, p1 ? p1 : p2);
    List *list = nullptr;
    for (; *p1 && *p2; p1++, p2++) {
        Type *c = compose_parameter(*p1, *p2);
        if (!c) return nullptr;
        list = list_append(c, list);
    }
    if (*p1 || *p2) return nullptr;
    return function_from_list(r, list);
}

Type *compose_types(Type *t1, Type *t2) {
    if (t1 == t2) return t2;
    if (!t1 || !t2 || t1->op != t2->op) return nullptr;
    Type *c;
    switch (t1->op) {
    case FLOAT: case DOUBLE: case CHAR: case SHORT: case INT: case UNSIGNED: case VOID:
    case STRUCT: case UNION: case ENUM:
        return nullptr;
    case POINTER:
        c = compose_types(t1->operand, t2->operand);
        return c ? pointer_to(c) : nullptr;
    case CONST: case VOLATILE:
        c = compose_types(t1->operand, t2->operand);
        return c ? qualify(t1->op, c) : nullptr;
    case CONST_VOLATILE:
        c = compose_types(t1->operand, t2->operand);
        return c ? qualify(CONST, qualify(VOLATILE, c)) : nullptr;
    case ARRAY:
        return compose_arrays(t1, t2);
    case FUNCTION:
        return compose_functions(t1, t2);
    }
    ASSERT_AT(0, source_path, CHECK_COMPOSE_TYPES);
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Members reached through unnamed struct and union members

static Field *fields_of(Type *t) {
    t = unqualified(t);
    return t->op == STRUCT || t->op == UNION ? t->s.sym->u.tag.fields : nullptr;
}

// The member `name` of t or of its unnamed members. Only a member of t itself records a use
// for the cross-reference; one found through an unnamed member comes back in a static copy
// whose offset is relative to t.
static Field *search_field(const char *name, Type *t, bool record) {
    for (Field *f = fields_of(t); f; f = f->link)
        if (f->name == name) {
            if (record && cross_reference) {
                SymbolTable *table = unqualified(t)->s.sym->u.tag.member_table;
                Symbol *p = table ? lookup(name, table) : nullptr;
                ASSERT_AT(p != nullptr, source_path, CHECK_MEMBER_TABLE);
                record_use(p, &current_pos);
            }
            return f;
        }
    static Field promoted;
    for (Field *m = fields_of(t); m; m = m->link)
        if (!m->name)
            if (Field *f = search_field(name, m->type, false)) {
                Field copy = *f;
                copy.offset = m->offset + f->offset;
                promoted = copy;
                return &promoted;
            }
    return nullptr;
}

Field *find_field(const char *name, Type *t) { return search_field(name, t, true); }

Field *find_member_of_type(Type *t, Type *member_type) {
    static Field nested;
    for (Field *m = fields_of(t); m; m = m->link) {
        if (m->name) continue;
        if (unqualified(m->type) == unqualified(member_type)) return m;
        if (Field *f = find_member_of_type(m->type, member_type)) {
            Field copy = *f;
            copy.offset = m->offset + f->offset;
            nested = copy;
            return &nested;
        }
    }
    return nullptr;
}

static bool has_named_member(Type *t, const char *name) {
    for (Field *f = fields_of(t); f; f = f->link)
        if (f->name == name) return true;
    return false;
}

// Collects the members that `from` lends to `outer` at offset `base` into the scratch list.
static void collect_promoted(Type *outer, Type *from, int base, Field **promoted) {
    for (Field *f = fields_of(from); f; f = f->link) {
        if (!f->name) continue;
        bool clash = false;
        for (Field *p = *promoted; p && !clash; p = p->link) clash = p->name == f->name;
        if (clash) {
            error("ambiguous field `%s' of `%t' from `%t'\n", f->name, outer, from);
        } else if (!has_named_member(outer, f->name)) {
            Field *copy = new_record<Field>(&function_arena);
            *copy = *f;
            copy->offset = base + f->offset;
            copy->link = *promoted;
            *promoted = copy;
        }
    }
    for (Field *n = fields_of(from); n; n = n->link)
        if (!n->name) collect_promoted(outer, unqualified(n->type), base + n->offset, promoted);
}

void check_unnamed_members(Type *t) {
    Field *promoted = nullptr;
    for (Field *m = fields_of(t); m; m = m->link)
        if (!m->name) collect_promoted(t, unqualified(m->type), m->offset, &promoted);
}

// ---------------------------------------------------------------------------------------
// Printing

static void print_tag_type(Type *t) {
    Symbol *tag = t->s.sym;
    ASSERT_AT(tag != nullptr, source_path, CHECK_TAG_SYMBOL);
    ASSERT_AT(tag->name != nullptr, source_path, CHECK_TAG_NAME);
    if (t->size == 0) print_output("incomplete ");
    if (!is_anonymous(tag->name)) {
        print_output("%k %s", t->op, tag->name);
        if (t->size == 0) print_output(" defined at %w", &tag->decl_pos);
    } else if (Symbol *p = find_typedef(t)) {
        print_output("%s", p->name);
    } else {
        print_output("%k defined at %w", t->op, &tag->decl_pos);
    }
}

static void print_function_type(Type *t) {
    print_output("%t function", t->operand);
    Type **proto = t->s.proto;
    if (!proto) return;
    print_output("(%t", proto[0]);
    for (int i = 1; proto[0] && proto[i]; i++)
        print_output(proto[i] == void_type ? ",..." : ",%t", proto[i]);
    print_output(")");
}

// Nested array dimensions print as one list: "array 2,3 of int".
static void print_array_type(Type *t) {
    Type *e = t->operand;
    if (t->size > 0 && e && e->size > 0) {
        print_output("array %d", t->size / e->size);
        while (unqualified(e)->op == ARRAY && e->operand && e->operand->size > 0) {
            print_output(",%d", e->size / e->operand->size);
            e = e->operand;
        }
    } else {
        print_output("incomplete array");
    }
    if (e) print_output(" of %t", e);
}

void print_type(Type *t) {
    if (!t) t = void_type;
    switch (t->op) {
    case FLOAT: case DOUBLE: case CHAR: case SHORT: case INT: case UNSIGNED: case VOID:
        print_output("%s", t->s.sym->name);
        return;
    case POINTER:
        print_output("pointer to %t", t->operand);
        return;
    case STRUCT: case UNION: case ENUM:
        print_tag_type(t);
        return;
    case FUNCTION:
        print_function_type(t);
        return;
    case ARRAY:
        print_array_type(t);
        return;
    case CONST: case VOLATILE:
        print_output("%k %t", t->op, t->operand);
        return;
    case CONST_VOLATILE:
        print_output("%k %k %t", CONST, VOLATILE, t->operand);
        return;
    }
    ASSERT_AT(0, source_path, CHECK_PRINT_TYPE);
}

// "name s", or the name alone for an abstract declarator.
static const char *before_declarator(const char *name, const char *s) {
    return *s ? format_string("%s %s", name, s) : name;
}

static const char *render_parameters(Type **proto, const char *s) {
    if (!proto) return format_string("%s()", s);
    s = format_string("%s(%s", s, render_type(proto[0], ""));
    for (int i = 1; proto[0] && proto[i]; i++)
        s = proto[i] == void_type ? format_string("%s, ...", s)
                                  : format_string("%s, %s", s, render_type(proto[i], ""));
    return format_string("%s)", s);
}

// Builds the declarator from the outside in: s holds what is written so far around the name.
// A typedef that names the type exactly replaces the rest of the walk, except for pointers
// to char, which read better spelled out.
const char *render_type(Type *t, const char *name) {
    const char *s = name;
    for (;;) {
        ASSERT_AT(t != nullptr, source_path, CHECK_RENDER_TYPE);
        Symbol *td = nullptr;
        switch (t->op) {
        case FLOAT: case DOUBLE: case CHAR: case SHORT: case INT: case UNSIGNED: case VOID:
            return before_declarator(t->s.sym->name, s);
        case POINTER: {
            Type *pointee = unqualified(t->operand);
            if (pointee->op != CHAR && (td = find_typedef(t))) break;
            s = format_string(pointee->op == ARRAY || pointee->op == FUNCTION ? "(*%s)" : "*%s", s);
            t = t->operand;
            continue;
        }
        case STRUCT: case UNION: case ENUM:
            if ((td = find_typedef(t))) break;
            if (is_anonymous(t->s.sym->name)) warning("unnamed %k in prototype\n", t->op);
            return *s ? format_string("%k %s %s", t->op, t->s.sym->name, s)
                      : format_string("%k %s", t->op, t->s.sym->name);
        case FUNCTION:
            if ((td = find_typedef(t))) break;
            s = render_parameters(t->s.proto, s);
            t = t->operand;
            continue;
        case ARRAY:
            if ((td = find_typedef(t))) break;
            // An array of unknown size has no count, whatever its element.
            s = t->size > 0 && t->operand && t->operand->size > 0
                    ? format_string("%s[%d]", s, t->size / t->operand->size)
                    : format_string("%s[]", s);
            t = t->operand;
            continue;
        case CONST: case VOLATILE:
            if (unqualified(t->operand)->op == POINTER) {
                s = format_string("%k %s", t->op, s);
                t = t->operand;
                continue;
            }
            return format_string("%k %s", t->op, render_type(t->operand, s));
        case CONST_VOLATILE:
            if (unqualified(t->operand)->op == POINTER) {
                s = format_string("%k %k %s", CONST, VOLATILE, s);
                t = t->operand;
                continue;
            }
            return format_string("%k %k %s", CONST, VOLATILE, render_type(t->operand, s));
        default:
            ASSERT_AT(0, source_path, CHECK_RENDER_TYPE);
        }
        return before_declarator(td->name, s);
    }
}

void print_declaration(Symbol *p, Type *t) {
    switch (p->sclass) {
    case AUTO:
        print_to(2, "%s;\n", render_type(t, p->name));
        return;
    case EXTERN: case STATIC:
        print_to(2, "%k %s;\n", p->sclass, render_type(t, p->name));
        return;
    case TYPEDEF: case ENUM:
        return;
    }
    ASSERT_AT(0, source_path, CHECK_DECLARATION_CLASS);
}

// An old-style definition is printed with the prototype its parameters give it.
void print_prototype(Symbol *p, Symbol **parameters) {
    Type *ft = unqualified(p->type);
    if (ft->op == FUNCTION && ft->s.proto) {
        print_declaration(p, p->type);
        return;
    }
    List *list = nullptr;
    for (int i = 0; parameters && parameters[i]; i++) list = list_append(parameters[i]->type, list);
    if (!list) list = list_append(void_type, list);
    print_declaration(p, function_from_list(return_type(p->type), list));
}
