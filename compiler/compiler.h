// The shared records, codes and operations of the compiler, one section per module in the
// order of the passes. What one module alone uses stays static in its own source file.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

struct Symbol;
struct SymbolTable;
struct Type;
struct Field;
struct Tree;
struct Node;
struct CodeEntry;

// ---------------------------------------------------------------------------------------
// alloc: the two arenas. Nothing is freed one object at a time.

struct Arena {
    char *avail;            // next free byte of this block
    char *limit;            // first byte past this block
    Arena *first;           // the arena's anchor block
    Arena *next;            // next block of the chain, or null
    char *line_avail;       // current block only: the next free line of the arena's chunk
    char *line_limit;       // current block only: the end of that chunk
};

extern Arena *permanent_arena;  // lives to the end of the compilation
extern Arena *function_arena;   // emptied between external declarations

void *allocate_slow(size_t n, Arena **arena);
void release_arena(Arena **arena);

inline size_t allocation_size(size_t n) { return (n + 7) & ~size_t(7); }

// Allocation sizes are multiples of 8. The fast path alone bumps the current block's
// pointer, or gives null when the block has no room: a caller that keeps its own slow path
// out of line then saves no registers for a call. An anchor's avail and limit are both null,
// so its room is 0 and its first allocation takes the slow path.
inline void *try_allocate(size_t n, Arena **arena) {
    Arena *a = *arena;
    n = allocation_size(n);
    char *p = a->avail;
    if (reinterpret_cast<uintptr_t>(a->limit) - reinterpret_cast<uintptr_t>(p) <= n) return nullptr;
    a->avail = p + n;
    return p;
}

inline void *allocate(size_t n, Arena **arena) {
    if (void *p = try_allocate(n, arena)) return p;
    return allocate_slow(allocation_size(n), arena);
}

// Records of one cache line each, for the records that the walks visit most often: a visit
// reads one line rather than two. They come from chunks of whole lines, aligned, that are
// taken from the arena like its other records and given back with it; the records of
// other sizes stay packed between the chunks.
enum { CACHE_LINE = 64, LINE_CHUNK = 64 * CACHE_LINE };
void *allocate_line_slow(Arena **arena);

// Whether the arena's current chunk has a line left, and that line taken. The chunk is kept
// on the current block, so the test reads what try_allocate reads; an arena without a chunk
// has a null line_avail and line_limit, so no line left. The caller tests first, so the
// line taken is known not to be null.
inline bool line_left(const Arena *a) {
    return reinterpret_cast<uintptr_t>(a->line_limit) - reinterpret_cast<uintptr_t>(a->line_avail) >= CACHE_LINE;
}

inline void *take_line(Arena *a) {
    char *p = a->line_avail;
    a->line_avail = p + CACHE_LINE;
    return p;
}

// A zeroed record of type T from an arena; arena records are never destroyed. It is cleared
// 64 bytes at a time: a record cleared in one piece, by a loop or a plain assignment, would
// take a string store that makes a step for every word once it is larger than that.
template <typename T> T *new_record(Arena **arena) {
    static_assert(std::is_trivially_destructible_v<T>, "arena records must be trivially destructible");
    T *p = static_cast<T *>(allocate(sizeof(T), arena));
    char *bytes = reinterpret_cast<char *>(p);
    size_t i = 0;
    for (; i + 64 <= sizeof(T); i += 64) memset(bytes + i, 0, 64);
    memset(bytes + i, 0, sizeof(T) - i);
    return p;
}

// ---------------------------------------------------------------------------------------
// string: the string table. Equal strings are the same pointer.

const char *intern_text(const char *s, int n);
const char *intern_string(const char *s);
const char *intern_number(int n);
int interned_length(const char *s);     // the length it was interned with, NUL bytes included
// Every interned text is followed by room up to a multiple of eight bytes, so that it may be
// read in groups of eight.
// The hash of n bytes, taken in groups of eight read as one little-endian word, the last group
// padded with zero bytes; decimal numerals hash by their value instead. text_hash reads only
// the n bytes; padded_hash, for words that begin with a letter, may read up to seven bytes
// past them: the two agree on every such word.
inline uint64_t hash_group(uint64_t h, uint64_t group) {
    h = (h ^ group) * 0x9e3779b97f4a7c15ull;
    return h ^ (h >> 29);
}
inline uint64_t load_group(const void *p) {
    uint64_t group;
    memcpy(&group, p, sizeof group);
    if constexpr (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__) group = __builtin_bswap64(group);
    return group;
}
inline uint32_t hash_end(uint64_t h) { return uint32_t(h ^ (h >> 32)); }
inline uint32_t padded_hash(const unsigned char *s, int n) {
    uint64_t h = uint64_t(n);
    int i = 0;
    for (; i + 8 <= n; i += 8) h = hash_group(h, load_group(s + i));
    if (i < n) h = hash_group(h, load_group(s + i) & (~0ull >> (8 * (8 - (n - i)))));
    return hash_end(h);
}
uint32_t text_hash(const char *s, int n);
// A word of letters and digits with its hash, never a numeral, read where up to seven bytes
// past it may be loaded: interned like intern_text, but compared a group at a time.
const char *intern_word(const unsigned char *s, int n, uint32_t h);

// ---------------------------------------------------------------------------------------
// list: circular lists of pointers, represented by their last node.

struct List {
    void *item;
    List *link;             // next node; the last node links to the first
};

List *list_append(void *item, List *list);
int list_length(List *list);
void **list_to_array(List *list, void **array);

// ---------------------------------------------------------------------------------------
// error: diagnostics, the error limit and syntax-error recovery.

struct SourcePos {
    const char *file;       // interned file name of the last control line, or null
    uint16_t x;             // column, counted from 0
    uint16_t y;             // line, counted from 1
};

extern SourcePos current_pos;   // position of the current token
extern int error_count;         // errors counted so far
extern int error_limit;         // option -e
extern int warnings_off;        // option -w

void error(const char *fmt, ...);
void warning(const char *fmt, ...);
[[noreturn]] void internal_error(const char *source, const char *fmt, int line);
int expect(int token_code);
void skip_until(int token_code, const char *stop_set);
void expect_or_skip(int token_code, const char *stop_set);
void print_token();

// The one internal check: names the module's source path and the line.
#define ASSERT_AT(cond, source, line) \
    do { if (!(cond)) internal_error(source, "assertion failure at line %d\n", line); } while (0)

// ---------------------------------------------------------------------------------------
// output: the formatter, its three streams and the token vocabulary.

// Token codes: single-character operators are their own character code.
enum TokenCode {
    FLOAT = 1, DOUBLE = 2, CHAR = 3, SHORT = 4, INT = 5, UNSIGNED = 6, POINTER = 7, VOID = 8,
    STRUCT = 9, UNION = 10, FUNCTION = 11, ARRAY = 12, ENUM = 13, LONG = 14, CONST = 15,
    VOLATILE = 16, CONST_VOLATILE = 31,
    ID = 32, FCON = 34, ICON = 35, SCON = 36, INCR = 39, DECR = 48, DEREF = 49, ANDAND = 50,
    OROR = 51, LEQ = 52, EQL = 53, NEQ = 54, GEQ = 55, RSHIFT = 56, LSHIFT = 57, ELLIPSIS = 64,
    SIZEOF = 65, ASM = 66, AUTO = 67, BREAK = 68, CASE = 69, CONTINUE = 70, DEFAULT = 71,
    DO = 72, ELSE = 73, EXTERN = 74, FOR = 75, GOTO = 76, IF = 77, REGISTER = 78, RETURN = 79,
    SIGNED = 80, STATIC = 81, SWITCH = 82, TYPEDEF = 83, WHILE = 84, EOI = 127
};

const char *token_name(int code);   // the "%k" name; null for codes that are no token
int token_kind(int code);           // the grouping code for parsing and recovery

void print_output(const char *fmt, ...);
void vprint_output(const char *fmt, va_list ap);
void print_to(int fd, const char *fmt, ...);
void vprint_to(int fd, const char *fmt, va_list ap);
void reset_output_stream();
const char *format_string(const char *fmt, ...);
void flush_output();
void write_string(const char *s);
// Text put together by a caller where begin_pieces points, PIECES_ROOM bytes at most, and
// ending at end, is written as the formatter would write the same pieces: ends points at
// the count places after which it looks for a flush (PIECES_ENDS at most, ascending).
enum { PIECES_ROOM = 256, PIECES_ENDS = 8 };
char *begin_pieces();
void end_pieces(char *end, char *const *ends, int count);

// ---------------------------------------------------------------------------------------
// sym: symbols, scoped tables, constants, labels, generated names and temporaries.

union ConstValue {
    signed char c;
    short s;
    int i;
    unsigned u;
    float f;
    double d;
    const void *p;
};

enum SymbolScope { CONSTANTS = 1, LABELS = 2, GLOBAL = 3, PARAM = 4, LOCAL = 5 };

// A search of a hash chain reads name and link only, so they share the record's first
// sixteen bytes, and the fields most read after a search come next.
struct Symbol {
    const char *name;           // interned name; a constant's value text; a generated number
    Symbol *link;               // next entry of the same hash bucket (table entries only)
    const char *asm_name;       // operand text; written only by the code generator
    Type *type;
    uint16_t scope;             // scope level
    uint8_t sclass;             // storage class as a token code, ENUM for enumeration constants
    uint8_t defined : 1;        // defined, or announced to the code generator
    uint8_t temporary : 1;      // made by make_temporary
    uint8_t generated : 1;      // the name is a generated number
    uint8_t computed : 1;       // an address computed from another symbol
    uint8_t addressed : 1;      // address taken; on a basic type's name: constants out of line
    uint8_t referenced : 1;     // occurs in an expression or asm template
    int32_t ref;                // weighted reference count; non-zero while a temporary is in use
    char address_mode;          // 'C' or 'A'; written only by the code generator
    SourcePos decl_pos;         // where the symbol was declared
    SourcePos **uses;           // null-terminated recorded uses (cross-reference only)
    Symbol *up;                 // installed before this one in the same table chain
    union {
        struct {                // constants
            ConstValue value;
            Symbol *memory_copy;    // static object holding the value in memory
        } c;
        struct {                // labels
            int label;
            Symbol *equated_to;     // the label this one stands for; itself at first
            struct LabelEquate *equates_to;     // equates whose new label is this, newest first
            struct LabelEquate *equates_from;   // equates whose old label is this, newest first
        } l;
        int enum_value;         // enumeration constants
        int segment;            // global or static data objects
        struct {                // struct, union and enum tags
            Field *fields;          // members in declaration order
            SymbolTable *member_table;  // cross-reference only
            Symbol **enumerators;   // enum tags: the constants, null-terminated
            uint8_t has_const : 1;
            uint8_t has_volatile : 1;
        } tag;
        struct {                // functions
            SourcePos body_pos;     // where the body starts
            int calls;              // calls made by the body
            int exit_label;         // label of the common exit; 0 unless debugging
            Symbol **callee_params; // the parameters as the body sees them
        } f;
        struct {                // the code generator's temporaries
            int number;             // 0 to 31
            int size;               // bytes of its frame slot, once it has one
        } temp;
    } u;
    List *use_list;             // uses being collected (cross-reference only)
};

struct SymbolTable {
    int level;                  // scope level of the table
    SymbolTable *previous;      // table of the enclosing scope, or null
    Symbol *all;                // newest symbol of this table and its enclosing tables
    unsigned mask;              // the number of buckets less one (a power of two less one)
    Symbol **buckets;           // heads of the hash chains
    unsigned serial;            // a label table's number, unlike any table before it; else 0
    unsigned count;             // symbols installed in this table
    int first_label;            // a label table's: the label counter when it was made
    Arena **arena;              // the arena of the table, where its grown buckets are made
};

extern SymbolTable *constants;      // level 1: one symbol per distinct typed value
extern SymbolTable *externals;      // level 3: names declared extern inside blocks
extern SymbolTable *identifiers;    // ordinary identifiers; nested scopes push tables in front
extern SymbolTable *globals;        // the level-3 identifier table
extern SymbolTable *tags;           // tags and the basic type names
extern SymbolTable *labels;         // generated labels of the current function
extern SymbolTable *statement_labels;   // source labels of the current function
extern int level;                   // current scope level
extern int cross_reference;         // option -x

SymbolTable *new_table(SymbolTable *enclosing, int level);
Symbol *install(const char *name, SymbolTable **table, int permanent);
Symbol *lookup(const char *name, SymbolTable *table);
void open_scope();
void close_scope();
void visit_symbols(SymbolTable *table, int level, void (*callback)(Symbol *, void *), void *closure);
Symbol *constant(Type *ty, ConstValue v);
Symbol *int_constant(int n);
Symbol *constant_for_suffix(ConstValue v, int suffix);
int next_label(int n);
Symbol *label_symbol(int label);
Symbol *find_label(int label);        // the label's symbol if it was asked for, else null
Symbol *new_generated_symbol(int sclass, Type *ty, int level);
Symbol *make_temporary(int sclass, Type *ty);
void release_temporary(Symbol *temporary);
void drop_temporaries(int sclass, int level);
void reset_temporaries();           // forgets the free list when the function arena is released
Symbol *find_typedef(Type *ty);
void record_use(Symbol *p, SourcePos *pos);

// ---------------------------------------------------------------------------------------
// input: the input buffer, line markers, pragmas and asm texts.

extern unsigned char *cp;           // current position in the buffer
extern unsigned char *limit;        // end of the valid text; holds the sentinel newline
extern unsigned char *line_start;   // first character of the current line
extern int lineno;                  // current line number
extern const char *file;            // current file name, null until the first line marker
extern const char *first_file;      // file name of the first line marker
extern bool reading_asm;            // asm_statement reads its tokens: "asm" is then a plain token
extern bool reading_pragma;         // a pragma line's tokens are read: next_token stops at its end
constexpr int LONG_CARRY = 512;     // a number shorter than this is carried whole across a refill

void input_init(int fd);
void input_from_string(const char *s);
void fill_buffer();
void next_line();
void asm_statement();
// The translated template is interned with its full length: a reference to the symbol at
// index k is "%" followed by the byte k, so index 0 is a NUL inside the text.
const char *asm_template(Symbol *s, Symbol **v, int n);

// ---------------------------------------------------------------------------------------
// lex: the tokenizer.

extern int t;                       // current token code
extern const char *token;           // current token's text
extern Symbol *tsym;                // identifier's symbol, constant record or type name
enum { NUMBER_TEXT_SIZE = 4097 };
extern char number_text[NUMBER_TEXT_SIZE];  // the last number's characters as written

int next_token();
int peek_char();

// ---------------------------------------------------------------------------------------
// types: type records, constructors, compatibility and printing.

enum TypeOp { TYPE_QUALIFIED = 14 };   // codes above this mark qualified types

struct Type {
    int32_t op;             // type operator code
    int16_t align;          // alignment in bytes; 0 for void and functions
    int32_t size;           // size in bytes; 0 when incomplete
    uint32_t hash;          // the hash of the key the record was made with
    Type *operand;          // pointee, element, return, qualified or representation type
    union {
        Symbol *sym;        // basic types and pointers: the type name; tags: the tag symbol
        Type **proto;       // functions: the prototype, null-terminated, or null
    } s;
    Type *pointer;          // the pointer to this type, once pointer_to has made it
};

struct Field {
    const char *name;       // member name; null for an unnamed struct or union member
    Type *type;
    int32_t offset;         // byte offset; a bit field's unit offset
    int16_t lsb;            // bit field: lowest bit within the unit
    int16_t bit_end;        // bit field: lsb + width; 0 for ordinary members
    Field *link;            // next member
};

extern Type *char_type, *double_type, *float_type, *int_type, *long_double_type, *long_type,
    *short_type, *signed_char_type, *unsigned_char_type, *unsigned_long_type,
    *unsigned_short_type, *unsigned_type, *void_type, *void_ptr_type;
extern Symbol *pointer_sym;
extern int max_tag_level;

inline Type *unqualified(Type *t) { return t->op > TYPE_QUALIFIED ? t->operand : t; }
inline bool is_qualified(Type *t) { return t->op > TYPE_QUALIFIED; }

void init_types();
Type *make_type(int op, Type *operand, int size, int align, void *sym_or_proto);
// The pointer to t: made once, then kept on t's record. Inline: every variable's address
// asks for it.
Type *make_pointer_to(Type *t);
inline Type *pointer_to(Type *t) { return t && t->pointer ? t->pointer : make_pointer_to(t); }
Type *array_of(Type *t, int count, int align);
Type *function_returning(Type *t, Type **proto);
Type *function_from_list(Type *t, List *list);
Type *qualify(int op, Type *t);
void complete_qualified(Type *t);   // a struct or union just laid out: its qualified records follow
Type *tag_type(int op, const char *tag);
Field *add_member(const char *name, Type *struct_type, Type *member_type);
Symbol *define_typedef(const char *name, Type *t, SourcePos position);
Type *array_to_pointer(Type *t);
Type *dereference_type(Type *t);
Type *return_type(Type *t);
int has_prototype(Type *t);
int is_variadic(Type *t);
// The operator suffix of a type, from its unqualified operator; a type without one (a
// qualified operand) is an internal error. Inline: nearly every tree asks for it.
extern const signed char suffix_of_type_op[TYPE_QUALIFIED + 1];
[[noreturn]] void missing_type_suffix();
inline int type_suffix(Type *t) {
    t = unqualified(t);
    unsigned op = unsigned(t->op);
    int suffix = op <= TYPE_QUALIFIED ? suffix_of_type_op[op] : 0;
    if (suffix == 0) missing_type_suffix();
    return suffix;
}
void remove_types(int level);
int types_equal(Type *t1, Type *t2, int incomplete_ok);
Type *compose_types(Type *t1, Type *t2);
Field *find_field(const char *name, Type *t);
Field *find_member_of_type(Type *t, Type *member_type);
void check_unnamed_members(Type *t);
void print_type(Type *t);
const char *render_type(Type *t, const char *name);
void print_declaration(Symbol *p, Type *t);
void print_prototype(Symbol *p, Symbol **parameters);

// ---------------------------------------------------------------------------------------
// main: the global settings that the options set.

extern const char *program_name;
extern int debug_level;         // option -g
extern int strict_level;        // option -A, counted
extern int print_declarations;  // option -P, counted
extern double switch_density;   // option -s
extern Symbol *null_check_symbol;   // option -n

[[noreturn]] void compiler_main(int argc, char **argv);
void compile_text(const char *text);

// ---------------------------------------------------------------------------------------
// event: the instrumentation options and their hook lists.

Symbol *make_symbol(int sclass, const char *name, Type *ty);
void null_check_option();
void trace_option(const char *printer);
void run_end_hooks();
void clear_hooks();
void compile_null_check();

// ---------------------------------------------------------------------------------------
// profio: execution counting and profile data.

void profiling_option(const char *arg);

// ---------------------------------------------------------------------------------------
// decl: external and local declarations, function definitions, struct, union and enum
// specifiers, blocks and the end-of-input pass.

void parse_program();
void finish_program();
extern Symbol *current_function;    // the function whose body is parsed; null between them
Type *parse_type_name();
extern Symbol *return_value_symbol; // hidden result pointer of a struct-returning function, or null
struct SwitchRecord;
void parse_compound(int loop, SwitchRecord *record, int depth);

// ---------------------------------------------------------------------------------------
// init: initializers and the definition of data.

void switch_segment(int segment);
Tree *initialize_temporary(Type *ty, Symbol *temporary);
void define_data_object(Symbol *p, int segment);
void initialize_global(Symbol *p, int forced);
Type *parse_initializer(Type *ty, int depth);
int emit_constant_tree(Tree *e, int emit);
void define_memory_constants();
void emit_pointer(Symbol *p);     // an address in an instrumentation table, or a null pointer

// ---------------------------------------------------------------------------------------
// tree: operator codes and expression trees.

// Generic operators; an operator code is 16 x generic + type suffix (" FDCSIUPVB").
enum GenericOp {
    CNST = 1 << 4, ARG = 2 << 4, ASGN = 3 << 4, INDIR = 4 << 4, CVC = 5 << 4, CVD = 6 << 4,
    CVF = 7 << 4, CVI = 8 << 4, CVP = 9 << 4, CVS = 10 << 4, CVU = 11 << 4, NEG = 12 << 4,
    CALL = 13 << 4, LOAD = 14 << 4, RET = 15 << 4, ADDRG = 16 << 4, ADDRF = 17 << 4,
    ADDRL = 18 << 4, ADD = 19 << 4, SUB = 20 << 4, LSH = 21 << 4, MOD = 22 << 4, RSH = 23 << 4,
    BAND = 24 << 4, BCOM = 25 << 4, BOR = 26 << 4, BXOR = 27 << 4, DIV = 28 << 4, MUL = 29 << 4,
    EQ = 30 << 4, GE = 31 << 4, GT = 32 << 4, LE = 33 << 4, LT = 34 << 4, NE = 35 << 4,
    JUMP = 36 << 4, LABEL = 37 << 4, AND = 38 << 4, NOT = 39 << 4, OR = 40 << 4, COND = 41 << 4,
    RIGHT = 42 << 4, FIELD = 43 << 4
};

// Type suffixes, the index into " FDCSIUPVB".
enum OpSuffix { F = 1, D = 2, C = 3, S = 4, I = 5, U = 6, P = 7, V = 8, B = 9 };

constexpr int generic_op(int code) { return code & ~15; }
constexpr int op_suffix(int code) { return code & 15; }

struct Tree {
    int op;                 // operator code
    Type *type;             // type of the value
    Tree *kids[2];          // operands; unused ones are null
    Node *node;             // the DAG node built for this tree, once built
    union {
        Symbol *sym;        // ADDRG, ADDRF, ADDRL, COND, RIGHT
        ConstValue v;       // CNST
        Field *field;       // FIELD
    } u;
};

// The pool of 100 records that nearly every tree comes from, recycled after each statement
// has become DAG nodes; once it is used up (tree_pool_free at the pool's end) trees come
// from the function arena. make_tree is inline because it is the front end's most frequent
// call. It stores every field, so no record needs clearing first.
enum { TREE_POOL_SIZE = 100 };
extern Tree tree_pool[TREE_POOL_SIZE];
extern Tree *tree_pool_free;            // the next free pool record
Tree *arena_tree(int op, Type *ty, Tree *left, Tree *right);

inline Tree *make_tree(int op, Type *ty, Tree *left, Tree *right) {
    Tree *p = tree_pool_free;
    if (p >= tree_pool + TREE_POOL_SIZE) return arena_tree(op, ty, left, right);
    tree_pool_free = p + 1;
    p->op = op;
    p->type = ty;
    p->kids[0] = left;
    p->kids[1] = right;
    p->node = nullptr;
    p->u = {};              // all of it: a constant's value is read as any of its members
    return p;
}

Tree *constant_to_static(Tree *p);
void reset_tree_pool();             // the next tree is the pool's first record again
int tree_pool_mark();               // where the pool stands, for restore_tree_pool
void restore_tree_pool(int mark);   // keeps trees made before the mark alive
Tree *retype_tree(Tree *p, Type *ty);
Tree *side_effects_only(Tree *p);
int contains_call(Tree *p);
Tree *with_arena_trees(Tree *(*parse)(int), int argument);
void release_trees();

// ---------------------------------------------------------------------------------------
// expr: expression parsing.

Tree *identifier_tree(Symbol *sym);
extern int constant_required;       // nesting count of parses where a constant is required
Tree *parse_expression(int tok);
Tree *parse_assignment(int tok);
Tree *parse_constant_expression(int tok);
int parse_integer_constant(int tok, int default_value);
Tree *parse_statement_expression(int tok);
Tree *parse_test(int tok);
Tree *rvalue_tree(Tree *p);
// The address of the object whose value p fetches: nearly always the fetch's own address,
// so that case is inline.
Tree *lvalue_address_slow(Tree *p);
inline Tree *lvalue_address(Tree *p) {
    if (generic_op(p->op) == INDIR && unqualified(p->type)->op != VOID) return p->kids[0];
    return lvalue_address_slow(p);
}
Tree *address_of(Tree *p);
// An array or function designator becomes a pointer; every other tree stays as it is.
// Inline: every operand of an operator asks, and few are designators.
Tree *decay_designator(Tree *p);
inline Tree *decay(Tree *p) {
    int op = unqualified(p->type)->op;
    return op == ARRAY || op == FUNCTION ? decay_designator(p) : p;
}
// A tree as a value: comparisons and the logical operators are tests, whose value needs a
// conditional, and so may be the last tree of a sequence; every other tree is a value
// already. Inline: nearly every operand asks, and one look at the operator settles most.
Tree *test_value(Tree *p);
inline Tree *as_value(Tree *p) {
    constexpr uint64_t maybe_tests = uint64_t(1) << (EQ >> 4) | uint64_t(1) << (GE >> 4) |
        uint64_t(1) << (GT >> 4) | uint64_t(1) << (LE >> 4) | uint64_t(1) << (LT >> 4) |
        uint64_t(1) << (NE >> 4) | uint64_t(1) << (AND >> 4) | uint64_t(1) << (NOT >> 4) |
        uint64_t(1) << (OR >> 4) | uint64_t(1) << (RIGHT >> 4);
    if (p && !(maybe_tests >> ((p->op >> 4) & 63) & 1)) return p;
    return test_value(p);
}
Tree *as_condition(Tree *p);
Tree *sequence_trees(Tree *p, Tree *q);
Tree *rightmost_kid(Tree *p);
Tree *member_access(Tree *addr, const char *name);
const char *function_name_text(Tree *f);
Tree *increment(int tok, Tree *v, Tree *e);

// ---------------------------------------------------------------------------------------
// enode: operator typing and conversions.

Tree *build_assignment(int op, Tree *left, Tree *right);
Tree *convert(Tree *p, Type *ty);
Tree *build_add(int op, Tree *left, Tree *right);
Tree *build_subtract(int op, Tree *left, Tree *right);
Tree *build_multiply(int op, Tree *left, Tree *right);
Tree *build_bitwise(int op, Tree *left, Tree *right);
Tree *build_shift(int op, Tree *left, Tree *right);
Tree *build_relational(int op, Tree *left, Tree *right);
Tree *build_equality(int op, Tree *left, Tree *right);
Tree *build_logical(int op, Tree *left, Tree *right);
Tree *build_conditional(Tree *e, Tree *left, Tree *right);
Tree *build_call(Tree *f, Type *fty, SourcePos position);
Tree *make_call(Tree *f, Type *ty, Tree *args);
Type *promote(Type *ty);
Type *balance(Type *t1, Type *t2);
// The type a value e takes when assigned to an object of type xty, or null when it cannot
// be. An arithmetic value of the object's own type, the usual case, is settled inline.
Type *assignable_type_slow(Type *xty, Tree *e);
inline Type *assignable_type(Type *xty, Tree *e) {
    Type *x = unqualified(xty), *y = unqualified(e->type);
    if (x == y && x->op >= FLOAT && x->op <= UNSIGNED && y->size != 0) return x;
    return assignable_type_slow(xty, e);
}
Tree *assign_to_symbol(Symbol *sym, Tree *e);
void report_type_error(int op, Tree *left, Tree *right);
Tree *make_constant(int n, Type *ty);

// ---------------------------------------------------------------------------------------
// simp: constant folding and simplification.

const char *value_text(Type *ty, ConstValue v);
Tree *simplify(int op, Type *ty, Tree *left, Tree *right);
// simplify for one family, without the dispatch: a CV operator; a comparison, an addition
// or a subtraction with its suffix
Tree *simplify_conversion(int op, Type *ty, Tree *left);
Tree *simplify_comparison(int op, Type *ty, Tree *left, Tree *right);
Tree *simplify_additive(int op, Type *ty, Tree *left, Tree *right);
Tree *make_derived_address(Symbol *base, int offset, Type *ty);

// ---------------------------------------------------------------------------------------
// stmt: statements, labels and switch.

extern int reference_weight;        // weight of one use of a variable; grows inside loops

void alias_labels(Symbol *old_label, Symbol *new_label);
void parse_statement(int loop, SwitchRecord *record, int depth);
void mark_source_point(SourcePos *pos);
void place_label(int n);
void branch(int n);
void resolve_label_equates();
void emit_return(Tree *p, int exit_label);

// ---------------------------------------------------------------------------------------
// dag: DAG construction and the function's code list.

// A node takes 64 bytes and is allocated a cache line of its own (take_line), so
// each walk of the generator reads one line per node. The small fields share the
// first sixteen bytes; the sharing table's chain and the execution order, which are never
// needed at the same time, share one pointer.
struct Node {
    int16_t op;             // operator code: 16 x generic operator (below 64) + suffix
    int32_t use_count;      // nodes that have this one as an operand; a value may be shared
                            // by more of them than a 16-bit count holds
    // operand_mode, in_place, listed, stack_offset, operand_temporary, operand_text and
    // order_next are owned by the code generator; operand_temporary is -1 and the others
    // are zero when the node is made
    char operand_mode;      // the operand letter
    uint8_t in_place;       // used where it stands, not loaded
    uint8_t listed;         // already placed in the execution order
    int8_t operand_temporary;   // the generator's temporary holding the value, or -1
    int stack_offset;       // ARG: the argument's byte offset; CALL: the call's argument bytes
    Symbol *symbols[1];     // its one symbol: leaf symbol, size, label or call's function type
    Node *kids[2];          // left and right operands
    Node *forest_link;      // next root of the forest; null while no root
    const char *operand_text;   // the operand as written in an instruction line
    union {
        Node *hash_next;    // chain of the sharing table, while the function's DAG is built
        Node *order_next;   // next node in execution order, once the generator orders it
    };
};

enum CodeKind {
    BlockOpen, BlockClose, LocalVar, AddressOf, SourcePoint, LabelMark, ListStart, AsmLine,
    Evaluate, Transfer, JumpTable
};

// An entry takes the bytes of its kind's member of u only (see new_code_entry): the
// other members must not be touched.
struct CodeEntry {
    int kind;
    CodeEntry *prev, *next;
    union {
        struct {                    // BlockOpen
            CodeEntry *enclosing;       // the enclosing open block, during the walks
            int16_t number;             // counted from 0 within the function
            int16_t level;              // scope level
            Symbol **locals;            // registers first, then autos by decreasing weight
            SymbolTable *identifiers, *tags;
            int saved_offset;           // frame offset at the block's start
        } block;
        Symbol *local;              // LocalVar
        struct {                    // AddressOf
            Symbol *sym, *base;
            int offset;
        } address;
        SourcePos point;            // SourcePoint
        Node *forest;               // LabelMark, Evaluate, Transfer
        struct {                    // AsmLine
            const char *text;
            Symbol **symbols;
        } asm_line;
        struct {                    // JumpTable
            Symbol *selector, *table, *default_label;
            int count;
            int *values;                // the first case value of this table
            Symbol **labels;            // the first matching case label
        } table;
    } u;
};

extern CodeEntry code_list;         // the head entry of the function's list (a ListStart)
extern CodeEntry *code_tail;        // its last entry; the head while the list is empty

Node *make_node(int op, Node *left, Node *right, Symbol *sym);
Node *append_root(Node *p);
Node *shared_node(int op, Node *left, Node *right, Symbol *sym);
void forget_all();
void forget_loads(Node *address);
int shared_node_count();            // nodes in the sharing table
Node *append_label(int label);
Node *jump_node(int label);
void remove_root(Node *p);
Node *dag_from_tree(Tree *tp, int true_label, int false_label);
void tree_to_code(Tree *tp, int true_label, int false_label);
CodeEntry *new_code_entry(int kind);
void reset_code_list();             // empties the list at the start of a function
void declare_local(Symbol *p);
void prepare_function_code(Symbol **caller_params, Symbol **callee_params);
void emit_function_code();

// ---------------------------------------------------------------------------------------
// gen: the code generator's entry points.

extern const char *label_prefix;    // text after "L" in generated labels (option -N)
extern int opt_level;               // 0 to 3
extern const char *register_names[8];
extern Symbol *temporaries[32];

void begin_program(int argc, char **argv);
void end_program();
void define_symbol(Symbol *p);
void export_symbol(Symbol *p);
void import_symbol(Symbol *p);
void select_segment(int segment);
void emit_asm(const char *text, Symbol **symbols);
void define_global(Symbol *p);
void emit_constant(int suffix, ConstValue v);
void emit_string(int n, const char *bytes);
void emit_address(Symbol *p);
void emit_space(int n);
void emit_function(Symbol *f, Symbol **caller_params, Symbol **callee_params, int calls);
void declare_frame_local(Symbol *p);
void define_address(Symbol *p, Symbol *base, int offset);
void begin_block(int *saved_offset);
void end_block(int *saved_offset);
Node *prepare_forest(Node *first_root);
void emit_forest(Node *first);
