// Symbol tables: the Symbol records of every named or numbered entity, the scoped hash
// tables that hold them, the scope level, the shared constants, generated labels and names,
// and the pool of reusable temporaries.
#include "compiler.h"

#include <cstdint>
#include <cstring>

static const char *const SYM_SOURCE = "..\\..\\c\\sym";

// The tables of a whole unit hold as many symbols as it has globals, constants and tags,
// so they start with many more buckets than the tables of a scope in a function, which
// mostly hold a few names. A label table is searched by name only for source labels and for
// generated labels missing from the label index, so it starts with fewer still. Every table
// doubles its buckets as it fills (install).
enum { UNIT_BUCKETS = 16384, FIRST_SCOPE_BUCKETS = 32, LABEL_BUCKETS = 16 };
static Symbol *constant_buckets[UNIT_BUCKETS], *external_buckets[UNIT_BUCKETS],
    *identifier_buckets[UNIT_BUCKETS], *tag_buckets[UNIT_BUCKETS];
static SymbolTable constant_table = {CONSTANTS, nullptr, nullptr, UNIT_BUCKETS - 1, constant_buckets, 0, 0, 0, &permanent_arena};
static SymbolTable external_table = {GLOBAL, nullptr, nullptr, UNIT_BUCKETS - 1, external_buckets, 0, 0, 0, &permanent_arena};
static SymbolTable identifier_table = {GLOBAL, nullptr, nullptr, UNIT_BUCKETS - 1, identifier_buckets, 0, 0, 0, &permanent_arena};
static SymbolTable tag_table = {GLOBAL, nullptr, nullptr, UNIT_BUCKETS - 1, tag_buckets, 0, 0, 0, &permanent_arena};

SymbolTable *constants = &constant_table;
SymbolTable *externals = &external_table;
SymbolTable *identifiers = &identifier_table;
SymbolTable *globals = &identifier_table;
SymbolTable *tags = &tag_table;
SymbolTable *labels;            // made per function
SymbolTable *statement_labels;  // made per function
int level = GLOBAL;             // the current scope level

static int label_counter = 1;   // the next label or generated number
static List *free_temporaries;  // temporaries ready for reuse

// A name's bucket comes from its interned address; names are packed in string space at
// multiples of four bytes, so the address is taken from its third bit on.
static unsigned name_hash(const char *name) { return unsigned(reinterpret_cast<uintptr_t>(name) >> 2); }

// The generated labels of the current label table, by number from the table's first label:
// a function asks for each of its labels several times (jumps, branches, the label itself).
// The index lives in the function arena and holds for the table of its serial number, since
// a new table may take an old one's place in the arena.
static Symbol **label_index;
static int label_index_size;
static unsigned label_index_serial;
static unsigned label_table_serial;     // the newest label table's

static Symbol *new_symbol(Arena **arena) { return new_record<Symbol>(arena); }

SymbolTable *new_table(SymbolTable *enclosing, int table_level) {
    if (table_level != LABELS && table_level < PARAM) internal_error(SYM_SOURCE, "assertion failure at line %d\n", 309);
    SymbolTable *tab = new_record<SymbolTable>(&function_arena);
    int buckets = table_level == LABELS ? LABEL_BUCKETS : FIRST_SCOPE_BUCKETS;
    tab->mask = unsigned(buckets - 1);
    tab->buckets = static_cast<Symbol **>(allocate(buckets * sizeof(Symbol *), &function_arena));
    for (int i = 0; i < buckets; i++) tab->buckets[i] = nullptr;
    tab->level = table_level;
    tab->arena = &function_arena;
    tab->previous = enclosing;
    tab->all = enclosing ? enclosing->all : nullptr;
    if (table_level == LABELS) {
        tab->serial = ++label_table_serial;
        tab->first_label = label_counter;
    }
    return tab;
}

// Twice the buckets. The chains are rebuilt in their order, so a name installed twice is
// still found newest first: each old chain splits into the two new chains of its index and
// of its index plus the old number of buckets.
static void double_buckets(SymbolTable *tab) {
    unsigned old_count = tab->mask + 1, count = 2 * old_count;
    Symbol **buckets = static_cast<Symbol **>(allocate(count * sizeof(Symbol *), tab->arena));
    for (unsigned i = 0; i < count; i++) buckets[i] = nullptr;
    for (unsigned i = 0; i < old_count; i++) {
        Symbol **tails[2] = {&buckets[i], &buckets[i + old_count]};
        for (Symbol *p = tab->buckets[i], *next; p; p = next) {
            next = p->link;
            p->link = nullptr;
            unsigned k = (name_hash(p->name) & (count - 1)) / old_count;
            *tails[k] = p;
            tails[k] = &p->link;
        }
    }
    tab->buckets = buckets;
    tab->mask = count - 1;
}

Symbol *install(const char *name, SymbolTable **table, int permanent) {
    SymbolTable *tab = *table;
    if ((table == &identifiers || table == &tags) && tab->level < level) {
        tab = new_table(tab, level);
        *table = tab;
    }
    Symbol *p = new_symbol(permanent ? &permanent_arena : &function_arena);
    p->name = name;
    p->scope = uint16_t(tab->level);
    unsigned h = name_hash(name) & tab->mask;
    p->link = tab->buckets[h];
    tab->buckets[h] = p;
    p->up = tab->all;
    tab->all = p;
    // once it holds more names than buckets, so its chains stay short however many it holds
    if (++tab->count > tab->mask + 1) double_buckets(tab);
    return p;
}

Symbol *lookup(const char *name, SymbolTable *table) {
    if (!table) internal_error(SYM_SOURCE, "assertion failure at line %d\n", 233);
    unsigned h = name_hash(name);
    for (SymbolTable *tab = table; tab; tab = tab->previous)
        for (Symbol *p = tab->buckets[h & tab->mask]; p; p = p->link)
            if (p->name == name) return p;
    return nullptr;
}

void open_scope() {
    if (++level > 65534) error("compound statements nested too deeply\n");
}

// Turns the uses collected while a scope was open into each symbol's uses array.
static void collect_uses(SymbolTable *tab) {
    for (Symbol *p = tab->all; p && p->scope == tab->level; p = p->up) {
        if (!p->use_list) continue;
        int n = list_length(p->use_list);
        void **array = static_cast<void **>(allocate(size_t(n + 1) * sizeof(void *), &permanent_arena));
        p->uses = reinterpret_cast<SourcePos **>(list_to_array(p->use_list, array));
        p->use_list = nullptr;
    }
}

static void close_identifier_scope() {
    if (strict_level >= 2) {
        int n = 0;
        for (Symbol *p = identifiers->all; p && p->scope == level; p = p->up)
            if (++n == 128) {
                warning("more than 127 identifiers declared in a block\n");
                break;
            }
    }
    if (cross_reference) collect_uses(identifiers);
    identifiers = identifiers->previous;
}

static void close_tag_scope() {
    if (cross_reference) {
        collect_uses(tags);
        for (Symbol *p = tags->all; p && p->scope == level; p = p->up)
            if (p->u.tag.member_table) collect_uses(p->u.tag.member_table);
    }
    tags = tags->previous;
}

void close_scope() {
    remove_types(level);
    drop_temporaries(0, level);
    if (identifiers->level == level) close_identifier_scope();
    if (tags->level == level) close_tag_scope();
    if (level <= LABELS) internal_error(SYM_SOURCE, "assertion failure at line %d\n", 104);
    level--;
}

void visit_symbols(SymbolTable *table, int visit_level, void (*callback)(Symbol *, void *), void *closure) {
    if (!table) internal_error(SYM_SOURCE, "assertion failure at line %d\n", 148);
    while (table && table->level > visit_level) table = table->previous;
    if (!table || table->level != visit_level) return;
    SourcePos saved = current_pos;
    for (Symbol *p = table->all; p && p->scope == visit_level; p = p->up) {
        current_pos = p->decl_pos;
        callback(p, closure);
    }
    current_pos = saved;
}

static bool same_value(Type *ty, ConstValue a, ConstValue b) {
    switch (ty->op) {
    case FLOAT: return a.f == b.f;
    case DOUBLE: return a.d == b.d;
    case CHAR: return uint8_t(a.u) == uint8_t(b.u);
    case SHORT: return uint16_t(a.u) == uint16_t(b.u);
    case INT: case UNSIGNED: case POINTER: case FUNCTION: case ARRAY:
        if (ty->op == POINTER || ty->op == ARRAY) return a.p == b.p;
        return a.u == b.u;
    default:
        internal_error(SYM_SOURCE, "assertion failure at line %d\n", 55);
    }
}

// A value's bucket mixes both halves of its bytes: a double's low half is often all zero.
static unsigned value_bucket(ConstValue v) {
    uint32_t half[2];
    memcpy(half, &v, sizeof half);
    return half[0] ^ half[1] ^ half[1] >> 13;
}

// The integer constants asked for lately, by type and the value's bytes. For an integer
// type the table gives the newest symbol of the same type whose value matches in the bucket
// of the value's bytes, and that symbol stays the first match there: a later one is
// installed only when none matches its own value, and the first match would then match it
// too. So an entry holds for as long as the unit is compiled.
struct ConstantCacheEntry {
    Type *type;
    uint64_t bits;
    Symbol *p;
};
enum { CONSTANT_CACHE_BITS = 9 };
static ConstantCacheEntry constant_cache[1 << CONSTANT_CACHE_BITS];

static bool is_integer_op(int op) { return op == CHAR || op == SHORT || op == INT || op == UNSIGNED; }

static uint64_t value_bits(ConstValue v) {
    static_assert(sizeof v == sizeof(uint64_t), "a constant's value is eight bytes");
    uint64_t bits;
    memcpy(&bits, &v, sizeof bits);
    return bits;
}

static ConstantCacheEntry &constant_cache_entry(Type *ty, uint64_t bits) {
    uint64_t h = (bits ^ reinterpret_cast<uintptr_t>(ty) >> 4) * 0x9e3779b97f4a7c15ull;
    return constant_cache[h >> (64 - CONSTANT_CACHE_BITS)];
}

static Symbol *table_constant(Type *ty, ConstValue v);

Symbol *constant(Type *ty, ConstValue v) {
    if (is_qualified(ty)) ty = ty->operand;
    if (!is_integer_op(ty->op)) return table_constant(ty, v);
    uint64_t bits = value_bits(v);
    ConstantCacheEntry &entry = constant_cache_entry(ty, bits);
    if (entry.type == ty && entry.bits == bits) return entry.p;
    Symbol *p = table_constant(ty, v);
    entry = {ty, bits, p};
    return p;
}

static Symbol *table_constant(Type *ty, ConstValue v) {
    unsigned h = value_bucket(v) & constants->mask;
    for (Symbol *p = constants->buckets[h]; p; p = p->link)
        if ((p->type == ty || types_equal(ty, p->type, 1)) && same_value(ty, v, p->u.c.value)) return p;
    Symbol *p = new_symbol(&permanent_arena);
    p->name = value_text(ty, v);
    p->scope = CONSTANTS;
    p->type = ty;
    p->sclass = STATIC;
    p->u.c.value = v;
    p->link = constants->buckets[h];
    constants->buckets[h] = p;
    p->up = constants->all;
    constants->all = p;
    define_symbol(p);
    return p;
}

// Every store and argument asks for its size and alignment as integer constants, so the
// small ones are kept at hand; the cache holds for the int type it was filled with. It is
// filled out of line, so a hit saves no registers.
enum { SMALL_INTS = 256 };
static Symbol *small_ints[SMALL_INTS];
static Type *small_ints_type;

[[gnu::noinline]] static Symbol *uncached_int_constant(int n) {
    bool small = n >= 0 && n < SMALL_INTS;
    ConstValue v;
    memset(&v, 0, sizeof v);
    v.i = n;
    Symbol *p = constant(int_type, v);
    if (small) {
        if (small_ints_type != int_type) memset(small_ints, 0, sizeof small_ints);
        small_ints_type = int_type;
        small_ints[n] = p;
    }
    return p;
}

Symbol *int_constant(int n) {
    if (n >= 0 && n < SMALL_INTS && small_ints_type == int_type && small_ints[n]) return small_ints[n];
    return uncached_int_constant(n);
}

Symbol *constant_for_suffix(ConstValue v, int suffix) {
    switch (suffix) {
    case 1: return constant(float_type, v);
    case 2: return constant(double_type, v);
    case 3: return constant(char_type, v);
    case 4: return constant(short_type, v);
    case 5: return constant(int_type, v);
    case 6: return constant(unsigned_type, v);
    case 7: return constant(void_ptr_type, v);
    default: internal_error(SYM_SOURCE, "assertion failure at line %d\n", 247);
    }
}

int next_label(int n) {
    int label = label_counter;
    label_counter += n;
    return label;
}

// The index slot of a label of the current table, which the index grows to hold; null for a
// label numbered below the table's first.
static Symbol **label_slot(int label) {
    if (label_index_serial != labels->serial) {
        label_index_serial = labels->serial;
        label_index = nullptr;
        label_index_size = 0;
    }
    int i = label - labels->first_label;
    if (i < 0) return nullptr;
    if (i >= label_index_size) {
        int size = label_index_size ? label_index_size : 64;
        while (size <= i) size *= 2;
        auto **grown = static_cast<Symbol **>(allocate(size_t(size) * sizeof(Symbol *), &function_arena));
        for (int k = 0; k < size; k++) grown[k] = k < label_index_size ? label_index[k] : nullptr;
        label_index = grown;
        label_index_size = size;
    }
    return &label_index[i];
}

// A label numbered below its table's first is found by walking the table's symbols.
static Symbol *early_label(int label) {
    for (Symbol *p = labels->all; p && p->scope == labels->level; p = p->up)
        if (p->u.l.label == label) return p;
    return nullptr;
}

// A label's name is its number in decimal. It lives with the label in the function arena
// rather than in the string table, which would fill with a large unit's labels for nothing:
// labels are found by number.
static const char *label_text(int label) {
    if (label < 0) return intern_number(label);
    char digits[16];
    int n = 0;
    unsigned m = unsigned(label);
    do digits[n++] = char('0' + m % 10); while (m /= 10);
    char *text = static_cast<char *>(allocate(size_t(n) + 1, &function_arena));
    for (int k = 0; k < n; k++) text[k] = digits[n - 1 - k];
    text[n] = '\0';
    return text;
}

// Labels asked for the first time are made out of line, so a label found in the index costs
// no saved registers.
[[gnu::noinline]] static Symbol *new_label(int label) {
    if (!labels) lookup(intern_number(label), labels);     // reports the missing table
    Symbol **slot = label_slot(label);
    Symbol *p = slot ? *slot : early_label(label);
    if (!p) {
        p = install(label_text(label), &labels, 0);
        p->generated = 1;
        p->u.l.label = label;
        p->u.l.equated_to = p;
        define_symbol(p);
        if (slot) *slot = p;
    }
    return p;
}

static Symbol *indexed_label(int label) {
    if (!labels || label_index_serial != labels->serial) return nullptr;
    unsigned i = unsigned(label - labels->first_label);
    return i < unsigned(label_index_size) ? label_index[i] : nullptr;
}

Symbol *label_symbol(int label) {
    if (Symbol *p = indexed_label(label)) return p;
    return new_label(label);
}

Symbol *find_label(int label) {
    if (Symbol *p = indexed_label(label)) return p;
    if (!labels) return lookup(intern_number(label), labels);      // reports the missing table
    return label - labels->first_label < 0 ? early_label(label) : nullptr;
}

Symbol *new_generated_symbol(int sclass, Type *ty, int symbol_level) {
    Symbol *p = new_symbol(symbol_level <= PARAM ? &permanent_arena : &function_arena);
    p->name = intern_number(next_label(1));
    p->scope = uint16_t(symbol_level);
    p->sclass = uint8_t(sclass);
    p->type = ty;
    p->generated = 1;
    if (symbol_level <= GLOBAL) define_symbol(p);
    return p;
}

Symbol *make_temporary(int sclass, Type *ty) {
    if (free_temporaries) {
        List *prev = free_temporaries;
        List *p = prev->link;
        do {
            Symbol *q = static_cast<Symbol *>(p->item);
            if (q->sclass == sclass && q->type->size == ty->size && q->type->align >= ty->align) {
                if (p == prev) free_temporaries = nullptr;
                else {
                    prev->link = p->link;
                    if (p == free_temporaries) free_temporaries = prev;
                }
                q->type = ty;
                return q;
            }
            prev = p;
            p = p->link;
        } while (prev != free_temporaries);
    }
    Symbol *p = new_generated_symbol(sclass, ty, level);
    p->temporary = 1;
    return p;
}

void release_temporary(Symbol *temporary) {
    if (temporary->ref == 0) return;
    List *node = new_record<List>(&function_arena);
    node->item = temporary;
    if (!free_temporaries) node->link = node;
    else {
        node->link = free_temporaries->link;
        free_temporaries->link = node;
    }
    free_temporaries = node;
    temporary->ref = 0;
}

void drop_temporaries(int sclass, int drop_level) {
    if (!free_temporaries) return;
    List *kept = nullptr;
    List *p = free_temporaries->link;
    free_temporaries->link = nullptr;
    while (p) {
        List *next = p->link;
        Symbol *q = static_cast<Symbol *>(p->item);
        if (q->scope != drop_level && q->sclass != sclass) {
            if (!kept) p->link = p;
            else {
                p->link = kept->link;
                kept->link = p;
            }
            kept = p;
        }
        p = next;
    }
    free_temporaries = kept;
}

// Forgets the free temporaries: their nodes lived in the function arena just released.
void reset_temporaries() { free_temporaries = nullptr; }

// The typedef of the table that was declared first for the type. The choice follows the order
// of the declarations, never where the names lie in memory, so it is the same on every run.
static Symbol *find_typedef_in(SymbolTable *tab, Type *ty) {
    Symbol *first = nullptr;
    for (Symbol *p = tab->all; p && p->scope == tab->level; p = p->up)
        if (p->sclass == TYPEDEF && p->type == ty) first = p;
    return first;
}

Symbol *find_typedef(Type *ty) {
    if (!identifiers) internal_error(SYM_SOURCE, "assertion failure at line %d\n", 135);
    for (SymbolTable *tab = identifiers; tab; tab = tab->previous)
        if (Symbol *p = find_typedef_in(tab, ty)) return p;
    return nullptr;
}

void record_use(Symbol *p, SourcePos *pos) {
    if (!cross_reference) return;
    SourcePos *copy = new_record<SourcePos>(&permanent_arena);
    *copy = *pos;
    p->use_list = list_append(copy, p->use_list);
}
